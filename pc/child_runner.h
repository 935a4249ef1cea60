// Running a child program with its screen in front of the machine's: the DOS side
// (pc/dos_exec.h: EXEC through COMSPEC, keep resident) asks for it here, and whoever makes
// the machine gives it one (MachineConfig::child_runner), as the host gives the printer its
// backend. The front ends' runner (pc/host/front/resident_loop.h) starts the child in a
// pseudo terminal and shows its screen while the machine is pumped.
#pragma once
#include <string>
#include <vector>

namespace pc {

class ChildRunner {
public:
    virtual ~ChildRunner() = default;
    // Runs argv (argv[0] a path, or a name looked up in PATH of env) with the environment
    // env ("NAME=value") and waits for its end, the machine pumped meanwhile. Returns 0 with
    // *exit_code set (when not null), or the errno value of what kept it from starting.
    virtual int run_command(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                            int* exit_code) = 0;
    // The resident session: the interactive command interpreter argv runs beside the
    // program's hooks until the user leaves it. Returns with the display given back to the
    // machine (video memory holds the interpreter's last screen); a failed start throws
    // ProgramExit{1}. notice: a first line on the interpreter's screen (none when empty).
    virtual void run_resident_shell(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                    const std::string& notice) = 0;
};

}  // namespace pc
