// The call the command-line tools' main makes: the program runs on a machine with no
// display and no keyboard of its own, so it can read and write the suite's files through the
// same DOS services and locks as the panels while a panel owns the terminal. Its text goes to
// standard output and standard error, written by the program itself.
#pragma once

namespace pc::host {

// Makes the machine (state in host::state_dir(), the host's own environment), runs entry with
// the arguments and returns its exit code. The terminal is never touched.
int run_without_screen(int (*entry)(int, char**), int argc, char** argv);

}  // namespace pc::host
