#include "pc/host/front/run_terminal.h"

#include <cstdio>
#include <string>
#include <vector>

#include "pc/host/os/host_os.h"
#include "pc/host/front/printer_host.h"
#include "pc/host/front/resident_loop.h"
#include "pc/host/front/terminal.h"
#include "pc/host/front/terminal_signals.h"
#include "pc/machine.h"

namespace pc::host {

int run_on_terminal(int (*entry)(int, char**), int argc, char** argv) {
    TerminalFrontEnd terminal;
    if (!terminal.ok()) {
        std::fprintf(stderr, "%s: this program needs a terminal\n", argc > 0 ? argv[0] : "program");
        return 1;
    }
    MachineConfig config;
    config.state_dir = state_dir();
    config.environment = environment();
    config.rate_limit_polls = true;
    config.child_runner = &pty_child_runner();
    HostPrinter printer;   // the terminal's run owns it; the machine prints through it
    config.printer_backend = &printer;
    int code;
    {
        Machine machine(terminal, config);
        code = run_program(entry, std::vector<std::string>(argv, argv + argc));
    }
    terminal.restore();
    if (int sig = terminal.end_signal())
        end_by_signal(sig);   // asked to end by a signal: the program has ended itself
    return code;
}

}  // namespace pc::host
