// Form texts of the printed reports: the page header, page footer and end-of-report text of
// the form text file "CTLOGP.F01" (three sections separated by "~"), asked for at the start
// of every print run and read from the file again each time they are printed, and up to six
// lines of page-one text typed for the run.
#include <cstring>

#include "logman/reports.h"
#include "pc/bios_timer.h"
#include "pc/dos_files.h"
#include "pc/keys.h"

namespace logman {
using namespace logdb;
using namespace screen;

form_text_state forms;

namespace {

const char* const SECTION_NAMES[] = {"page header", "page footer", "end-of-report text"};

// --- the reader's source: the open file; its sink: the printer ------------------------------

int file_read(void* context, uint8_t* buffer, uint32_t count, uint32_t* got) {
    return pc::dos_read(*static_cast<uint16_t*>(context), buffer, count, got) == pc::DOS_OK ? 0 : -1;
}

int file_seek(void* context, uint32_t offset) {
    uint32_t position = 0;
    return pc::dos_seek(*static_cast<uint16_t*>(context), offset, pc::SEEK_FROM_START, &position) == pc::DOS_OK
               ? 0
               : -1;
}

bool printer_put(void*, char c) {
    return print_char(c);
}

const form_sink PRINTER = {nullptr, printer_put};

// The end text's page break: the old page ends with its footer, the next begins with the
// header and a line of today's date; the new page's line count, or -1.
int end_text_page_break(void*) {
    int footer = print_page_footer();
    if (footer < 0 || !print_char(FORM_FEED) || !pause_if_single_sheet())
        return -1;
    int header = print_page_header();
    char today[9];
    today_date_text(today);
    if (header < 0 || !print_text(today) || !print_text(" -- Endnote\r\n\n\n"))
        return -1;
    return footer + header + 3;
}

// Up to six lines, ending after the first that stays empty (ESC).
void take_page_one_text() {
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

int prepare_form_texts() {
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    close_form_texts();
    std::memset(&forms, 0, sizeof forms);

    char path[HVDIR_LIMIT + 16];
    std::strcpy(path, lm.hvdir);
    std::strcat(path, FORM_TEXT_NAME);
    if (pc::dos_open(path, pc::OPEN_READ, &forms.handle) == pc::DOS_OK) {
        forms.open = true;
        form_reader_init(&forms.reader, form_source{&forms.handle, file_read, file_seek});
        form_survey survey;
        survey_sections(&forms.reader, &survey);
        for (int section = SECTION_HEADER; section <= SECTION_END_TEXT; ++section)
            forms.present[section] = survey.present[section];
        forms.footer_lines = survey.footer_lines;
    }
    for (int section = SECTION_HEADER; section <= SECTION_END_TEXT; ++section)
        if (forms.present[section])
            forms.include[section] = ask_include(section) == 1;

    dialogue_clear();
    take_page_one_text();
    dialogue_restore(saved);
    return forms.footer_lines;
}

int ask_include(int section) {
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

int print_page_header() {
    if (!forms.include[SECTION_HEADER])
        return 0;
    int count = 0;
    if (form_seek(&forms.reader, 0) < 0 || copy_section(&forms.reader, &count, PRINTER) < 0 ||
        !print_text("\r\n\n"))
        return -1;
    return count + 2;
}

int print_page_one_text() {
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

int print_page_footer() {
    if (!forms.include[SECTION_FOOTER])
        return 0;
    if (!print_text("\r\n\n"))
        return -1;
    int count = 2;
    if (form_seek(&forms.reader, 0) < 0 || skip_section(&forms.reader) != 1 ||
        copy_section(&forms.reader, &count, PRINTER) < 0)
        return -1;
    return count;
}

int print_end_text(int lines, int usable) {
    if (forms.include[SECTION_END_TEXT]) {
        form_reader* r = &forms.reader;
        if (!print_text("\r\n\n") || form_seek(r, 0) < 0 || skip_section(r) != 1 || skip_section(r) != 1)
            return -1;
        lines += 2;
        if (copy_end_text(r, &lines, usable, end_text_page_break, nullptr, PRINTER) < 0)
            return -1;
    }
    return print_page_footer() < 0 ? -1 : 0;
}

void close_form_texts() {
    if (forms.open)
        pc::dos_close(forms.handle);
    forms.open = false;
}

}  // namespace logman
