/*
 * Runs a program's entry function inside the test process and reads the resulting screen from
 * video memory. The constructor builds the machine's configuration from the temporary directory
 * and the options; run() then turns the ScriptEnd exception into a return value.
 */
#include "tests/support/headless_run.h"

#include "pc/host/front/resident_loop.h"
#include "pc/machine.h"

namespace testing_support {
namespace {

pc::MachineConfig config_for(const TempDir& dir, const RigOptions& o) {
    pc::MachineConfig c;
    c.state_dir = dir.path() + "/.state";
    c.rate_limit_polls = false;
    c.child_runner = &pc::host::pty_child_runner();
    // Replaces an entry of the same name, else appends. The comparison includes the '=', so PATH
    // does not match PATHEXT.
    auto set = [&](const std::string& entry) {
        std::string name = entry.substr(0, entry.find('='));
        for (std::string& e : c.environment)
            if (e.compare(0, name.size() + 1, name + "=") == 0) { e = entry; return; }
        c.environment.push_back(entry);
    };
    set("PATH=/usr/bin:/bin");
    set("HOME=" + dir.path());
    if (o.set_hvdir) set("HVDIR=" + dir.path());
    if (o.set_comspec) set("COMSPEC=/bin/sh");
    // Applied last, so these override the defaults above.
    for (const std::string& e : o.extra_env) set(e);
    return c;
}

}  // namespace

// The member order matters: dir and fe must exist before machine, which is built from both.
HeadlessRig::HeadlessRig(const RigOptions& options)
    : fe(options.start_local_us), machine(fe, config_for(dir, options)) {}

int HeadlessRig::run(int (*entry)(int, char**), const std::vector<std::string>& args) {
    try {
        return pc::run_program(entry, args);
    } catch (const pc::host::ScriptEnd&) {
        return -1;
    }
}

std::string HeadlessRig::text(int row, int col, int len) const {
    std::string out;
    // A cell is a character byte then an attribute byte, 160 bytes a row: row 2, column 10 is at
    // 340. Text stops at column 80 without wrapping.
    for (int i = 0; i < len && col + i < 80; ++i) out += char(machine.video[row * 160 + (col + i) * 2]);
    return out;
}

uint8_t HeadlessRig::attr(int row, int col) const { return machine.video[row * 160 + col * 2 + 1]; }
uint8_t HeadlessRig::ch(int row, int col) const { return machine.video[row * 160 + col * 2]; }

}  // namespace testing_support
