// kit_probe on the real terminal front end in a pseudo terminal: what the emulator shows,
// the key codes of real byte sequences (legacy and kitty), and the terminal given back on
// every way out.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "tests/e2e/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::PtyOptions;
using e2e::PtySession;

constexpr int SHIFT_ROW = 16, KEY_ROW = 19;

struct Probe {
    testing_support::TempDir dir;
    PtyOptions options;
    explicit Probe(bool kitty = false) {
        options.env = e2e::base_environment(dir.path());
        options.kitty = kitty;
    }
};

// The text of n cells from (row, col).
std::string cells(const PtySession& s, int row, int col, int n) {
    std::string t;
    for (int c = col; c < col + n; ++c) t += s.cell(row, c).text;
    return t;
}

std::string key_line(int n, const char* code) { return "Key #" + std::to_string(n) + ": " + code; }

// The probe has drawn its screen (and, with kitty, pushed the flags).
void wait_ready(PtySession& s) {
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for_text(24, "ESC ends")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(SHIFT_ROW, "Shift: 0000")) << s.dump();
}

// Ends the probe with ESC and checks the terminal is as it was.
void end_and_check(PtySession& s, int expected_code) {
    s.send("\x1b");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.exit_code(), expected_code);
    EXPECT_FALSE(s.screen().alt_screen());
    EXPECT_TRUE(s.screen().cursor_visible());
    EXPECT_EQ(s.screen().kitty_depth(), 0);
    EXPECT_TRUE(s.termios_sane());
}

TEST(KitProbe, DrawsGlyphsAndAttributes) {
    Probe p;
    PtySession s({KIT_PROBE}, p.options);
    wait_ready(s);
    EXPECT_TRUE(s.screen().alt_screen());
    EXPECT_FALSE(s.screen().cursor_visible());
    EXPECT_EQ(cells(s, 2, 0, 49), "  ┌─────────┐ ╔═════════╗ ╒═════════╕ ╓─────────╖");
    EXPECT_EQ(cells(s, 3, 2, 8), "│ ↑ ↓   ");
    EXPECT_EQ(cells(s, 4, 2, 9), "│ ▒▒▒▒▒  ");
    EXPECT_EQ(cells(s, 6, 0, 14), "  └─────────┘ ");

    struct Sample {
        int row;
        int fg, bg;
    };
    // VGA colours as ANSI: 0Fh bright white (15), 09h bright blue (8 + ANSI blue 4).
    const Sample samples[] = {{8, 7, 0}, {9, 15, 0}, {10, 12, 0}, {11, 0, 7}, {12, 7, 0}, {13, 0, 7}};
    for (const Sample& sm : samples) {
        const e2e::CellView c = s.cell(sm.row, 5);
        EXPECT_EQ(c.fg, sm.fg) << "row " << sm.row;
        EXPECT_EQ(c.bg, sm.bg) << "row " << sm.row;
    }
    // 87h and F0h blink: the text comes and goes; the reverse background stays.
    for (int row : {12, 13}) {
        EXPECT_TRUE(s.wait_until([&] { return s.cell(row, 4).ch == U' '; }, 2000)) << "row " << row;
        EXPECT_TRUE(s.wait_until([&] { return s.cell(row, 4).ch != U' '; }, 2000)) << "row " << row;
    }
    EXPECT_EQ(s.cell(13, 4).bg, 7);
    EXPECT_EQ(cells(s, 8, 4, 9), "07 normal");
    end_and_check(s, 0);
}

// A terminal that reports 24-bit colour gets the PC's own colours, whatever its theme makes
// of the sixteen; NO_COLOR still gives the monochrome display.
TEST(KitProbe, PcPaletteWhenColortermSaysTrueColour) {
    struct Sample {
        int row;
        int fg, bg;   // 0xRRGGBB
    };
    const Sample samples[] = {{8, 0xAAAAAA, 0x000000}, {9, 0xFFFFFF, 0x000000}, {10, 0x5555FF, 0x000000},
                              {11, 0x000000, 0xAAAAAA}, {13, 0x000000, 0xAAAAAA}};
    for (const char* colorterm : {"truecolor", "24bit"}) {
        SCOPED_TRACE(colorterm);
        Probe p;
        e2e::set_env(p.options.env, "COLORTERM", colorterm);
        PtySession s({KIT_PROBE}, p.options);
        wait_ready(s);
        for (const Sample& sm : samples) {
            const e2e::CellView c = s.cell(sm.row, 5);
            EXPECT_EQ(c.fg, 1000 + sm.fg) << "row " << sm.row;
            EXPECT_EQ(c.bg, 1000 + sm.bg) << "row " << sm.row;
        }
        end_and_check(s, 0);
    }
    Probe p;
    e2e::set_env(p.options.env, "COLORTERM", "truecolor");
    e2e::set_env(p.options.env, "NO_COLOR", "1");
    PtySession s({KIT_PROBE}, p.options);
    wait_ready(s);
    EXPECT_EQ(s.cell(8, 4).fg, -1);
    EXPECT_TRUE(s.cell(11, 4).reverse);
    end_and_check(s, 0);
}

