/*
 * Shows a full-screen product menu and runs the help program of the row chosen with ENTER. The
 * menu is built as a character-and-attribute image in memory, shown once, and afterwards changed
 * on screen by repainting attributes. One global state holds the highlighted row, the install
 * directory and what has to be given back: screen mode, cursor, drive and directory. A key loop
 * drives it all and ends with a leave code, and each way out of the program goes through one
 * routine that reports errors and restores the start state. That state must therefore be saved
 * before anything can fail.
 */
#include "helpman/help_manager.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "pc/dos_console.h"
#include "pc/dos_exec.h"
#include "pc/dos_files.h"
#include "pc/dos_process.h"
#include "pc/keys.h"

namespace helpman {
using namespace screen;

// Reset at the start of hvhelp_main, so start_recorded is false until the start directory is
// really known.
help_manager_state hvhelp;

namespace {

// The product rows: label (columns 2-29) and description (from column 33).
struct product_row {
    const char* label;
    const char* description;
};
// Indexed by screen row minus FIRST_MENU_ROW. QUIT comes first and has no help program, so this
// table has one entry more than HELP_PROGRAMS and a product sits one place later here than there.
const product_row MENU_ROWS[LAST_MENU_ROW - FIRST_MENU_ROW + 1] = {
    {"QUIT", "Leave Help Manager"},
    {"TALLYBROOK", "Household accounts and budget planner"},
    {"CHRONOTAB", "Timekeeping program and data base manager"},
    {"KWIDO DOCUMENTATION", "Professional documentation creation programs"},
    {"FORMQUILL", "Business forms designed and filled in"},
    {"ARKLOCKER", "Hard disk backup and file catalogue"},
    {"WORDWARDEN", "Spelling checker for text files"},
    {"GRAPHLOOM", "Bar, line and pie charts from your figures"},
    {"BINCOUNT", "Stock counts and reorder lists"},
};

// A cell takes two bytes, the character and then its attribute: column 2 of row 0 is bytes 4 and
// 5. Nothing is range checked, so callers must stay within the image.
void put_cell(uint8_t* image, int row, int column, uint8_t ch, uint8_t attr) {
    image[row * SCREEN_ROW_BYTES + column * 2] = ch;
    image[row * SCREEN_ROW_BYTES + column * 2 + 1] = attr;
}

// Writes text into the image; returns the column after it.
int put_image_text(uint8_t* image, int row, int column, const char* text, uint8_t attr) {
    for (; *text; ++text) put_cell(image, row, column++, uint8_t(*text), attr);
    return column;
}

// Other keys are read and dropped, so they don't reach the menu loop afterwards.
void wait_for_enter() {
    while (read_key() != pc::KEY_ENTER) {
    }
}

// Changes attributes only; the label's characters stay on screen.
void paint_row(int row, int attr) { paint_attr(attr, row, HIGHLIGHT_LEFT, row, HIGHLIGHT_RIGHT); }

// The old row must lose its highlight before current_row is overwritten, as nothing else remembers
// it. Moving to the row already highlighted just paints it twice.
void move_highlight(int row) {
    paint_row(hvhelp.current_row, ATTR_BRIGHT);
    hvhelp.current_row = row;
    paint_row(hvhelp.current_row, ATTR_REVERSE);
}

// Leaves with the code: its message for an error, then the start state given back.
int leave(leave_code code) {
    int exit_code = 0;
    if (code != LEAVE_QUIT) {
        clear_window(3, 1, 9, 78);
        switch (code) {
        case LEAVE_DOS_ERROR: put_text("Operating system error encountered", ATTR_NORMAL, 6, 2); break;
        case LEAVE_NO_HVDIR:
            put_text("Your system hasn't been installed with an environment variable to point to", ATTR_NORMAL, 6, 2);
            put_text("the directory containing your Halvern Systems products. See HELP manual", ATTR_NORMAL, 7, 2);
            put_text("to properly install.", ATTR_NORMAL, 8, 2);
            break;
        case LEAVE_HVDIR_TOO_LONG: put_text("Environment variable too long for operating system", ATTR_NORMAL, 6, 2); break;
        default:
            put_text("Unspecified error encountered.", ATTR_NORMAL, 6, 2);
            put_text("Please report circumstances to Halvern Systems.", ATTR_NORMAL, 7, 2);
            break;
        }
        // The menu highlight goes off, leaving the ENTER prompt as the thing to act on.
        paint_row(hvhelp.current_row, ATTR_BRIGHT);
        put_text(" Press ENTER to exit ", ATTR_REVERSE, 9, 57);
        wait_for_enter();
        exit_code = 1;
    }
    // False when HVDIR was unusable or the current directory could not be read. The drive and
    // directory have not been changed by then, so there is nothing to undo.
    if (hvhelp.start_recorded) {
        pc::dos_set_drive(hvhelp.start_drive);
        pc::dos_chdir(hvhelp.start_dir.c_str());
    }
    // The video state goes first because setting a mode can reset the cursor, which the next two
    // calls then put back.
    set_video_state(&hvhelp.saved_video);
    set_cursor_pos(hvhelp.saved_row, hvhelp.saved_column, 0);
    set_cursor_shape(hvhelp.saved_start_line, hvhelp.saved_end_line);
    return exit_code;
}

// Looks for the help program in the current directory. A program installed on Linux has no
// extension, so the name without one is looked for as well.
bool help_program_present(const char* file_name, const char* command) {
    pc::FindData found;
    if (pc::dos_find_first(file_name, 0x37, &found) == pc::DOS_OK) return true;
    // A bare name such as KWIDO could just as well be a directory, so a match counts only without
    // the directory attribute.
    return pc::dos_find_first(command, 0x37, &found) == pc::DOS_OK &&
           !(found.attr & pc::ATTR_DIRECTORY);
}

// ENTER on a product row: LEAVE_NONE to go on with the menu, or why the program leaves.
leave_code run_help_program() {
    // If the screen could not be saved, the run goes on and drop_menu has nothing to pop.
    bool pushed = push_screen() == STACK_DONE;
    auto drop_menu = [&] {
        if (pushed) (void)pop_screen(1);   // the copy pushed just now: it is there
        pushed = false;
    };
    // The extra 1 skips QUIT: the row below FIRST_MENU_ROW gives index 0, TBHELP.EXE. The caller
    // must not come here with the QUIT row, which would give -1; menu_loop returns before that.
    const char* file_name = HELP_PROGRAMS[hvhelp.current_row - FIRST_MENU_ROW - 1];
    const char* dot = std::strchr(file_name, '.');
    if (file_name[0] == 0 || dot == nullptr) {
        drop_menu();
        return LEAVE_UNSPECIFIED;
    }
    // The name up to the dot: TBHELP.EXE has its dot at 6 and gives TBHELP.
    std::string command(file_name, size_t(dot - file_name));

    // Failures of either change are left to the search to find out.
    pc::dos_set_drive(hvhelp.install_drive);
    // The search and the start below use names without a path, so they depend on this directory.
    // It stays current after the return; only leave goes back to the start directory.
    pc::dos_chdir(hvhelp.install_dir);

    if (!help_program_present(file_name, command.c_str())) {
        clear_window(3, 1, 9, 78);
        put_text("Help file for this selection not found in Halvern Systems directory or", ATTR_NORMAL, 5, 2);
        put_text("has been renamed. If you have ordered this product, see HELP manual", ATTR_NORMAL, 6, 2);
        put_text("discussion on installation or contact Halvern Systems.", ATTR_NORMAL, 7, 2);
        put_text(" Press ENTER ", ATTR_REVERSE, 8, 60);
        wait_for_enter();
        drop_menu();
        return LEAVE_NONE;
    }

    clear_window(0, 0, 24, 79);
    set_cursor_pos(0, 0, 0);
    // The help program gets the cursor shape found at startup, not the menu's hidden cursor.
    set_cursor_shape(hvhelp.saved_start_line, hvhelp.saved_end_line);
    int child_code = 0;
    if (pc::dos_exec_command(command.c_str(), &child_code) != pc::DOS_OK) {
        // The menu comes back for the message.
        drop_menu();
        hide_cursor();
        return LEAVE_DOS_ERROR;
    }
    hide_cursor();
    // Only the bottom row is cleared, so the help program's last output can be read until ENTER
    // brings the menu back.
    clear_window(24, 0, 24, 79);
    put_text(" PRESS ENTER ", ATTR_BLINK_REVERSE, 24, 33);
    wait_for_enter();
    drop_menu();
    return LEAVE_NONE;
}

// The key loop; returns the leaving code.
leave_code menu_loop() {
    for (;;) {
        uint16_t key = read_key();
        switch (key) {
        case pc::KEY_UP:
            move_highlight(hvhelp.current_row == FIRST_MENU_ROW ? LAST_MENU_ROW : hvhelp.current_row - 1);
            break;
        case pc::KEY_DOWN:
        case pc::KEY_SPACE:
            move_highlight(hvhelp.current_row == LAST_MENU_ROW ? FIRST_MENU_ROW : hvhelp.current_row + 1);
            break;
        case pc::KEY_HOME:
        case pc::KEY_PGUP:
        case pc::KEY_ESC:
        // ESC and Ctrl-C do not leave by themselves; they go to the QUIT row, where ENTER
        // confirms.
        case pc::KEY_CTRL_C: move_highlight(FIRST_MENU_ROW); break;
        case pc::KEY_END:
        case pc::KEY_PGDN: move_highlight(LAST_MENU_ROW); break;
        case pc::KEY_ENTER: {
            if (hvhelp.current_row == FIRST_MENU_ROW) return LEAVE_QUIT;
            leave_code code = run_help_program();
            if (code != LEAVE_NONE) return code;
            break;
        }
        // 0x07 is the bell character: an unknown key beeps.
        default: pc::dos_console_write(0x07); break;
        }
    }
}

}  // namespace

// Must keep the order of the product rows below QUIT. Each name needs a dot, or run_help_program
// leaves with LEAVE_UNSPECIFIED.
const char* const HELP_PROGRAMS[LAST_MENU_ROW - FIRST_MENU_ROW] = {
    "TBHELP.EXE", "CTHELP.EXE", "KWIDO.EXE", "FQHELP.EXE",
    "AKHELP.EXE", "WWHELP.EXE", "GLHELP.EXE", "BCHELP.EXE",
};

// Later writes lie over earlier ones, so the blank fill must come first and text after the
// background it stands on.
void build_menu_template(uint8_t* image) {
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int column = 0; column < SCREEN_COLUMNS; ++column) put_cell(image, row, column, ' ', ATTR_NORMAL);
    auto double_rule = [&](int row, uint8_t left, uint8_t right) {
        put_cell(image, row, 0, left, ATTR_REVERSE);
        for (int c = 1; c < 79; ++c) put_cell(image, row, c, 0xCD, ATTR_REVERSE);
        put_cell(image, row, 79, right, ATTR_REVERSE);
    };
    double_rule(0, 0xC9, 0xBB);
    for (int c = 1; c < 79; ++c) put_cell(image, 1, c, ' ', ATTR_REVERSE);
    put_image_text(image, 1, 2, "HALVERN SYSTEMS HELP", ATTR_REVERSE);
    double_rule(2, 0xCC, 0xB9);
    double_rule(24, 0xC8, 0xBC);
    // Row 2 is left out because its rule already has joining pieces at both ends, which a plain
    // side piece would overwrite.
    for (int row = 1; row < 24; ++row)
        if (row != 2) {
            put_cell(image, row, 0, 0xBA, ATTR_REVERSE);
            put_cell(image, row, 79, 0xBA, ATTR_REVERSE);
        }

