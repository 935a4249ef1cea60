// The one call every program's main makes: the program runs on a machine whose display and
// keyboard are the user's terminal.
//
//   int main(int argc, char** argv) { return pc::host::run_on_terminal(clock_main, argc, argv); }
#pragma once

namespace pc::host {

// Takes the terminal, makes the machine (state in host::state_dir(), the host's own
// environment), runs entry with the arguments and returns its exit code once the terminal
// is as it was. Without a terminal it says so on standard error and returns 1.
int run_on_terminal(int (*entry)(int, char**), int argc, char** argv);

}  // namespace pc::host

// The thin mains call it by its plain name too.
using pc::host::run_on_terminal;
