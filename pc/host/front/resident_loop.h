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

#include "pc/child_runner.h"

namespace pc::host {

// The child runner of the front ends: each child in a pty of the display's size, its screen
// composed in front while the machine of the caller is pumped.
class PtyChildRunner : public ChildRunner {
public:
    // Runs argv in a pty and waits for its end.
    int run_command(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    int* exit_code) override;
    // The resident loop. InDOS is 1 while the shell is the pty's foreground job, and then 28h
    // is raised on every tick and after input.
    void run_resident_shell(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                            const std::string& notice) override;
};

// The runner every front end installs; it keeps no state of its own, so machines share it.
ChildRunner& pty_child_runner();

}  // namespace pc::host
