// The help viewer: command line, menu, screen paging and printer output of one help file.
// All its state is in `kwido`, reset at every start of the program.
#pragma once
#include <cstdint>

#include "helpview/settings.h"
#include "pc/dos_console.h"

namespace helpview {

constexpr int HELP_LINE_MAX = 32767;     // characters a line may hold; more are dropped
// A line that runs on this long without a line feed ends the file there (no help file is
// written so): so a file that is one endless line is not read to its end for one line.
constexpr int HELP_LINE_SCAN_LIMIT = 1 << 20;
constexpr int FILE_NAME_MAX = 15;

// Results of the steps of the viewer's flow.
enum [[nodiscard]] viewer_step : int {
    GO_ON = 0,
    TO_MENU = 1,       // back to the menu display
    END_PROGRAM = 2,   // quit, usage text or refused file: the program ends
};

// Line classes (by the first character only).
constexpr int TEXT_LINE = 0;
constexpr int COMMENT_LINE = 1;
constexpr int TERMINATOR_LINE = 2;

struct viewer_state {
    const viewer_settings* settings;
    // the help file
    char file_name[FILE_NAME_MAX + 1];
    pc::ConsoleFile file;
    bool file_ended;              // the physical end or a 1Ah byte was reached
    int terminators_read;         // terminator lines read since the file was opened
    char line[HELP_LINE_MAX + 1]; // the current line
    int line_length;
    char date_text[HELP_LINE_MAX + 1];
    int date_length;
    int16_t n;                    // the count line: sections + 1
    char title[HELP_LINE_MAX + 1];
    int title_length;
    bool has_title;
    // the run
    bool printing_allowed;
    bool to_printer;
    bool all_sections;
    bool last_run_to_printer;
    char pause_answer;            // 0 (none yet), 'Y' or 'N'
    int16_t target;
    int16_t section_counter;
    int16_t line_counter;
    int16_t lines_in_force;
    int16_t page_number;
    bool first_display;
    // the output device and the one column count of both devices
    bool on_printer;
    int column;
};
extern viewer_state kwido;

// The program's entries: the general build, the dedicated build, and either with settings.
int kwido_main(int argc, char** argv);
int cthelp_main(int argc, char** argv);
int viewer_main(const viewer_settings* settings, int argc, char** argv);

// --- the help file (help_file.cpp) ------------------------------------------------------------
int help_open();                 // opens kwido.file_name from its first line; 0 or an error
void help_close();
int help_read_line();            // 1: kwido.line holds the next line; 0: the end of the file
int line_class();                // of kwido.line
int read_file_start();           // date line and count line; 0, or 1 for a format error
int scan_header_block();         // up to the first terminator; 0, or 1 when the file ends
int read_title();                // from the first line: 0, or 1 when the file ends first
bool starts_with_nocase(const char* text, const char* prefix);

// --- output (viewer.cpp) ------------------------------------------------------------------------
void out_char(uint8_t ch);       // to the current device
void out_text(const char* text);
// A line of the help file, whole: a zero byte in it is one more character (a blank on the
// screen), not its end.
void out_chars(const char* text, int length);
void out_line_end();
void use_screen();               // device switches write a line end to the device left
void use_printer();              // when its column count is not at the start of a line
void write_message(const char* text);
void erase_prompt(int length);
void write_number(int value);    // sign character, digits
uint8_t read_upper_key();        // waits; a key without a character gives 0
viewer_step refuse_file();               // the refusal message; returns END_PROGRAM

// --- printer output (printing.cpp) ------------------------------------------------------------
void printer_prepare();
viewer_step printer_set_up();            // GO_ON; TO_MENU (nothing to print); END_PROGRAM (refused)
void print_text_line();          // the current line and a line end
void printer_progress();
viewer_step printer_end_of_section();    // GO_ON or TO_MENU (after the last section)
viewer_step printer_new_page();          // GO_ON or TO_MENU (all sections printed)
void print_page_header();

}  // namespace helpview
