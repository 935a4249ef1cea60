// Running programs while the clock waits: the OS Gateway's commands and the log manager.
#include <cstring>
#include <string>

#include "clock/clock.h"
#include "pc/dos_exec.h"
#include "screen/screen.h"

namespace clock_panel {
using namespace screen;

void run_commands(const char* command) {
    if (clk.run_state != FOREGROUND && clk.indos && *clk.indos) {
        beep(1);   // over the DOS prompt no program can be started
        return;
    }
    uint8_t saved[160];
    save_dialogue(saved, true);
    arm_alarm();
    bool typed = !(command && *command);
    std::string line;
    char entry[46] = "";
    if (!typed) {
        // The log manager: its program file (the interpreter's extension search) as one
        // quoted word, so nothing in HVDIR can change what the shell runs.
        line = pc::dos_quoted_program(command);
    } else {
        clear_window(0, 0, 24, 79);
        edit_line(entry, EDIT_COMMAND);
        line = entry;
    }
    while (!line.empty()) {
        if (typed) {
            clear_window(0, 0, 24, 79);
            set_cursor_pos(0, 0, 0);
            show_cursor();
        }
        pc::dos_exec_command(line.c_str(), nullptr);
        hide_cursor();
        line.clear();
        if (typed) {
            clear_dialogue();
            entry[0] = 0;
            edit_line(entry, EDIT_COMMAND);
            line = entry;
        }
    }
    disarm_alarm();
    set_own_video_mode();
    hide_cursor();
    draw_main_screen(false);
    restore_dialogue(saved);
}

}  // namespace clock_panel
