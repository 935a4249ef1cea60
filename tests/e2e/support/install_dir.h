// Environments for a program of the suite run from an installation directory in a pseudo
// terminal (tests/e2e and bench/).
//
//   testing_support::TempDir dir;
//   e2e::PtyOptions o;
//   o.env = e2e::install_environment(dir.path());   // HVDIR=dir, state in dir/.state
//   e2e::PtyOptions q = e2e::quiet_shell_install(dir.path());
//   e2e::PtySession s({std::string(CHRONOTAB_BIN_DIR) + "/CHRONTBP"}, q);
#pragma once
#include <string>
#include <vector>

#include "tests/e2e/support/pty_session.h"

namespace e2e {

// base_environment with the child's state in hvdir/.state, and HVDIR=hvdir.
std::vector<std::string> install_environment(const std::string& hvdir);

// Writes hvdir/shell, bash without start-up files, and returns the options of a program run
// in hvdir with that shell as its command interpreter (COMSPEC) and prompt "$ ": the working
// directory, HOME and HVDIR are hvdir. A legacy terminal of 80 x 25 unless changed.
PtyOptions quiet_shell_install(const std::string& hvdir);

// The text without its trailing spaces (a row of the screen as the user reads it).
std::string trimmed(std::string text);

}  // namespace e2e
