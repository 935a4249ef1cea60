// The command interpreter's program search and the shell quoting of built paths.
#include <gtest/gtest.h>

#include <string>

#include "pc/dos_exec.h"
#include "pc/host/front/headless.h"
#include "pc/host/front/resident_loop.h"
#include "pc/host/os/host_os.h"
#include "pc/machine.h"
#include "tests/pc_exec/test_display.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(ShellQuote, Table) {
    struct { const char* in; const char* out; } cases[] = {
        {"abc", "'abc'"},
        {"", "''"},
        {"it's", "'it'\\''s'"},
        {"a b;$(x)`y`\"z\\", "'a b;$(x)`y`\"z\\'"},
        {"''", "''\\'''\\'''"},
    };
    for (auto& c : cases) EXPECT_EQ(pc::shell_quote(c.in), c.out) << c.in;
}

struct SearchRig {
    SearchRig() : fe(pc::host::local_time_us(2026, 1, 1)), m(fe, config()) {
        old_cwd = pc::host::current_dir();
        pc::host::change_dir(dir.path());
        make("PROG", true);
        make("tool.exe", true);
        make("batch.bat", false);
        make("data.txt", false);
        make("run.com", false);   // not executable: no program
        pc::host::make_dirs(dir.path() + "/sub");
        make("sub/X.COM", true);
        make("it's", true);
        make("'quoted", true);
    }
    ~SearchRig() { pc::host::change_dir(old_cwd); }
    pc::MachineConfig config() {
        pc::MachineConfig c;
        c.state_dir = dir.path() + "/.state";
        c.environment = {"COMSPEC=/bin/sh", "PATH=/usr/bin:/bin"};
        c.child_runner = &pc::host::pty_child_runner();
        return c;
    }
    void make(const std::string& name, bool executable) {
        dir.write(name, "#!/bin/sh\necho ran " + pc::shell_quote(name) + "\n");
        if (executable) {
            int code = -1;
            // chmod through the interpreter keeps this test free of host headers
            ASSERT_EQ(pc::dos_exec_command(("chmod +x " + pc::shell_quote(dir.file(name))).c_str(), &code), 0);
            ASSERT_EQ(code, 0);
        }
    }
    std::string q(const std::string& name) const { return pc::shell_quote(dir.file(name)); }
    testing_support::TempDir dir;
    pc::host::Headless fe;
    pc::Machine m;
    std::string old_cwd;
};

TEST(ProgramSearch, Table) {
    SearchRig rig;
    std::string dos_dir = "C:" + rig.dir.path();
    for (char& c : dos_dir) if (c == '/') c = '\\';
    struct { std::string in, out; } cases[] = {
        {"PROG -a b", rig.q("PROG") + " -a b"},
        {"prog", rig.q("PROG")},                       // letter case does not matter
        {"  PROG  x", "  " + rig.q("PROG") + "  x"},   // the rest stays as typed
        {"TOOL /x", rig.q("tool.exe") + " /x"},        // .EXE tried
        {"tool.exe", rig.q("tool.exe")},
        {"batch one", "'/bin/sh' " + rig.q("batch.bat") + " one"},   // read by the interpreter
        {"sub\\x", rig.q("sub/X.COM")},                // a DOS path, .COM tried
        {dos_dir + "\\PROG", rig.q("PROG")},           // with drive and backslashes
        {rig.dir.file("PROG") + " z", rig.q("PROG") + " z"},   // a host path
        {"it's", rig.q("it's")},
        {"data.txt", "data.txt"},                      // not a program file
        {"run", "run"},                                // not executable
        {"ls -l", "ls -l"},                            // for the shell, untouched
        {"sub", "sub"},                                // a directory
        {"nothing.exe arg", "nothing.exe arg"},
        {"", ""},
        {"'PROG' x", "'PROG' x"},
        {"'quoted", "'quoted"},                        // even when such a file exists                      // already quoted: the shell's
        {"\"PROG\"", "\"PROG\""},
    };
    for (auto& c : cases) EXPECT_EQ(pc::dos_program_search(c.in.c_str()), c.out) << c.in;
}

// A path the program built stays one word for the shell, found or not.
TEST(ProgramSearch, BuiltPaths) {
    SearchRig rig;
    std::string dos_dir = "C:" + rig.dir.path();
    for (char& c : dos_dir) if (c == '/') c = '\\';
    EXPECT_EQ(pc::dos_quoted_program((dos_dir + "\\tool").c_str()), rig.q("tool.exe"));
    EXPECT_EQ(pc::dos_quoted_program((rig.dir.path() + "/prog").c_str()), rig.q("PROG"));
    EXPECT_EQ(pc::dos_quoted_program((rig.dir.path() + "/a b; rm x\\CTLOGP").c_str()),
              pc::shell_quote(rig.dir.path() + "/a b; rm x/CTLOGP"));
}

// What the search builds runs as the file it names, whatever characters the path holds.
TEST(ProgramSearch, RunsThroughTheShell) {
    SearchRig rig;
    pc_exec_test::TestDisplay display(25, 80);
    pc::host::Headless fe(pc::host::HeadlessClock::REAL, &display);
    pc::MachineConfig c = rig.config();
    pc::Machine m(fe, c);
    pc::host::change_dir(rig.dir.path());
    int code = -1;
    ASSERT_EQ(pc::dos_exec_command("it's > out.txt", &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(rig.dir.read("out.txt"), "ran it's\n");
    ASSERT_EQ(pc::dos_exec_command("batch", &code), 0);
    std::string row;
    for (int col = 0; col < 13; ++col) row += char(m.video[col * 2]);
    EXPECT_EQ(row, "ran batch.bat");
    // A built path that is no program file runs nothing else either.
    std::string built = pc::dos_quoted_program((rig.dir.path() + "/x; touch pwned #\\CTLOGP").c_str());
    ASSERT_EQ(pc::dos_exec_command(built.c_str(), &code), 0);
    EXPECT_EQ(code, 127);
    EXPECT_FALSE(rig.dir.exists("pwned"));
}

}  // namespace
