/*
 * Builds the environment and options that let a program run inside a test's own directory, with
 * the shell variant layered on the plain environment.
 */
#include "tests/e2e/support/install_dir.h"

#include <filesystem>
#include <fstream>

namespace e2e {

std::vector<std::string> install_environment(const std::string& hvdir) {
    std::vector<std::string> env = base_environment(hvdir + "/.state");
    set_env(env, "HVDIR", hvdir);
    return env;
}

PtyOptions quiet_shell_install(const std::string& hvdir) {
    const std::string shell = hvdir + "/shell";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is made executable and run.
    std::ofstream(shell, std::ios::binary) << "#!/bin/sh\nexec /bin/bash --norc --noprofile \"$@\"\n";
    std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
    PtyOptions options;
    options.cwd = hvdir;
    options.env = install_environment(hvdir);
    set_env(options.env, "HOME", hvdir);
    set_env(options.env, "COMSPEC", shell);
    set_env(options.env, "PS1", "$ ");
    return options;
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace e2e
