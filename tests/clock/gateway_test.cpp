// The OS Gateway and Data Base on the headless machine: commands run for real through a
// command interpreter that notes how it was started, in a pty whose screen video memory
// then holds.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "pc/dos_exec.h"
#include "tests/clock/clock_rig.h"

namespace clock_test {
namespace {

using testing_support::RigOptions;

// COMSPEC: a shell that writes each of its arguments on a line of comspec.log first.
struct GatewayRig {
    // Declared before c, because members are built in this order and c's options write the
    // interpreter into this directory.
    testing_support::TempDir tools;
    ClockRig c;

    static RigOptions options(const testing_support::TempDir& tools, std::vector<std::string> env) {
        // printf repeats its format for each argument, so a command started with -c logs two
        // lines, [-c] and the command in brackets; exec then hands the same arguments to the real
        // shell.
        tools.write("comspec", "#!/bin/sh\nprintf '[%s]\\n' \"$@\" >> '" + tools.file("comspec.log") +
                                   "'\nexec /bin/sh \"$@\"\n");
        EXPECT_EQ(std::system(("chmod +x '" + tools.file("comspec") + "'").c_str()), 0);
        RigOptions o;
        o.extra_env = std::move(env);
        o.extra_env.push_back("COMSPEC=" + tools.file("comspec"));
        return o;
    }
    explicit GatewayRig(std::vector<std::string> env = {}) : c(options(tools, std::move(env))) {}
    // No log file means the interpreter was not started, which reads as an empty string.
    std::string log() const { return tools.exists("comspec.log") ? tools.read("comspec.log") : ""; }
};

TEST(Gateway, CommandsRunOneAfterAnotherUntilEsc) {
    GatewayRig g;
    ClockRig& c = g.c;
    work_file_image w = default_work();
    std::memcpy(w.alarm.alarm_time, "07:30:00", 9);
    c.write_work(w);
    pc::Machine& m = c.rig.machine;
    std::string blank_rows, prompt, after_rows[2], second_prompt, title, hint, date;
    uint8_t field_attr = 0, cursor_row = 0, cursor_col = 0;
    int32_t ticks_while_running = 0, ticks_after = 0;
    // The callbacks only collect what the screen shows at their place in the key script; the
    // checks wait until run() has returned.
    c.fe().key(k('o')).call([&] {
        for (int r = 0; r < 23; ++r) blank_rows += c.row(r);
        prompt = c.text(23, 2, 29);
        field_attr = c.rig.attr(23, 34);
        cursor_row = m.cursor_row[0];
        cursor_col = m.cursor_col[0];
    });
    c.fe().keys("echo one; echo two").key(pc::KEY_ENTER).call([&] {
        after_rows[0] = c.text(0, 0, 4);
        after_rows[1] = c.text(1, 0, 4);
        second_prompt = c.text(23, 2, 29);
        ticks_while_running = clk.alarm_ticks;
    });
    c.fe().key(pc::KEY_ESC).advance_ms(1000).call([&] {
        title = c.text(0, 30, 18);
        hint = c.text(23, 2, 20);
        date = c.text(1, 35, 8);
        ticks_after = clk.alarm_ticks;
    });
    // The script has no q, so the keys run out with the program still going, which run() reports
    // as -1.
    EXPECT_EQ(c.run(), -1);
    // Rows 0 to 22 are empty at the first prompt, 23 times 80 blanks; row 23 holds the prompt.
    EXPECT_EQ(blank_rows, std::string(23 * 80, ' '));
    EXPECT_EQ(prompt, "Enter command (ESC for none):");
    EXPECT_EQ(field_attr, 0x70);
    EXPECT_EQ(cursor_row, 23);
    EXPECT_EQ(cursor_col, 34);
    // The semicolon stays inside one argument: the whole entry goes to the interpreter after -c,
    // and the shell splits it.
    EXPECT_EQ(g.log(), "[-c]\n[echo one; echo two]\n");
    EXPECT_EQ(after_rows[0], "one ");
    EXPECT_EQ(after_rows[1], "two ");
    EXPECT_EQ(second_prompt, "Enter command (ESC for none):") << "the prompt over the command's screen";
    // 491574 ticks over the 27,000 seconds from midnight to 07:30:00 is about 18.2 a second, the
    // rate of the PC timer.
    EXPECT_EQ(ticks_while_running, 491574) << "the alarm is armed while commands run";
    EXPECT_EQ(title, "CHRONOTAB PERSONAL");
    EXPECT_EQ(hint, "Select FUNCTION with");
    EXPECT_EQ(date, "12/22/26") << "the date is drawn again over the command's screen";
    EXPECT_EQ(ticks_after, ALARM_DISARMED);
}

TEST(Gateway, EnterOnAnEmptyFieldRunsNothing) {
    GatewayRig g;
    ClockRig& c = g.c;
    std::string hint;
    c.fe().key(k('o')).key(pc::KEY_ENTER).call([&] { hint = c.text(23, 2, 20); });
    EXPECT_EQ(c.run(), -1);
    EXPECT_EQ(hint, "Select FUNCTION with");
    EXPECT_EQ(g.log(), "");
}

// HVDIR names are the user's, not commands: quotes, blanks and semicolons stay in the path.
TEST(Gateway, DataBaseRunsTheLogManagerFromTheInstallationDirectoryQuoted) {
    struct Case {
        const char* sub;
        const char* manager;   // its file name there, or null
    };
    const Case cases[] = {
        {"it's a dir;cd;touch pwned", "CTLOGP"},
        {"ext $(touch pwned)", "ctlogp.exe"},   // found as the interpreter finds programs
        {"gone;cd;touch pwned", nullptr},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.sub);
        testing_support::TempDir base;
        std::string hvdir = base.file(t.sub);
        std::filesystem::create_directory(hvdir);
        // Without an installed manager the expected command still names CTLOGP: the interpreter is
        // started, cannot run it, and the main screen must return all the same.
        std::string manager = hvdir + "/" + (t.manager ? t.manager : "CTLOGP");
        if (t.manager) {
            // The script leaves its mark beside itself, under $0 with .ran added, so the mark
            // proves which path ran, and its count of 0 that no part of the name arrived as an
            // argument.
            base.write(std::string(t.sub) + "/" + t.manager,
                       "#!/bin/sh\necho \"manager ran with $# arguments\" > \"$0.ran\"\n");
            std::filesystem::permissions(manager, std::filesystem::perms::owner_all);
        }
        GatewayRig g({"HVDIR=" + hvdir});
        ClockRig& c = g.c;
        std::string title, hint;
        c.fe().key(k('d')).call([&] {
            title = c.text(0, 30, 18);
            hint = c.text(23, 2, 20);
        });
        EXPECT_EQ(c.run(), -1);
        EXPECT_EQ(g.log(), "[-c]\n[" + pc::shell_quote(manager) + "]\n");
        if (t.manager) {
            EXPECT_EQ(base.read(std::string(t.sub) + "/" + t.manager + ".ran"), "manager ran with 0 arguments\n");
        }
        // A bare cd goes to HOME, so files made by a name run as commands are looked for here;
        // rfind from position 0 gives 0 for a name that begins with pwned, whatever follows.
        for (const auto& e : std::filesystem::directory_iterator(c.rig.dir.path()))   // HOME
            EXPECT_NE(e.path().filename().string().rfind("pwned", 0), 0u) << e.path();
        EXPECT_EQ(title, "CHRONOTAB PERSONAL") << "the main screen again";
        EXPECT_EQ(hint, "Select FUNCTION with");
    }
}

}  // namespace
}  // namespace clock_test
