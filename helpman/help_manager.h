// HVHELP, the help manager: one screen listing the maker's products; ENTER on a product
// runs its help program from the installation directory (HVDIR). All its state is in
// `hvhelp`, reset at every start of the program.
#pragma once
#include <cstdint>
#include <string>

#include "screen/screen.h"

namespace helpman {

constexpr int FIRST_MENU_ROW = 12;       // QUIT
constexpr int LAST_MENU_ROW = 20;
constexpr int HIGHLIGHT_LEFT = 2;
constexpr int HIGHLIGHT_RIGHT = 29;
constexpr int INSTALL_DIR_MAX = 64;         // HVDIR, as the other programs check it
constexpr int BORDER_PATH_MAX = 77;         // columns 2-78 of the bottom border

// Why the program leaves (each error with its message); LEAVE_NONE: it stays in its menu.
enum [[nodiscard]] leave_code : int {
    LEAVE_NONE = -1,
    LEAVE_QUIT = 0,
    LEAVE_DOS_ERROR = 1,
    LEAVE_NO_HVDIR = 2,
    LEAVE_HVDIR_TOO_LONG = 3,
    LEAVE_UNSPECIFIED = 99,
};

struct help_manager_state {
    uint8_t menu_template[screen::SCREEN_BYTES];
    screen::video_state saved_video;
    int saved_row, saved_column;
    int saved_start_line, saved_end_line;
    bool start_recorded;                   // the starting drive and directory are known
    int start_drive;
    std::string start_dir;                 // drive letter, ":\", the directory (any length)
    char install_dir[INSTALL_DIR_MAX + 1];
    int install_drive;
    int current_row;
};
extern help_manager_state hvhelp;

// The help program of each product row, row 13 first; "" for none.
extern const char* const HELP_PROGRAMS[LAST_MENU_ROW - FIRST_MENU_ROW];

int hvhelp_main(int argc, char** argv);
void build_menu_template(uint8_t* image);

}  // namespace helpman