TEST(KitProbe, MonochromeWhenNoColorIsSet) {
    Probe p;
    e2e::set_env(p.options.env, "NO_COLOR", "1");
    PtySession s({KIT_PROBE}, p.options);
    wait_ready(s);
    const e2e::CellView normal = s.cell(8, 4), bright = s.cell(9, 4), hotkey = s.cell(10, 4), reverse = s.cell(11, 4);
    EXPECT_EQ(normal.fg, -1);
    EXPECT_FALSE(normal.bold || normal.underline || normal.reverse);
    EXPECT_TRUE(bright.bold);
    EXPECT_TRUE(hotkey.bold && hotkey.underline);
    EXPECT_TRUE(reverse.reverse);
    EXPECT_EQ(reverse.bg, -1);
    end_and_check(s, 0);
}

struct KeyCase {
    const char* bytes;
    const char* code;
};

void check_keys(PtySession& s, const KeyCase* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        s.send(cases[i].bytes);
        EXPECT_TRUE(s.wait_for_text(KEY_ROW, key_line(int(i) + 1, cases[i].code), 3000))
            << "sequence #" << i + 1 << " should give " << cases[i].code << "\n" << s.dump();
    }
}

TEST(KitProbe, LegacyKeySequences) {
    const KeyCase cases[] = {
        {"a", "1E61"},        {"Z", "2C5A"},       {"7", "0837"},       {"\r", "1C0D"},
        {"\x7f", "0E08"},     {" ", "3920"},       {"\x03", "2E03"},    {"\x1b[A", "4800"},
        {"\x1b[D", "4B00"},   {"\x1bOP", "3B00"},  {"\x1b[21~", "4400"}, {"\x1b[5~", "4900"},
        {"\x1b[6~", "5100"},  {"\x1b[3~", "5300"}, {"\x1b[2~", "5200"}, {"\x1b[H", "4700"},
        {"\x1b[F", "4F00"},   {"\x1b" "a", "1E00"}, {"\x1b[1;5C", "7400"}, {"\x1b[1;2P", "5400"},
    };
    Probe p;
    PtySession s({KIT_PROBE}, p.options);
    wait_ready(s);
    check_keys(s, cases, std::size(cases));
    end_and_check(s, 0);
    // A legacy terminal never had the kitty flags pushed.
    EXPECT_EQ(s.screen().kitty_pushes(), 0);
    EXPECT_EQ(s.output().find("\x1b[>"), std::string::npos);
}

TEST(KitProbe, KittyKeysAndModifierEvents) {
    Probe p(true);
    PtySession s({KIT_PROBE}, p.options);
    wait_ready(s);
    ASSERT_TRUE(s.wait_until([&] { return s.screen().kitty_flags() == 11; })) << "flags " << s.screen().kitty_flags();
    const KeyCase cases[] = {
        {"\x1b[97u", "1E61"},           // a, reported as an escape code
        {"\x1b[97;2u", "1E41"},         // Shift-a
        {"\x1b[97;1:3u\x1b[13u", "1C0D"},   // a release gives no key; then Enter
        {"\x1b[1;1:1A", "4800"},        // Up, press
        {"\x1b[57399u", "5230"},        // keypad 0
        {"\x1b[49u", "0231"},           // main 1
        {"\x1b[99;5u", "2E03"},         // Ctrl-c
    };
    check_keys(s, cases, std::size(cases));

    // Modifier keys: press and release of each, tracked by the key, not the event's bits.
    struct HeldCase {
        const char* bytes;
        const char* word;
    };
    const HeldCase held[] = {
        {"\x1b[57441;2u", "0002"},      // left Shift down
        {"\x1b[57448;6u", "0006"},      // right Ctrl down
        {"\x1b[57447;6u", "0007"},      // right Shift down
        {"\x1b[57441;7:3u", "0005"},    // left Shift up
        {"\x1b[57443;7u", "000D"},      // left Alt down
        {"\x1b[57448;11:3u\x1b[57447;9:3u\x1b[57443;3:3u", "0000"},
    };
    for (const HeldCase& h : held) {
        s.send(h.bytes);
        EXPECT_TRUE(s.wait_for_text(SHIFT_ROW, std::string("Shift: ") + h.word, 3000)) << h.word << "\n" << s.dump();
    }
    s.send("\x1b[27u");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(s.screen().kitty_pushes(), 1);
    EXPECT_EQ(s.screen().kitty_depth(), 0);
    EXPECT_FALSE(s.screen().alt_screen());
    EXPECT_TRUE(s.termios_sane());
}

// Without kitty's modifier events the modifiers of a key are held for a moment.
TEST(KitProbe, LegacyModifiersAreHeldBriefly) {
    Probe p;
    PtySession s({KIT_PROBE}, p.options);
    wait_ready(s);
    s.send("\x1b[1;6C");   // Ctrl-Shift-Right
    EXPECT_TRUE(s.wait_for_text(SHIFT_ROW, "Shift: 0006", 3000)) << s.dump();
    EXPECT_TRUE(s.wait_for_text(SHIFT_ROW, "Shift: 0000", 3000)) << s.dump();
    end_and_check(s, 0);
}