    // The instructions.
    int c = put_image_text(image, 4, 2, "Use ", ATTR_NORMAL);
    // c carries the column from piece to piece: "Use " starts at 2 and returns 6, so this arrow
    // key fills columns 6 to 8 and the comma starts at 9.
    c = put_image_text(image, 4, c, " \x18 ", ATTR_REVERSE);
    c = put_image_text(image, 4, c, ", ", ATTR_NORMAL);
    c = put_image_text(image, 4, c, " \x19 ", ATTR_REVERSE);
    c = put_image_text(image, 4, c, ", ", ATTR_NORMAL);
    c = put_image_text(image, 4, c, " HOME ", ATTR_REVERSE);
    c = put_image_text(image, 4, c, " and ", ATTR_NORMAL);
    c = put_image_text(image, 4, c, " END ", ATTR_REVERSE);
    put_image_text(image, 4, c, " to highlight the product for which you want", ATTR_NORMAL);
    c = put_image_text(image, 5, 2, "help, then invoke by pressing ", ATTR_NORMAL);
    c = put_image_text(image, 5, c, " ENTER ", ATTR_REVERSE);
    put_image_text(image, 5, c, ". Only files in the directory created", ATTR_NORMAL);
    put_image_text(image, 6, 2, "by the HVINSTAL installation program (or through a SET command you manually", ATTR_NORMAL);
    put_image_text(image, 7, 2, "entered in your AUTOEXEC.BAT file) are available for access. See HELP manual", ATTR_NORMAL);
    put_image_text(image, 8, 2, "for additional information.", ATTR_NORMAL);

