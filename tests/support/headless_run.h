// A machine on the headless front end with a temporary installation directory: the usual
// set-up of an in-process test of a program.
//
//   HeadlessRig rig;                          // HVDIR = rig.dir.path(), COMSPEC = /bin/sh
//   rig.fe.keys("1").key(pc::KEY_ENTER).advance_ms(10000);
//   int code = rig.run(clock_main, {"CHRONTBP"});   // -1: still waiting when the script ended
//   EXPECT_EQ(rig.text(2, 10, 8), "00:00:10");
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/host/front/headless.h"
#include "pc/machine.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

struct RigOptions {
    int64_t start_local_us = pc::host::local_time_us(2026, 12, 22, 9, 0, 0);
    bool set_hvdir = true;       // HVDIR = the temporary directory
    bool set_comspec = true;     // COMSPEC = /bin/sh
    std::vector<std::string> extra_env;   // more "NAME=value" entries (replace same names)
};

class HeadlessRig {
public:
    explicit HeadlessRig(const RigOptions& options = {});
    TempDir dir;                 // the installation directory; the state directory is inside it
    pc::host::Headless fe;
    pc::Machine machine;

    // Runs the entry function with these arguments (args[0] the program name). Returns its
    // exit code, or -1 when the script ran out while the program was still waiting.
    int run(int (*entry)(int, char**), const std::vector<std::string>& args);

    // The screen as the program left it in video memory.
    std::string text(int row, int col, int len) const;
    std::string row(int r) const { return text(r, 0, 80); }
    uint8_t attr(int row, int col) const;
    uint8_t ch(int row, int col) const;
};

}  // namespace testing_support
