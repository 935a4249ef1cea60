// Printer output of the help viewer: the readiness prompt, the cover page, page headers,
// pages of lines_per_page lines and the progress messages. A printer run is one print job.
#include <cstring>

#include "helpview/viewer.h"
#include "pc/printer.h"

namespace helpview {

namespace {

const char PRINTER_READY_PROMPT[] = "[Press Any Key When Printer Ready]";
constexpr int PRINTER_READY_PROMPT_LENGTH = sizeof PRINTER_READY_PROMPT - 1;   // 34

void printer_ready_prompt() {
    out_text(PRINTER_READY_PROMPT);
    read_upper_key();
    erase_prompt(PRINTER_READY_PROMPT_LENGTH);
}

void line_ends(int count) {
    for (int i = 0; i < count; ++i) out_line_end();
}

// The screen area under the status line, for a progress message at row 2.
void clear_for_message() {
    if (!kwido.settings->extended_screen) return;
    pc::console_move_cursor(1, 0);
    pc::console_clear_below();
    pc::console_move_cursor(2, 0);
}

// Prints the lines of the block up to its terminator line with the indent; 1 when the file
// ends first.
int print_block(const char* indent) {
    for (;;) {
        if (!help_read_line()) return 1;
        int cls = line_class();
        if (cls == TERMINATOR_LINE) return 0;
        if (cls == COMMENT_LINE) continue;
        out_text(indent);
        out_chars(kwido.line, kwido.line_length);
        out_line_end();
    }
}

}  // namespace

void printer_prepare() {
    kwido.pause_answer = 0;
    kwido.lines_in_force = int16_t(kwido.settings->lines_per_page);
    write_message("Ensure printer is ready,");
    out_text("then press any key...");
    read_upper_key();
    out_line_end();
    pc::printer_begin_run();
}

viewer_step printer_set_up() {
    if (help_open() != 0 || read_title() != 0) return refuse_file();
    if (kwido.has_title && !kwido.all_sections) {
        print_page_header();
    } else if (kwido.has_title) {
        use_printer();
        line_ends(14);
        if (print_block("   ") != 0) return refuse_file();   // the cover text
        line_ends(4);
        out_text("   Revision Date: ");
        out_chars(kwido.date_text, kwido.date_length);
        out_line_end();
        line_ends(4);
        if (print_block("  ") != 0) return refuse_file();    // the menu
        use_screen();
        clear_for_message();
        out_text("Cover page printed...  ");
        if (kwido.pause_answer != 'N') printer_ready_prompt();
        kwido.section_counter = 1;
        if (printer_new_page() == TO_MENU) return TO_MENU;
    }
    // Section k starts after terminator line k + 1 of the file; all sections after the
    // menu block's terminator line.
    int passed = kwido.all_sections ? 2 : kwido.target + 1;
    if (kwido.all_sections) kwido.section_counter = 1;
    while (kwido.terminators_read < passed)
        if (!help_read_line()) return refuse_file();
    use_screen();
    return GO_ON;
}

void print_text_line() {
    use_printer();
    out_chars(kwido.line, kwido.line_length);
    out_line_end();
    use_screen();
    ++kwido.line_counter;
}

void printer_progress() {
    use_screen();
    clear_for_message();
    out_text("Section");
    write_number(kwido.section_counter);
    out_text(" of");
    write_number(kwido.n - 1);
    out_text(" printed...  ");
    use_printer();
    kwido.line_counter = 0;
}

viewer_step printer_end_of_section() {
    if (kwido.all_sections) {
        if (kwido.pause_answer == 'Y') {
            use_screen();
            printer_ready_prompt();
        }
        return printer_new_page();
    }
    use_printer();
    out_char(0x0C);
    out_line_end();
    use_screen();
    return GO_ON;
}

viewer_step printer_new_page() {
    ++kwido.page_number;
    use_printer();
    out_char(0x0C);
    out_line_end();
    if (kwido.section_counter == kwido.n) {
        use_screen();
        return TO_MENU;
    }
    print_page_header();
    return GO_ON;
}

void print_page_header() {
    use_printer();
    line_ends(3);
    // Without a TITLE line the file name stands in the title's place.
    if (kwido.has_title) out_chars(kwido.title, kwido.title_length);
    else out_text(kwido.file_name);
    out_text(" (");
    out_chars(kwido.date_text, kwido.date_length);
    out_text(") -- Page");
    write_number(kwido.page_number);
    out_text(" -- Section:");
    write_number(kwido.section_counter);
    out_line_end();
    line_ends(3);
    use_screen();
}

}  // namespace helpview