    // The menu area.
    for (int col = 1; col < 79; ++col) put_cell(image, 10, col, 0xC4, ATTR_NORMAL);
    put_cell(image, 10, 31, 0xC2, ATTR_NORMAL);
    for (int row = 11; row <= 23; ++row) put_cell(image, row, 31, 0xB3, ATTR_NORMAL);
    for (int i = 0; i <= LAST_MENU_ROW - FIRST_MENU_ROW; ++i) {
        int row = FIRST_MENU_ROW + i;
        // The template is drawn with QUIT highlighted, which must agree with the current_row that
        // hvhelp_main sets.
        uint8_t attr = uint8_t(row == FIRST_MENU_ROW ? ATTR_REVERSE : ATTR_BRIGHT);
        // Fills the full width of the bar first, so a short label is highlighted as far as a long
        // one.
        for (int col = HIGHLIGHT_LEFT; col <= HIGHLIGHT_RIGHT; ++col) put_cell(image, row, col, ' ', attr);
        put_image_text(image, row, HIGHLIGHT_LEFT, MENU_ROWS[i].label, attr);
        put_image_text(image, row, 33, MENU_ROWS[i].description, ATTR_NORMAL);
    }
}

int hvhelp_main(int, char**) {
    hvhelp = help_manager_state{};
    hvhelp.current_row = FIRST_MENU_ROW;

    // Take the screen over.
    get_video_state(&hvhelp.saved_video);
    int mode = hvhelp.saved_video.mode & 0xFF;
    // Modes 3 and 7 are the colour and monochrome 80-column text modes and are kept. Monochrome
    // graphics mode 15 changes to 7, anything else to 3.
    if (mode != 3 && mode != 7) {
        video_state working = {int16_t(mode == 15 ? 7 : 3), hvhelp.saved_video.columns, 0};
        set_video_state(&working);
    }
    get_cursor_pos(&hvhelp.saved_row, &hvhelp.saved_column, 0);
    get_cursor_shape(&hvhelp.saved_start_line, &hvhelp.saved_end_line);
    hide_cursor();
    build_menu_template(hvhelp.menu_template);
    show_image_region(hvhelp.menu_template, 0, 0, 24, 79, 0, 0);

    const char* dir = pc::dos_getenv("HVDIR");
    if (dir == nullptr || dir[0] == 0) return leave(LEAVE_NO_HVDIR);
    // Refused rather than cut short by the copy below, which would name a different directory.
    if (std::strlen(dir) > INSTALL_DIR_MAX) return leave(LEAVE_HVDIR_TOO_LONG);
    std::snprintf(hvhelp.install_dir, sizeof hvhelp.install_dir, "%s", dir);
    hvhelp.install_drive = hvhelp.install_dir[0] - 'A';

    std::string cwd;
    if (pc::dos_get_cwd(0, &cwd) != pc::DOS_OK) return leave(LEAVE_DOS_ERROR);
    // Drive numbers count from 0 for A, so drive 2 with WORK as its directory becomes C:\WORK.
    hvhelp.start_drive = pc::dos_get_drive();
    // Any directory will do on this system; a path too long for the border shows its end.
    hvhelp.start_dir = std::string(1, char('A' + hvhelp.start_drive)) + ":\\" + cwd;
    // Set only once both drive and directory are held, since leave uses them together.
    hvhelp.start_recorded = true;
    std::string shown = hvhelp.start_dir;
    // Three dots plus the last BORDER_PATH_MAX - 3 characters come to exactly BORDER_PATH_MAX.
    if (shown.size() > size_t(BORDER_PATH_MAX)) shown = "..." + shown.substr(shown.size() - (BORDER_PATH_MAX - 3));
    put_text(shown.c_str(), ATTR_REVERSE, 24, 2);

    return leave(menu_loop());
}

}  // namespace helpman
