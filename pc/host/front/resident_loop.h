// Child programs with their screen in front: a command the parent waits for, and the
// resident session (the interactive shell the clock program stays resident beside).
//
// While a child runs, its pty output is read into libvterm as it comes and the display is
// composed (pc/host/front/composer.h) and written in the front end's passthrough; the machine is
// pumped all the time, so the parent's ticks go on and its hooks run. Keys go to the child
// through Machine::key_forward, in the legacy forms of the child's modes. Where each key goes,
// when the parent has popped up and when the idle hook runs are the machine's decisions
// (pc/child_session.h); here is their I/O. Inside a hook of the parent the child's writes no
// longer reach video memory; once the parent popped up the display shows only its 80 x 25
// screen, and when the hook returns the child's screen is drawn again from libvterm's state
// and the cells the child wrote meanwhile are projected into video memory again.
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
