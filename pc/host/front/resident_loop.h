// Child programs with their screen in front: a command the parent waits for, and the
// resident session (the interactive shell the clock program stays resident beside).
//
// While a child runs, its pty output is read into libvterm as it comes and the display is
// composed (pc/host/front/composer.h) and written in the front end's passthrough; the machine is
// pumped all the time, so the parent's ticks go on and its hooks run. Keys go to the child
// through Machine::key_forward, in the legacy forms of the child's modes.
//
// A pop-up is the parent's own flow running inside one of its interrupt hooks (09h, or 28h
// raised by the resident loop). An outermost 09h routine of this file counts how deep such
// hooks are nested; inside one, keys go to the parent (the BIOS buffer, taken from the
// terminal only as it has room, as in the foreground), the child's writes
// no longer reach video memory, and as soon as the parent redraws its screen below row 0 the
// display shows only its 80 x 25 screen. When the hook returns, the child's screen is drawn
// again from libvterm's state, keys the pop-up left unread go to the child, and the cells
// the child wrote meanwhile are projected into video memory again. A key whose modifiers
// stood for held shift keys (no shift source of the terminal's own) may have carried the
// hotkey: at the prompt it waits, with the keys behind it, until the idle hook has run, and
// it goes nowhere when the parent popped up; inside a hook the first such key goes nowhere.
//
// Without passthrough (the headless front end) video memory holds the projection and is
// what is shown. Without descriptor watching a command is waited for in real time between
// pumps that only deliver what is due; the resident loop always waits through the machine.
#pragma once
#include <string>
#include <vector>

namespace pc::host {

// Runs argv in a pty and waits for its end. Returns 0 with *exit_code set, or the errno
// value of what kept it from starting.
int run_command_in_front(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         int* exit_code);

// The resident loop. InDOS is 1 while the shell is the pty's foreground job, and then 28h
// is raised on every tick and after input. Returns when the shell has ended, with the
// display given back to the machine (video memory holds the shell's last screen). A failed
// start throws ProgramExit{1}. notice: a first line on the shell's screen (none when empty).
void run_resident_shell(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        const std::string& notice = {});

}  // namespace pc::host
