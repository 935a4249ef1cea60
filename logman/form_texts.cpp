// Form texts of the printed reports: the page header, page footer and end-of-report text of
// the form text file "CTLOGP.F01" (three sections separated by "~"), asked for at the start
// of every print run and read from the file again each time they are printed, and up to six
// lines of page-one text typed for the run.
#include <cstring>

#include "logman/reports.h"
#include "pc/bios_timer.h"
#include "pc/dos_files.h"
#include "pc/keys.h"

form_text_state forms;

namespace {

const char* const SECTION_NAMES[] = {"page header", "page footer", "end-of-report text"};

bool letter_or_digit(uint8_t b)
{
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// --- the file through a small buffer -------------------------------------------------------

int form_seek(uint32_t offset)
{
    uint32_t position = 0;
    if (pc::dos_seek(forms.handle, offset, pc::SEEK_FROM_START, &position) != pc::DOS_OK)
        return -1;
    forms.buffer_start = offset;
    forms.buffer_count = 0;
    forms.buffer_next = 0;
    return 0;
}

uint32_t form_position()
{
    return forms.buffer_start + forms.buffer_next;
}

// The next byte: 1, 0 at the end of the file (or of FORM_TEXT_LIMIT), -1 when it cannot be
// read.
int form_byte(uint8_t* b)
{
    if (forms.buffer_next == forms.buffer_count) {
        forms.buffer_start += forms.buffer_count;
        forms.buffer_next = 0;
        forms.buffer_count = 0;
        if (forms.buffer_start >= FORM_TEXT_LIMIT)
            return 0;
        uint32_t room = FORM_TEXT_LIMIT - forms.buffer_start;
        uint32_t got = 0;
        if (pc::dos_read(forms.handle, forms.buffer, room < sizeof forms.buffer ? room : uint32_t(sizeof forms.buffer),
                         &got) != pc::DOS_OK)
            return -1;
        forms.buffer_count = got;
        if (got == 0)
            return 0;
    }
    *b = forms.buffer[forms.buffer_next++];
    return 1;
}

// Reads past the next "~": 1 when it was found, 0 at the end of the file, -1 on an error.
int skip_section()
{
    for (;;) {
        uint8_t b = 0;
        int rc = form_byte(&b);
        if (rc <= 0)
            return rc;
        if (b == SECTION_MARK)
            return 1;
    }
}

// Prints the bytes up to the next "~" or the end of the file, adding the carriage returns
// to *count; 0, or -1 when the run is to end.
int print_section(int* count)
{
    for (;;) {
        uint8_t b = 0;
        int rc = form_byte(&b);
        if (rc < 0)
            return -1;
        if (rc == 0 || b == SECTION_MARK)
            return 0;
        if (b == '\r')
            ++*count;
        if (!print_char(char(b)))
            return -1;
    }
}

// Which sections hold a letter or digit, and F: the carriage returns of section 2.
void survey_sections()
{
    if (form_seek(0) < 0)
        return;
    for (int section = SECTION_HEADER; section <= SECTION_END_TEXT; ++section) {
        for (;;) {
            uint8_t b = 0;
            if (form_byte(&b) <= 0)
                return;
            if (b == SECTION_MARK)
                break;
            if (letter_or_digit(b))
                forms.present[section] = true;
            if (section == SECTION_FOOTER && b == '\r')
                ++forms.footer_lines;
        }
    }
}

// Up to six lines, ending after the first that stays empty (ESC).
void take_page_one_text()
{
    put_text("You may add up to 6 lines of text to page one of current printout.", ATTR_NORMAL, 22, 2);
    put_text("Press ENTER to do so, ESC to skip.", ATTR_NORMAL, 23, 2);
    for (;;) {
        uint16_t key = wait_key();
        if (key == pc::KEY_ESC)
            return;
        if (key == pc::KEY_ENTER)
            break;
        beep();
    }
    for (int i = 0; i < PAGE_ONE_LINES; ++i) {
        text_entry(forms.page_one[i], PAGE_ONE_SIZE, ENTRY_TEXT_LINE);
        if (forms.page_one[i][0] == 0)
            break;
    }
}

}  // namespace

int prepare_form_texts()
{
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    close_form_texts();
    std::memset(&forms, 0, sizeof forms);

    char path[HVDIR_LIMIT + 16];
    std::strcpy(path, lm.hvdir);
    std::strcat(path, FORM_TEXT_NAME);
    if (pc::dos_open(path, pc::OPEN_READ, &forms.handle) == pc::DOS_OK) {
        forms.open = true;
        survey_sections();
    }
    for (int section = SECTION_HEADER; section <= SECTION_END_TEXT; ++section)
        if (forms.present[section])
            forms.include[section] = ask_include(section) == 1;

    dialogue_clear();
    take_page_one_text();
    dialogue_restore(saved);
    return forms.footer_lines;
}

int ask_include(int section)
{
    dialogue_clear();
    pc::bios_wait_us(250000);
    char text[80];
    std::strcpy(text, "Press ENTER to include ");
    std::strcat(text, SECTION_NAMES[section]);
    std::strcat(text, " or ESC to skip");
    put_text(text, ATTR_NORMAL, 22, 2);
    for (;;) {
        uint16_t key = wait_key();
        if (key == pc::KEY_ENTER)
            return 1;
        if (key == pc::KEY_ESC)
            return 0;
        beep();
    }
}

int print_page_header()
{
    if (!forms.include[SECTION_HEADER])
        return 0;
    int count = 0;
    if (form_seek(0) < 0 || print_section(&count) < 0 || !print_text("\r\n\n"))
        return -1;
    return count + 2;
}

int print_page_one_text()
{
    if (forms.page_one[0][0] == 0)
        return 0;
    if (!print_text("\r\n"))
        return -1;
    int count = 1;
    int used = 0;
    while (used < PAGE_ONE_LINES && forms.page_one[used][0] != 0) {
        if (!print_text(forms.page_one[used]) || !print_text("\r\n"))
            return -1;
        ++count;
        ++used;
    }
    if (used == PAGE_ONE_LINES) {
        if (!print_text("\r\n"))
            return -1;
        ++count;
    }
    return count;
}

int print_page_footer()
{
    if (!forms.include[SECTION_FOOTER])
        return 0;
    if (!print_text("\r\n\n"))
        return -1;
    int count = 2;
    if (form_seek(0) < 0 || skip_section() != 1 || print_section(&count) < 0)
        return -1;
    return count;
}

int print_end_text(int lines, int usable)
{
    if (forms.include[SECTION_END_TEXT]) {
        if (!print_text("\r\n\n") || form_seek(0) < 0 || skip_section() != 1 || skip_section() != 1)
            return -1;
        lines += 2;
        for (;;) {
            uint8_t b = 0;
            int rc = form_byte(&b);
            if (rc < 0)
                return -1;
            if (rc == 0 || b == SECTION_MARK)
                break;
            if (b == '\n' && ++lines >= usable) {
                // the page is full: it ends with its footer, the next begins with the header
                // and a line of today's date, and the text goes on where it was
                uint32_t position = form_position();
                int footer = print_page_footer();
                if (footer < 0 || !print_char(FORM_FEED) || pause_if_single_sheet())
                    return -1;
                lines = footer;
                int header = print_page_header();
                char today[9];
                today_date_text(today);
                if (header < 0 || !print_text(today) || !print_text(" -- Endnote\r\n\n\n") ||
                    form_seek(position) < 0)
                    return -1;
                lines += header + 3;
            }
            if (!print_char(char(b)))
                return -1;
        }
    }
    return print_page_footer() < 0 ? -1 : 0;
}

void close_form_texts()
{
    if (forms.open)
        pc::dos_close(forms.handle);
    forms.open = false;
}
