#include "pc/host/front/run_quiet.h"

#include <string>
#include <vector>

#include "pc/host/front/resident_loop.h"
#include "pc/host/os/host_os.h"
#include "pc/machine.h"

namespace pc::host {
namespace {

// A display nobody sees and a keyboard nobody types on: a command-line tool never waits for
// a key, and what it draws (nothing, usually) goes nowhere.
class NoScreen : public FrontEnd {
public:
    int64_t now_us() override { return local_now_us(); }
    bool poll_input(InputEvent&, int64_t) override { return false; }
    void sleep_us(int64_t) override {}
    void present(const Frame&) override {}
    void bell() override {}
};

}  // namespace

int run_without_screen(int (*entry)(int, char**), int argc, char** argv) {
    NoScreen no_screen;
    MachineConfig config;
    config.state_dir = state_dir();
    config.environment = environment();
    config.child_runner = &pty_child_runner();
    Machine machine(no_screen, config);
    return run_program(entry, std::vector<std::string>(argv, argv + argc));
}

}  // namespace pc::host
