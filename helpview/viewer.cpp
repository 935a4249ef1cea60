// The help viewer's flow: start-up, the menu, the menu prompt and the output run.
#include "helpview/viewer.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/printer.h"

namespace helpview {

viewer_state kwido;

namespace {

const char* const USAGE_LINES[] = {
    "KWIDO.COM displays special menu-driven text files whose names end with \".HLP\".",
    "You MUST be in the same default directory as the text file. Examples:",
    "To use FILENAME.HLP, type...",
    "    KWIDO FILENAME",
    "Optional drive (but not PC/MS-DOS subdirectory or CP/M user area)",
    "may be specified...",
    "    KWIDO B:FILENAME",
    "For DEFAULT help file (MAINHELP.HLP), simply type...",
    "    KWIDO",
};

const char INVALID_CHOICE[] = "\aEnter Valid Choice (\"Q\" to quit)";

bool extended() { return kwido.settings->extended_screen; }

void write_line(const char* text) {
    out_text(text);
    out_line_end();
}

void write_current_line() {
    out_chars(kwido.line, kwido.line_length);
    out_line_end();
}

// Reverse text bypasses out_char, so its length is added to the column here; otherwise a device
// switch would take the open line for an empty one.
void out_reverse(const char* text) {
    pc::console_write_reverse(text);
    kwido.column += int(std::strlen(text));
}

void write_banner() {
    pc::console_clear_screen();
    kwido.column = 0;
    out_reverse(kwido.settings->program_name_text);
    out_reverse(kwido.settings->edition_text);
    out_reverse(kwido.settings->version_text);
    out_reverse(kwido.settings->notice_text);
    out_line_end();
    out_line_end();
}

viewer_step show_usage() {
    out_line_end();
    for (const char* line : USAGE_LINES) write_line(line);
    return END_PROGRAM;
}

void to_upper(char* text) {
    for (; *text; ++text) *text = char(std::toupper(static_cast<unsigned char>(*text)));
}

// The file name from the command line of a general build; END_PROGRAM after the usage text.
viewer_step take_command_line(const char* tail) {
    std::string text = tail;
    size_t first = text.find_first_not_of(' ');
    text = first == std::string::npos ? "" : text.substr(first);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (text.find('?') != std::string::npos) return show_usage();
    // Directories (either separator) and wildcards are not accepted.
    if (text.find_first_of("\\/*") != std::string::npos) return show_usage();
    size_t dot = text.find('.');
    if (dot != std::string::npos) text = text.substr(0, dot);
    // A plain name keeps 8 characters, one with a drive 10: "b:manual.txt" becomes "B:MANUAL" and
    // then "B:MANUAL.HLP". The longest result, 10 + 4 = 14 characters, fits FILE_NAME_MAX.
    text = text.substr(0, text.find(':') != std::string::npos ? 10 : 8);
    std::snprintf(kwido.file_name, sizeof kwido.file_name, "%s.HLP", text.c_str());
    return GO_ON;
}

// On success the file stays open just after its count line, and the first menu_display reads on
// from there.
viewer_step start_up(int argc, char** argv) {
    write_banner();
    const viewer_settings& s = *kwido.settings;
    std::snprintf(kwido.file_name, sizeof kwido.file_name, "%s", s.help_file_name);
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    // A dedicated build ignores its command line.
    if (s.dedicated) {
        out_text("Dedicated Version for File: ");
        write_line(kwido.file_name);
    } else if (tail.find_first_not_of(' ') == std::string::npos) {
        out_text("Default text file (");
        out_text(kwido.file_name);
        write_line(") in use");
        write_line("(Invoke program with \"KWIDO ?\" for other options)");
    } else if (take_command_line(tail.c_str()) == END_PROGRAM) {
        return END_PROGRAM;
    }
    if (help_open() != 0 || read_file_start() != 0) return refuse_file();
    out_text("Text file date: ");
    out_chars(kwido.date_text, kwido.date_length);
    out_line_end();
    return GO_ON;
}

// Leaves the file just after its second terminator line, the start of section 1, which is where
// output_run begins to count.
viewer_step menu_display() {
    // The run just printed goes out as one job; one the printer would not take is said below
    // the menu instead of passing for printed.
    const bool refused = pc::printer_end_run() != 0;
    // A printer run has put the page length here, so the screen length is restored.
    kwido.lines_in_force = int16_t(kwido.settings->lines_per_screen);
    kwido.page_number = 1;
    // The answer outlives a single section shown on the screen, and the next such run does not ask
    // again. This test needs the flags of the last run, so it must come before they are cleared
    // below.
    if (kwido.all_sections || kwido.last_run_to_printer) kwido.pause_answer = 0;
    kwido.to_printer = false;
    kwido.last_run_to_printer = false;
    use_screen();
    out_line_end();
    // The first display keeps the start-up lines on the screen and the file position left by
    // start_up. Later displays reopen the file, and scan_header_block then passes the date and
    // count lines as ordinary lines.
    if (!kwido.first_display) {
        kwido.all_sections = false;
        if (help_open() != 0) return refuse_file();
        write_banner();
    }
    if (scan_header_block() != 0) return refuse_file();
    for (;;) {
        if (!help_read_line()) return refuse_file();
        if (line_class() == TERMINATOR_LINE) break;
        if (line_class() == COMMENT_LINE) continue;
        write_current_line();
    }
    kwido.first_display = false;
    out_line_end();
    if (kwido.printing_allowed) write_line("(Output directed to SCREEN)");
    if (refused) write_line("(Printer error: the last output could not be handed to the printer)");
    return GO_ON;
}

// The menu prompt; GO_ON with a target chosen, or END_PROGRAM.
viewer_step menu_prompt() {
    for (;;) {
        out_text("ENTER A MENU OPTION");
        if (kwido.printing_allowed) out_text(kwido.to_printer ? " (or S for SCREEN)" : " (or P for PRINTER)");
        out_text(": ");
        // Drops keys typed ahead, so that they do not answer the prompt.
        pc::dos_console_flush_keys();
        char choice[256];
        // The highest section is n - 1. With n = 10 that is 9 and one key is enough; with n = 11
        // section 10 needs a typed line.
        if (kwido.n > 10) {
            out_text(": ");
            pc::dos_console_read_line(choice, 254);
            kwido.column += int(std::strlen(choice));
            to_upper(choice);
        } else {
            uint8_t key;
            do key = read_upper_key();
            while (key == 0);
            out_char(key);
            // ENTER becomes an empty choice, which is refused below as invalid.
            choice[0] = key == 0x0D ? '\0' : char(key);
            choice[1] = 0;
        }
        out_line_end();

        // Letters count anywhere in the reply, and the order of the tests decides between them:
        // where printing is allowed, "PA" switches to the printer and asks again, and its A is
        // dropped.
        if (std::strchr(choice, 'Q')) return END_PROGRAM;
        if (!kwido.settings->dedicated && std::strchr(choice, '?')) return show_usage();
        if (kwido.printing_allowed && std::strchr(choice, 'P')) {
            kwido.to_printer = true;
            write_message("(Output now directed to PRINTER)");
            continue;
        }
        if (kwido.printing_allowed && std::strchr(choice, 'S')) {
            kwido.to_printer = false;
            write_message("(Output now directed to SCREEN)");
            continue;
        }
        if (std::strchr(choice, 'A')) {
            // n is one past the last section. With all_sections set, output_run does not seek to
            // the target.
            kwido.target = kwido.n;
            kwido.all_sections = true;
            return GO_ON;
        }
        // The first run of digits counts, whatever stands around it: "NO. 12B" gives 12.
        const char* digits = choice;
        while (*digits && !std::isdigit(static_cast<unsigned char>(*digits))) ++digits;
        long value = 0;
        // The cap keeps a long row of digits from overflowing; 100000 is above any int16_t count,
        // so a capped value is refused below.
        for (const char* p = digits; std::isdigit(static_cast<unsigned char>(*p)); ++p)
            if ((value = value * 10 + (*p - '0')) > 100000) value = 100000;
        // With n = 5 the choices 1 to 4 pass. A value below n also fits the int16_t target.
        if (choice[0] == 0 || *digits == 0 || value == 0 || value >= kwido.n) {
            write_message(INVALID_CHOICE);
            continue;
        }
        kwido.target = int16_t(value);
        return GO_ON;
    }
}

void pause_question() {
    write_message("");
    out_text("Pause between ");
    out_text(kwido.to_printer ? "pages" : "screens");
    out_text(" (Y/N)? ");
    for (;;) {
        uint8_t key = read_upper_key();
        if (key == 'Y' || key == 'N') {
            write_line(key == 'Y' ? "YES" : "NO");
            kwido.pause_answer = char(key);
            return;
        }
        out_char(0x07);
    }
}

void output_screen() {
    if (extended()) {
        pc::console_clear_screen();
        kwido.column = 0;
        out_reverse(kwido.settings->program_name_text);
        out_reverse("Output of ");
        out_reverse(kwido.file_name);
        out_reverse("  ");
        out_text("               ");
        out_reverse(" P ");
        out_text(" pauses output    ");
        out_reverse(" Q ");
        write_line(" quits");
        // Output starts at row 2, with row 1 blank under the status line; page_break returns to
        // the same place.
        pc::console_move_cursor(2, 0);
    } else {
        out_line_end();
        out_line_end();
        write_line("                <<Press P to Pause Output, Q to Quit>>");
    }
}

// "[MORE]" and the next screen (or page); GO_ON or TO_MENU.
viewer_step page_break() {
    bool printing = kwido.to_printer;
    // Without pauses the printer gets its new page here and the function returns below; with
    // pauses it gets it after the key. Either way a break makes one new page, and Q at the prompt
    // makes none.
    if (printing && kwido.pause_answer == 'N' && printer_new_page() == TO_MENU) return TO_MENU;
    kwido.line_counter = 0;
    if (kwido.pause_answer == 'N') return GO_ON;
    out_text("[MORE]");
    uint8_t key = read_upper_key();
    if (key == 'Q') {
        out_line_end();
        return TO_MENU;
    }
    if (extended()) {
        // From row 1 the line end leads to row 2, where output_screen also starts the text.
        pc::console_move_cursor(1, 0);
        pc::console_clear_below();
        out_line_end();
    } else {
        erase_prompt(6);
    }
    if (printing && printer_new_page() == TO_MENU) return TO_MENU;
    return GO_ON;
}

// The output run of the chosen section (or all sections); TO_MENU or END_PROGRAM.
viewer_step output_run() {
    if (kwido.printing_allowed && kwido.to_printer) {
        kwido.last_run_to_printer = true;
        // Must come before the pause question: it clears the old answer, so a printer run asks
        // each time, and it sets the page length.
        printer_prepare();
    } else {
        kwido.to_printer = false;
    }
    if (kwido.pause_answer == 0 || kwido.all_sections) pause_question();
    output_screen();

    // Section 1 starts at the current position, so target 3 passes two terminator lines. For the
    // printer, printer_set_up reopens the file and seeks again, but the section number found here
    // goes into the page header.
    kwido.section_counter = 1;
    if (!kwido.all_sections) {
        while (kwido.section_counter != kwido.target) {
            if (!help_read_line()) return refuse_file();
            if (line_class() == TERMINATOR_LINE) ++kwido.section_counter;
        }
    }
    if (kwido.to_printer) {
        viewer_step rc = printer_set_up();
        if (rc != GO_ON) return rc;
    }
    kwido.line_counter = 0;

    for (;;) {
        if (!help_read_line()) break;   // the end of the file ends the run
        // Keys are polled once for each line read, comment lines included; keys other than Q and P
        // are swallowed. Printing a line hands the device back to the screen, so "[PAUSE]" appears
        // there.
        if (pc::dos_console_key_waiting()) {
            uint8_t key = read_upper_key();
            if (key == 'Q') {
                use_screen();
                return TO_MENU;
            }
            if (key == 'P') {
                out_text("[PAUSE]");
                read_upper_key();
                erase_prompt(7);
            }
        }
        int cls = line_class();
        if (cls == COMMENT_LINE) continue;
        if (cls == TEXT_LINE) {
            if (kwido.to_printer) {
                print_text_line();
            } else {
                write_current_line();
                ++kwido.line_counter;
            }
            // The break comes right after the line that fills the screen or page, before it is
            // known whether more text follows.
            if (kwido.line_counter >= kwido.lines_in_force && page_break() == TO_MENU) return TO_MENU;
            continue;
        }

        // The end of a section.
        use_screen();
        out_line_end();
        ++kwido.line_counter;
        // Reports the section just printed, so it must run before the counter moves on. It also
        // sets the line count to 0 for the next page.
        if (kwido.all_sections && kwido.to_printer) printer_progress();
        // printer_new_page compares this counter with n, so it must be raised first: with n = 5 it
        // becomes 5 after section 4, and the run ends without another page header.
        ++kwido.section_counter;
        if (kwido.all_sections && !kwido.to_printer) {
            // The blank line counts; a screen never holds more than its lines.
            if (kwido.line_counter >= kwido.lines_in_force && page_break() == TO_MENU) return TO_MENU;
            continue;
        }
        if (kwido.to_printer && printer_end_of_section() == TO_MENU) return TO_MENU;
        if (kwido.all_sections) continue;
        // A key pressed during the output must not answer the prompt that follows.
        pc::dos_console_flush_keys();
        out_text("[ANY KEY]");
        read_upper_key();
        if (extended()) {
            pc::console_clear_screen();
            kwido.column = 0;
            return TO_MENU;
        }
        erase_prompt(9);
        return TO_MENU;
    }
    // The end of the file.
    use_screen();
    // All sections on the screen end here, as the loop does not stop after the last one. The wait
    // keeps the last lines in view until menu_display clears the screen.
    if (kwido.all_sections && !kwido.to_printer) {
        out_text("[ANY KEY]");
        read_upper_key();
    }
    return TO_MENU;
}

}  // namespace

// --- output ---------------------------------------------------------------------------------------

void out_char(uint8_t ch) {
    if (kwido.on_printer) pc::dos_print_char(ch);
    else pc::dos_console_write(ch);
    // Counts bytes, control characters included; the device switches just test it for 0.
    ++kwido.column;
}

void out_text(const char* text) {
    for (; *text; ++text) out_char(uint8_t(*text));
}

void out_chars(const char* text, int length) {
    for (int i = 0; i < length; ++i) out_char(uint8_t(text[i]));
}

void out_line_end() {
    if (kwido.on_printer) {
        pc::dos_print_char(0x0D);
        pc::dos_print_char(0x0A);
    } else {
        pc::dos_console_write(0x0D);
        pc::dos_console_write(0x0A);
    }
    kwido.column = 0;
}

void use_screen() {
    if (!kwido.on_printer) return;
    if (kwido.column != 0) out_line_end();
    kwido.on_printer = false;
}

void use_printer() {
    if (kwido.on_printer) return;
    // The line end must come before the flag changes, because out_line_end picks its device by
    // that flag. It also leaves the shared column at 0 for the new device.
    if (kwido.column != 0) out_line_end();
    kwido.on_printer = true;
}

// On the extended screen the message lands just above the last prompt. With the prompt on row 20
// the cursor is on 21; three up and a line end give 19 for the message, and the next prompt is on
// row 20 again.
void write_message(const char* text) {
    if (extended()) {
        pc::console_cursor_up(3);
        pc::console_clear_below();
        out_line_end();
    }
    write_line(text);
}

// Steps back, overwrites with a blank and steps back again, once per character; the length must
// match the prompt shown, such as 6 for "[MORE]".
void erase_prompt(int length) {
    for (int i = 0; i < length; ++i) out_text("\b \b");
}

void write_number(int value) {
    char text[16];
    // A positive number gets a blank for its sign, so callers write "Page" without a space and 3
    // gives "Page 3".
    std::snprintf(text, sizeof text, "%c%d", value < 0 ? '-' : ' ', value < 0 ? -value : value);
    out_text(text);
}

uint8_t read_upper_key() {
    uint8_t ch = uint8_t(pc::dos_console_read_key());
    return uint8_t(std::toupper(ch));
}

// Callers return its result directly, which ends the program. It may be reached in the middle of
// printing, so the message first needs the screen.
viewer_step refuse_file() {
    use_screen();
    out_char(0x07);
    out_line_end();
    out_text(kwido.file_name);
    write_line(" not found or contains format error");
    if (kwido.settings->dedicated) {
        write_line("This is a dedicated version of KWIDO");
        out_text("Place ");
        out_text(kwido.settings->dedicated_program_file);
        out_text(" and ");
        out_text(kwido.file_name);
        write_line(" in the same directory,");
        out_text("then from that directory type: ");
        write_line(kwido.settings->dedicated_command);
    } else {
        write_line("Type \"KWIDO ?\" for kwido help, or notify system operator of problem...");
    }
    return END_PROGRAM;
}

// --- the program ------------------------------------------------------------------------------------

int viewer_main(const viewer_settings* settings, int argc, char** argv) {
    kwido = viewer_state{};
    kwido.settings = settings;
    kwido.first_display = true;
    if (start_up(argc, argv) != END_PROGRAM) {
        // The steps run in this order, each relying on the file position left by the one before.
        // Output that returns TO_MENU starts the next round; END_PROGRAM from a step ends the
        // loop.
        while (menu_display() == GO_ON && menu_prompt() == GO_ON && output_run() != END_PROGRAM) {
        }
    }
    // Ends a print run that output_run left open when it returned END_PROGRAM; otherwise
    // menu_display has already done so. The exit code is 0 even after a refused file.
    pc::printer_end_run();
    help_close();
    return 0;
}

int kwido_main(int argc, char** argv) { return viewer_main(&kwido_settings, argc, argv); }
int cthelp_main(int argc, char** argv) { return viewer_main(&cthelp_settings, argc, argv); }

}  // namespace helpview