TEST(KitProbe, WaitsOnATerminalTooSmallAndRedrawsWhenBigEnough) {
    Probe p;
    p.options.rows = 24;
    PtySession s({KIT_PROBE}, p.options);
    ASSERT_TRUE(s.wait_for_text(-1, "at least 80 x 25")) << s.dump();
    s.send("q");      // the program goes on meanwhile
    s.pump(100);
    EXPECT_EQ(s.output().find("Key #1"), std::string::npos);
    s.resize(25, 80);
    EXPECT_TRUE(s.wait_for_text(KEY_ROW, key_line(1, "1071"))) << s.dump();
    EXPECT_TRUE(s.wait_for_text(0, "Screen kit probe")) << s.dump();
    // Bigger than needed: drawn from the top-left corner; smaller again: the message.
    s.resize(30, 100);
    EXPECT_TRUE(s.wait_for_text(24, "ESC ends")) << s.dump();
    s.resize(25, 60);
    EXPECT_TRUE(s.wait_for_text(-1, "at least 80 x 25")) << s.dump();
    s.resize(25, 80);
    EXPECT_TRUE(s.wait_for_text(24, "ESC ends")) << s.dump();
    end_and_check(s, 0);
}

TEST(KitProbe, SuspendAndResume) {
    Probe p(true);
    PtySession s({KIT_PROBE}, p.options);
    wait_ready(s);
    ASSERT_TRUE(s.wait_until([&] { return s.screen().kitty_flags() == 11; }));
    s.send("\x1b[57441;2u");   // left Shift held while we stop: its release is never seen
    ASSERT_TRUE(s.wait_for_text(SHIFT_ROW, "Shift: 0002")) << s.dump();
    s.send("\x1a");   // Ctrl-Z
    ASSERT_TRUE(s.wait_until([&] { return !s.screen().alt_screen(); })) << s.dump();
    EXPECT_EQ(s.screen().kitty_depth(), 0);
    s.pump(50);
    EXPECT_TRUE(s.termios_sane());
    s.signal(SIGCONT);
    ASSERT_TRUE(s.wait_until([&] { return s.screen().alt_screen(); })) << s.dump();
    EXPECT_TRUE(s.wait_for_text(24, "ESC ends")) << s.dump();
    EXPECT_TRUE(s.wait_for_text(SHIFT_ROW, "Shift: 0000")) << s.dump();
    EXPECT_EQ(s.screen().kitty_flags(), 11);
    s.send("\x1b[98u");
    EXPECT_TRUE(s.wait_for_text(KEY_ROW, key_line(1, "3062"))) << s.dump();
    // SIGTSTP from outside stops it the same way.
    s.signal(SIGTSTP);
    ASSERT_TRUE(s.wait_until([&] { return !s.screen().alt_screen(); })) << s.dump();
    EXPECT_EQ(s.screen().kitty_depth(), 0);
    s.signal(SIGCONT);
    ASSERT_TRUE(s.wait_until([&] { return s.screen().alt_screen(); })) << s.dump();
    EXPECT_TRUE(s.wait_for_text(KEY_ROW, key_line(1, "3062"))) << s.dump();
    s.send("\x1b[27u");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(s.screen().kitty_depth(), 0);
    EXPECT_FALSE(s.screen().alt_screen());
}

// Every way out gives the terminal back: exit(), DOS terminate, abort() and signals.
TEST(KitProbe, EveryExitRestoresTheTerminal) {
    struct Way {
        const char* flag;       // kit_probe argument, or null
        int signal;             // sent instead of ESC when not 0
        int code;               // the exit code seen (128 + signal when killed)
    };
    const Way ways[] = {
        {"/X", 0, 3}, {"/Q", 0, 5}, {"/A", 0, 128 + SIGABRT},
        {nullptr, SIGTERM, 128 + SIGTERM}, {nullptr, SIGHUP, 128 + SIGHUP}, {nullptr, SIGINT, 128 + SIGINT},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.flag ? w.flag : strsignal(w.signal));
        Probe p(true);
        std::vector<std::string> argv = {KIT_PROBE};
        if (w.flag) argv.push_back(w.flag);
        PtySession s(argv, p.options);
        wait_ready(s);
        ASSERT_TRUE(s.wait_until([&] { return s.screen().kitty_flags() == 11; }));
        if (w.signal)
            s.signal(w.signal);
        else
            s.send("\x1b[27u");
        ASSERT_TRUE(s.wait_exit()) << s.dump();
        EXPECT_EQ(s.exit_code(), w.code);
        EXPECT_FALSE(s.screen().alt_screen());
        EXPECT_EQ(s.screen().kitty_depth(), 0);
        EXPECT_TRUE(s.screen().cursor_visible());
        EXPECT_TRUE(s.termios_sane());
    }
}

}  // namespace
