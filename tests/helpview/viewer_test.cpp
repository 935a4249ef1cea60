// The help viewer on the screen: command line, menu prompt, pause question and paging.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/helpview/viewer_rig.h"

namespace {

using namespace helpview_tests;

// Exactly 80 characters: 79 of text and one blank for the last column. Compare it with the raw row
// from the rig, not with row() or a kept screen, because those drop trailing blanks.
const char BANNER[] = "  KWIDO  MS-DOS/PC-DOS Extended Version  4.02 Linux/1, (C) Halvern Systems 1989 ";

// Text up to the first line end. On a kept screen that is row 0 without its trailing blanks.
std::string first_row(const std::string& screen) { return screen.substr(0, screen.find('\n')); }

// The tests for a missing, unusable or malformed file all look for this one message, so a change
// of its wording in the viewer is followed here alone.
std::string refusal(const std::string& name) { return name + " not found or contains format error"; }

// Five sections of a few lines each; section k's lines read "Sk line j".
std::string five_sections(const std::vector<std::string>& header = {}) {
    // help_file writes the count line as sections + 1, so these files carry 6 and the last valid
    // choice is 5. Each section is short enough to fit one screen, so no [MORE] gets in the way of
    // the scripted keys.
    std::vector<std::vector<std::string>> sections;
    for (int k = 1; k <= 5; ++k) sections.push_back(numbered("S" + std::to_string(k) + " line ", 3));
    return help_file(sections, header);
}

// The keys are queued before the run and used up by it, so the rows checked here are the screen as
// the program left it. The typed q stands on the prompt line as a capital Q.
TEST(Viewer, StartsWithTheBannerTheDefaultFileNoticeAndTheMenu) {
    ViewerRig v;
    v.write("MAINHELP.HLP", five_sections());
    v.keys("q");
    EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
    EXPECT_EQ(v.rig.row(0), BANNER);
    // 0x70 is reverse video and 0x07 normal text. The whole row is tested, blanks included, so the
    // bar has to reach both edges. ASSERT stops at the first wrong column instead of reporting up
    // to 80 of them.
    for (int c = 0; c < 80; ++c) ASSERT_EQ(v.rig.attr(0, c), 0x70) << c;
    EXPECT_EQ(v.row(1), "");
    EXPECT_EQ(v.row(2), "Default text file (MAINHELP.HLP) in use");
    EXPECT_EQ(v.row(3), "(Invoke program with \"KWIDO ?\" for other options)");
    EXPECT_EQ(v.row(4), "Text file date: 03/15/89");
    EXPECT_EQ(v.row(5), "");
    EXPECT_EQ(v.row(6), "   1  Topic 1");
    EXPECT_EQ(v.row(10), "   5  Topic 5");
    EXPECT_EQ(v.row(11), "");
    EXPECT_EQ(v.row(12), "ENTER A MENU OPTION: Q");
    EXPECT_EQ(v.rig.attr(12, 0), 0x07);
}

// None of the files in the table exists, so the refusal shows which name the viewer built. Leading
// blanks go, letters become capitals, the name is cut to eight characters and whatever extension
// was typed gives way to .HLP. A drive is kept and not counted in the eight: b:verylongname
// becomes B:VERYLONG.HLP.
TEST(Viewer, CommandLineNamesTheFile) {
    struct Case {
        std::vector<std::string> args;
        std::string file;
    } cases[] = {
        {{"b:manual.txt"}, "B:MANUAL.HLP"},
        {{"verylongname"}, "VERYLONG.HLP"},
        {{"b:verylongname"}, "B:VERYLONG.HLP"},
        {{"  other"}, "OTHER.HLP"},
        {{"other.doc"}, "OTHER.HLP"},
    };
    for (const Case& c : cases) {
        ViewerRig v;
        std::vector<std::string> args = {"KWIDO"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(v.run(kwido_main, args), 0) << c.file;
        EXPECT_EQ(v.row_of(refusal(c.file)), 3) << v.screen();
        EXPECT_EQ(v.row(4), "Type \"KWIDO ?\" for kwido help, or notify system operator of problem...");
        EXPECT_EQ(v.fe.bells.size(), 1u) << "the refusal rings the bell";
    }
    // The date stands on row 2 here and on row 4 in the default-file test, because the two notice
    // lines are left out when a file is named.
    ViewerRig v;   // a name that is there, in any letter case
    v.write("manual.hlp", five_sections());
    v.keys("Q");
    EXPECT_EQ(v.run(kwido_main, {"KWIDO", "Manual"}), 0);
    EXPECT_EQ(v.row(2), "Text file date: 03/15/89");
}

// A FIFO or a link to a device under the help file's name is refused as a file that is not
// there, at once (a FIFO held the open until someone wrote to it; /dev/zero never ended).
TEST(Viewer, OnlyARegularFileIsAHelpFile) {
    // Each pass has its own rig and so its own empty directory, which lets both passes use the
    // same file name.
    for (bool fifo : {true, false}) {
        ViewerRig v;
        if (fifo) {
            ASSERT_EQ(::mkfifo(v.rig.dir.file("MANUAL.HLP").c_str(), 0600), 0);
        } else {
            std::filesystem::create_symlink("/dev/zero", v.rig.dir.file("MANUAL.HLP"));
        }
        // A viewer that opened the FIFO, or read the device to its end, would hang this call
        // instead of failing a check.
        EXPECT_EQ(v.run(kwido_main, {"KWIDO", "manual"}), 0);
        EXPECT_EQ(v.row_of(refusal("MANUAL.HLP")), 3) << v.screen();
    }
}

// MANUAL.HLP is there in each pass, so the usage text comes from the form of the argument and not
// from a missing file. The absent date line shows that the viewer did not go on to present the
// file.
TEST(Viewer, QuestionMarksDirectoriesAndWildcardsGiveTheUsageText) {
    const char* tails[] = {"?", "manual?", "help\\manual", "help/manual", "../manual", "*.hlp", "/tmp/x"};
    for (const char* tail : tails) {
        ViewerRig v;
        v.write("MANUAL.HLP", five_sections());
        EXPECT_EQ(v.run(kwido_main, {"KWIDO", tail}), 0) << tail;
        EXPECT_EQ(v.row(2), "") << tail;
        EXPECT_EQ(v.row(3), "KWIDO.COM displays special menu-driven text files whose names end with \".HLP\".") << tail;
        EXPECT_EQ(v.row(7), "Optional drive (but not PC/MS-DOS subdirectory or CP/M user area)");
        EXPECT_EQ(v.row(11), "    KWIDO");
        EXPECT_FALSE(v.shows("Text file date")) << tail;
    }
    // "?" is the only key scripted, so the usage text has to end the program by itself, with code
    // 0 and no Q after it.
    ViewerRig v;   // "?" at the menu of a general build
    v.write("MAINHELP.HLP", five_sections());
    v.keys("?");
    EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
    EXPECT_TRUE(v.shows("    KWIDO B:FILENAME"));
}

TEST(Viewer, DedicatedBuildIgnoresItsCommandLine) {
    {
        ViewerRig v;
        v.write("CTHELP.HLP", five_sections());
        // OTHER.HLP really exists, so a build that obeyed its argument would open it and fail the
        // row checks below.
        v.write("OTHER.HLP", help_file({{"other text"}}));
        v.keys("?").snap().keys("q");
        EXPECT_EQ(v.run(cthelp_main, {"CTHELP", "other"}), 0);
        EXPECT_EQ(v.row(2), "Dedicated Version for File: CTHELP.HLP");
        EXPECT_EQ(v.row(3), "Text file date: 03/15/89");
        ASSERT_EQ(v.snaps.size(), 1u);
        EXPECT_NE(v.snaps[0].find("Enter Valid Choice (\"Q\" to quit)"), std::string::npos)
            << "? is no choice in a dedicated build\n" << v.snaps[0];
    }
    // No help file is written this time. Even with "?" as the argument the dedicated build looks
    // for its own file and refuses it, with its own advice in place of the general usage text. The
    // notice on row 2 moves the refusal to row 4, one row lower than in the general build.
    ViewerRig v;
    EXPECT_EQ(v.run(cthelp_main, {"CTHELP", "?"}), 0);
    EXPECT_EQ(v.row(2), "Dedicated Version for File: CTHELP.HLP");
    EXPECT_EQ(v.row(3), "");
    EXPECT_EQ(v.row(4), refusal("CTHELP.HLP"));
    EXPECT_EQ(v.row(5), "This is a dedicated version of KWIDO");
    EXPECT_EQ(v.row(6), "Place CTHELP and CTHELP.HLP in the same directory,");
    EXPECT_EQ(v.row(7), "then from that directory type: CTHELP");
}

TEST(Viewer, SingleKeyChoicesUpToNineSections) {
    ViewerRig v;
    // Each snap is taken at the wait that follows the key before it. Snaps 0 to 3 belong to 6, 0,
    // ENTER and x, all refused, and snap 4 to section 5.
    v.write("MAINHELP.HLP", five_sections());   // N = 6... see below
    // N = 6 here; the edge of the range is N - 1 = 5, and N itself is refused.
    v.keys("6").snap().keys("0").snap().key(pc::KEY_ENTER).snap().keys("x").snap();
    // N answers the pause question, the blank answers [ANY KEY], and only then does q reach the
    // menu. A missing key would shift the later ones to the wrong question.
    v.keys("5").keys("N").snap().keys(" ").keys("q");
    EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
    ASSERT_EQ(v.snaps.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(v.snaps[i].find("Enter Valid Choice (\"Q\" to quit)"), std::string::npos) << v.snaps[i];
        EXPECT_EQ(v.snaps[i].find("S5 line"), std::string::npos);
    }
    EXPECT_NE(v.snaps[4].find("S5 line 3"), std::string::npos) << v.snaps[4];
    EXPECT_EQ(v.fe.bells.size(), 4u) << "each invalid choice rings the bell";
}

// Two wrong choices in a row, because the second message must land on the same rows as the first
// instead of moving down the screen.
TEST(Viewer, InvalidChoiceMessageReplacesThePromptLines) {
    ViewerRig v;
    v.write("MAINHELP.HLP", five_sections());
    v.keys("9").snap().keys("7").snap().keys("q");
    v.run(kwido_main, {"KWIDO"});
    ASSERT_EQ(v.snaps.size(), 2u);
    for (const std::string& s : v.snaps) {
        // rows: menu 6-10; the message takes the blank row under the menu, the prompt
        // the row under it, and what stood below is wiped
        std::vector<std::string> rows;
        // screen() ends each of its 25 rows with a line end, so find succeeds on each pass and the
        // rows can be cut out by number.
        size_t start = 0;
        for (int r = 0; r < 25; ++r) {
            size_t end = s.find('\n', start);
            rows.push_back(s.substr(start, end - start));
            start = end + 1;
        }
        EXPECT_EQ(rows[10], "   5  Topic 5") << s;
        EXPECT_EQ(rows[11], "Enter Valid Choice (\"Q\" to quit)");
        // The prompt has no digit after it: the echo of the refused key was wiped along with the
        // old prompt.
        EXPECT_EQ(rows[12], "ENTER A MENU OPTION:");
        EXPECT_EQ(rows[13], "");
    }
}

// The count line is one more than the number of sections. With 5 in the file, key 5 is refused and
// key 4 opens the last section.
TEST(Viewer, FiveAsTheCountLineMakesFourTheLastSection) {
    ViewerRig v;
    v.write("FOUR.HLP", help_file({{"one"}, {"two"}, {"three"}, {"four is the last"}}));
    v.keys("5").snap().keys("4").keys("N").snap().keys(" ").keys("Q");
    EXPECT_EQ(v.run(kwido_main, {"KWIDO", "four"}), 0);
    ASSERT_EQ(v.snaps.size(), 2u);
    EXPECT_NE(v.snaps[0].find("Enter Valid Choice"), std::string::npos);
    EXPECT_NE(v.snaps[1].find("four is the last"), std::string::npos) << v.snaps[1];
}

TEST(Viewer, NineSectionsStillTakeOneKey) {
    std::vector<std::vector<std::string>> sections;
    for (int k = 1; k <= 9; ++k) sections.push_back({"Section " + std::to_string(k) + " text"});
    ViewerRig v;
    v.write("MAINHELP.HLP", help_file(sections));   // N = 10
    // The first snap comes right after the 9. If the viewer were waiting for ENTER here, the pause
    // question would not be on the screen yet.
    v.keys("9").snap().keys("n").snap().keys(" ").keys("q");
    EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
    ASSERT_EQ(v.snaps.size(), 2u);
    // The pause question follows the one key, without ENTER.
    EXPECT_NE(v.snaps[0].find("\nPause between screens (Y/N)?\n"), std::string::npos) << v.snaps[0];
    EXPECT_NE(v.snaps[1].find("Section 9 text\n\n[ANY KEY]"), std::string::npos) << v.snaps[1];
}

// From ten sections on, the choice is a whole line ended by ENTER, so the closing q needs an ENTER
// too. The number is found wherever it stands in the line: " 12", "X12Y" and "12 words" all open
// section 12.
TEST(Viewer, MoreThanNineSectionsAreChosenByATypedLine) {
    std::vector<std::vector<std::string>> sections;
    for (int k = 1; k <= 12; ++k) sections.push_back({"Section " + std::to_string(k) + " text"});
    const char* twelve[] = {"12", " 12", "X12Y", "12 words"};
    for (const char* typed : twelve) {
        ViewerRig v;
        v.write("MAINHELP.HLP", help_file(sections));   // N = 13
        // The first snap is taken before ENTER, so it holds the line exactly as typed, still
        // waiting to be read.
        v.keys(typed).snap().key(pc::KEY_ENTER).keys("N").snap().keys(" ").keys("q").key(pc::KEY_ENTER);
        EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0) << typed;
        ASSERT_EQ(v.snaps.size(), 2u);
        // The read writes its own ": " after the prompt's.
        std::string prompt = std::string("ENTER A MENU OPTION: : ") + typed;
        EXPECT_NE(v.snaps[0].find(prompt + "\n"), std::string::npos) << v.snaps[0];
        EXPECT_NE(v.snaps[1].find("Section 12 text"), std::string::npos) << typed << "\n" << v.snaps[1];
        // Guards against a reader that stops after the first digit: 12 taken as 1 would show
        // "Section 1 text", which is not part of "Section 12 text".
        EXPECT_EQ(v.snaps[1].find("Section 1 text"), std::string::npos) << typed;
    }
    ViewerRig v;   // "3a": A is tested before the digits
    v.write("MAINHELP.HLP", help_file(sections));
    v.keys("3a").key(pc::KEY_ENTER).keys("N").snap().keys(" ").keys("q").key(pc::KEY_ENTER);
    v.run(kwido_main, {"KWIDO"});
    ASSERT_EQ(v.snaps.size(), 1u);
    // Two sections with a blank line between them can only come from the choice of all sections.
    // Had the 3 won, section 3 alone would be shown.
    EXPECT_NE(v.snaps[0].find("Section 1 text\n\nSection 2 text"), std::string::npos) << v.snaps[0];
    // Line editing: Backspace takes a character back.
    ViewerRig e;
    e.write("MAINHELP.HLP", help_file(sections));
    // 19 loses its 9 and gains a 1, giving 11. Without the Backspace the line would read 191,
    // beyond the last section, 12.
    e.keys("19").key(pc::KEY_BACKSPACE).keys("1").key(pc::KEY_ENTER).keys("N").snap().keys(" ").keys("q").key(pc::KEY_ENTER);
    e.run(kwido_main, {"KWIDO"});
    ASSERT_EQ(e.snaps.size(), 1u);
    EXPECT_NE(e.snaps[0].find("Section 11 text"), std::string::npos) << e.snaps[0];
}

TEST(Viewer, CountLineOneOffersNoSection) {
    ViewerRig v;
    // Written line by line because help_file adds one menu line per section and could not give a
    // menu with text but no section. A count of 1 leaves 0 as the last section, so even 1 is
    // refused, yet the file itself is accepted.
    v.write("MAINHELP.HLP", help_text({"03/15/89", "1", "~", "Nothing to choose", "~"}));
    v.keys("1").snap().keys("q");
    EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
    ASSERT_EQ(v.snaps.size(), 1u);
    EXPECT_NE(v.snaps[0].find("Enter Valid Choice"), std::string::npos);
}

TEST(Viewer, PrinterChoicesNeedPrintok) {
    {
        ViewerRig v;
        v.write("MAINHELP.HLP", five_sections({"PRINTOK"}));
        // The first snap precedes any key and shows the starting state. After that P and S each
        // switch the output, and the prompt offers the opposite one. The word "now" appears only
        // after a switch.
        v.snap().keys("P").snap().keys("S").snap().keys("q");
        EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
        ASSERT_EQ(v.snaps.size(), 3u);
        EXPECT_NE(v.snaps[0].find("\n(Output directed to SCREEN)\nENTER A MENU OPTION (or P for PRINTER):\n"), std::string::npos) << v.snaps[0];
        EXPECT_NE(v.snaps[1].find("(Output now directed to PRINTER)\nENTER A MENU OPTION (or S for SCREEN):\n"), std::string::npos) << v.snaps[1];
        EXPECT_NE(v.snaps[2].find("(Output now directed to SCREEN)\nENTER A MENU OPTION (or P for PRINTER):\n"), std::string::npos) << v.snaps[2];
    }
    {
        ViewerRig v;   // lower-case printok allows nothing
        v.write("MAINHELP.HLP", five_sections({"printok"}));
        v.keys("P").snap().keys("q");
        v.run(kwido_main, {"KWIDO"});
        ASSERT_EQ(v.snaps.size(), 1u);
        EXPECT_NE(v.snaps[0].find("Enter Valid Choice"), std::string::npos);
        EXPECT_EQ(v.snaps[0].find("Output"), std::string::npos);
        EXPECT_EQ(v.snaps[0].find("PRINTER"), std::string::npos);
    }
    // A typed choice "PS" goes to the printer: P is tested first.
    std::vector<std::vector<std::string>> sections;
    // Ten sections make the choice a typed line, which is the only way to give P and S together.
    for (int k = 1; k <= 10; ++k) sections.push_back({"text " + std::to_string(k)});
    ViewerRig v;
    v.write("MAINHELP.HLP", help_file(sections, {"PRINTOK"}));
    v.keys("ps").key(pc::KEY_ENTER).snap().keys("q").key(pc::KEY_ENTER);
    v.run(kwido_main, {"KWIDO"});
    ASSERT_EQ(v.snaps.size(), 1u);
    EXPECT_NE(v.snaps[0].find("(Output now directed to PRINTER)"), std::string::npos) << v.snaps[0];
}

// The answer is remembered from one single section to the next: 1 asks, 2 does not. Choosing all
// sections asks again and drops the remembered answer, so 3 asks once more although n was given
// just before.
TEST(Viewer, PauseQuestionIsAskedOnceForSingleSectionsOnTheScreen) {
    ViewerRig v;
    v.write("MAINHELP.HLP", five_sections());
    const std::string question = "Pause between screens (Y/N)?";
    v.keys("1").snap().keys("x").snap().keys("n").snap().keys(" ");   // asked; x rings; NO
    v.keys("2").snap().keys(" ");                                    // not asked
    v.keys("a").snap().keys("n").keys(" ");                         // all sections: asked
    v.keys("3").snap().keys("n").keys(" ").keys("q");               // asked again
    EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
    ASSERT_EQ(v.snaps.size(), 6u);
    EXPECT_NE(v.snaps[0].find("\n" + question + "\n"), std::string::npos) << v.snaps[0];
    // Comparing the whole screens proves that a wrong answer neither echoes nor moves the
    // question.
    EXPECT_EQ(v.snaps[1], v.snaps[0]) << "x rings the bell and does nothing else";
    EXPECT_NE(v.snaps[2].find("S1 line 3\n\n[ANY KEY]"), std::string::npos) << v.snaps[2];
    EXPECT_EQ(v.fe.bells.size(), 1u);
    EXPECT_EQ(v.snaps[3].find(question), std::string::npos) << v.snaps[3];
    EXPECT_NE(v.snaps[3].find("S2 line 3\n\n[ANY KEY]"), std::string::npos) << v.snaps[3];
    EXPECT_NE(v.snaps[4].find(question), std::string::npos) << v.snaps[4];
    EXPECT_NE(v.snaps[5].find(question), std::string::npos) << v.snaps[5];
}

TEST(Viewer, OutputScreenHasTheStatusLine) {
    ViewerRig v;
    v.write("MAINHELP.HLP", five_sections());
    v.keys("2").keys("Y").snap().keys(" ").keys("q");
    v.run(kwido_main, {"KWIDO"});
    ASSERT_EQ(v.snaps.size(), 1u);
    EXPECT_EQ(v.rig.attr(0, 0), 0x70);
    std::string status = "  KWIDO Output of MAINHELP.HLP                  P  pauses output     Q  quits";
    EXPECT_EQ(v.snaps[0].substr(0, v.snaps[0].find('\n')), status);
    // The text must begin exactly where the status row ends, so one blank row and nothing else
    // lies between them. Were the text missing, find would give npos and the comparison would fail
    // as well.
    EXPECT_EQ(v.snaps[0].find("\n\nS2 line 1\nS2 line 2\nS2 line 3\n\n[ANY KEY]\n"), v.snaps[0].find('\n')) << v.snaps[0];
}

// A section of 45 lines with comment lines among them, 20 to a screen.
TEST(Viewer, MoreAfterExactlyTwentyLinesCommentsNotCounted) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 45; ++i) {
        lines.push_back("Line " + std::to_string(i));
        if (i % 7 == 0) lines.push_back("; a comment line");
    }
    ViewerRig v;
    v.write("MAINHELP.HLP", help_file({lines, {"other"}}));
    // The first [MORE] is answered with a blank and the second with x: any key but Q is meant to
    // go on, so both must lead to the next screen.
    v.keys("1").keys("Y").snap().keys(" ").snap().keys("x").snap().keys(" ").keys("q");
    EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
    ASSERT_EQ(v.snaps.size(), 3u);
    for (int s = 0; s < 2; ++s) {
        std::string expected = "\n";
        for (int i = 1; i <= 20; ++i) expected += "Line " + std::to_string(s * 20 + i) + "\n";
        expected += "[MORE]\n";
        size_t at = v.snaps[s].find('\n') + 1;   // under the status line
        EXPECT_EQ(v.snaps[s].substr(at, expected.size()), expected) << v.snaps[s];
    }
    EXPECT_EQ(v.snaps[2].find("comment"), std::string::npos);
    EXPECT_NE(v.snaps[2].find("\n\nLine 41\nLine 42\nLine 43\nLine 44\nLine 45\n\n[ANY KEY]"), std::string::npos) << v.snaps[2];
}

TEST(Viewer, QAtMoreGoesBackToTheMenu) {
    ViewerRig v;
    v.write("MAINHELP.HLP", help_file({numbered("Line ", 30)}));
    // The q at [MORE] leaves only the section. The program is still running at the menu, and the
    // capital Q ends it there.
    v.keys("1").keys("Y").keys("q").snap().keys("Q");
    EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
    ASSERT_EQ(v.snaps.size(), 1u);
    EXPECT_EQ(v.snaps[0].find("Line 21"), std::string::npos);
    EXPECT_NE(v.snaps[0].find("ENTER A MENU OPTION:\n"), std::string::npos) << v.snaps[0];
}

TEST(Viewer, AllSectionsOnTheScreenCountTheBlankLineBetweenSections) {
    ViewerRig v;
    v.write("MAINHELP.HLP", help_file({numbered("A", 15), numbered("B", 15), {"C1"}}));
    v.keys("A").keys("Y").snap().keys(" ").snap().keys(" ").keys("q");
    EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
    ASSERT_EQ(v.snaps.size(), 2u);
    std::string first = "\n";
    for (int i = 1; i <= 15; ++i) first += "A" + std::to_string(i) + "\n";
    // 15 lines of A, the blank between the sections and B1 to B4 make 20. Without counting the
    // blank, B5 would still stand above [MORE].
    first += "\nB1\nB2\nB3\nB4\n[MORE]\n";
    EXPECT_EQ(v.snaps[0].substr(v.snaps[0].find('\n') + 1, first.size()), first) << v.snaps[0];
    EXPECT_NE(v.snaps[1].find("\nB15\n\nC1\n\n[ANY KEY]"), std::string::npos) << v.snaps[1];
}

// Sixty lines cannot fit on 25 rows, so the start has scrolled away and only the end of the
// section can be checked.
TEST(Viewer, PauseAnswerNoScrollsTheWholeSection) {
    ViewerRig v;
    v.write("MAINHELP.HLP", help_file({numbered("Line ", 60)}));
    v.keys("1").keys("N").snap().keys(" ").keys("q");
    v.run(kwido_main, {"KWIDO"});
    ASSERT_EQ(v.snaps.size(), 1u);
    EXPECT_EQ(v.snaps[0].find("[MORE]"), std::string::npos);
    EXPECT_NE(v.snaps[0].find("Line 60\n\n[ANY KEY]"), std::string::npos) << v.snaps[0];
}

TEST(Viewer, KeysWhileTextIsShown) {
    {
        ViewerRig v;   // P pauses until a key; other keys are lost
        v.write("MAINHELP.HLP", help_file({numbered("Line ", 5)}));
        v.keys("1").keys("N");
        // The key has to be there while the section is being written, not when the viewer asks for
        // one, so it goes in through type_ahead and not through the script.
        v.fe.type_ahead(pc::ascii_key('p'));
        v.snap().keys("z").snap().keys(" ").keys("q");
        EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
        ASSERT_EQ(v.snaps.size(), 2u);
        // The pause comes before the first line is written. After z the [PAUSE] line is gone and
        // the five lines stand together, as if there had been no pause.
        EXPECT_NE(v.snaps[0].find("\n\n[PAUSE]\n"), std::string::npos) << v.snaps[0];
        EXPECT_EQ(v.snaps[1].find("[PAUSE]"), std::string::npos);
        EXPECT_NE(v.snaps[1].find("\n\nLine 1\nLine 2\nLine 3\nLine 4\nLine 5\n\n[ANY KEY]"), std::string::npos) << v.snaps[1];
    }
    {
        ViewerRig v;   // Q stops at once
        v.write("MAINHELP.HLP", help_file({numbered("Line ", 50)}));
        v.keys("1").keys("N");
        v.fe.type_ahead(pc::ascii_key('q'));
        // Only one q is scripted after the stop. There is no [ANY KEY] to answer first, so the
        // snap already shows the menu.
        v.snap().keys("q");
        EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
        ASSERT_EQ(v.snaps.size(), 1u);
        EXPECT_NE(v.snaps[0].find("ENTER A MENU OPTION"), std::string::npos) << v.snaps[0];
    }
    ViewerRig v;   // another key neither pauses nor stops
    v.write("MAINHELP.HLP", help_file({numbered("Line ", 5)}));
    v.keys("1").keys("N");
    v.fe.type_ahead(pc::ascii_key('x'));
    v.snap().keys(" ").keys("q");
    v.run(kwido_main, {"KWIDO"});
    ASSERT_EQ(v.snaps.size(), 1u);
    EXPECT_NE(v.snaps[0].find("Line 5\n\n[ANY KEY]"), std::string::npos) << v.snaps[0];
}

TEST(Viewer, WhatIsShownOfMenuAndSection) {
    ViewerRig v;
    // A semicolon or tilde has its meaning only in the first column. With a blank before it the
    // line is ordinary text. The comment ahead of the date is skipped, so the date is still taken
    // as the first line, and words after a closing tilde are dropped with it.
    v.write("MAINHELP.HLP",
            help_text({"; a help file", "03/15/89", "3", "Header lines are never shown", "~",
                       "   1  First", "; a comment among the menu lines", "   2  Second", "~",
                       " ~ a blank before the tilde", " ; a blank before the semicolon", "; a comment",
                       std::string(200, 'w'), "", "~ words after a tilde are not shown", "Second section", "~"}));
    v.snap().keys("1").keys("Y").snap().keys(" ").keys("q");
    EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
    ASSERT_EQ(v.snaps.size(), 2u);
    EXPECT_NE(v.snaps[0].find("\n   1  First\n   2  Second\n\nENTER"), std::string::npos) << v.snaps[0];
    EXPECT_EQ(v.snaps[0].find("Header lines"), std::string::npos);
    EXPECT_EQ(v.snaps[0].find("a help file"), std::string::npos);
    // 200 characters wrap at 80 columns into rows of 80, 80 and 40. Of the three line ends before
    // [ANY KEY], the first closes the row of 40, the second is the empty line in the section and
    // the third the blank above the question.
    std::string shown = "\n ~ a blank before the tilde\n ; a blank before the semicolon\n" + std::string(80, 'w') +
                        "\n" + std::string(80, 'w') + "\n" + std::string(40, 'w') + "\n\n\n[ANY KEY]";
    EXPECT_NE(v.snaps[1].find(shown), std::string::npos) << v.snaps[1];
    EXPECT_EQ(v.snaps[1].find("words after"), std::string::npos);
    EXPECT_EQ(v.snaps[1].find("Second section"), std::string::npos);
}

TEST(Viewer, ALongLineCountsAsOneLine) {
    ViewerRig v;
    v.write("MAINHELP.HLP", help_file({std::vector<std::string>{std::string(200, 'w')} + numbered("Line ", 25)}));
    v.keys("1").keys("Y").snap().keys(" ").keys("q");
    v.run(kwido_main, {"KWIDO"});
    ASSERT_EQ(v.snaps.size(), 1u);
    EXPECT_NE(v.snaps[0].find(std::string(40, 'w') + "\nLine 1\n"), std::string::npos) << v.snaps[0];
    EXPECT_NE(v.snaps[0].find("\nLine 19\n[MORE]\n"), std::string::npos) << v.snaps[0];
}

TEST(Viewer, EmptyMenu) {
    ViewerRig v;
    v.write("MAINHELP.HLP", help_text({"03/15/89", "2", "~", "~", "the only section", "~"}));
    v.snap().keys("1").keys("n").snap().keys(" ").keys("q");
    EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
    ASSERT_EQ(v.snaps.size(), 2u);
    // With no menu lines the blank row above the menu and the one below it stand together. The
    // section can still be chosen, since the range comes from the count line and not from the
    // menu.
    EXPECT_NE(v.snaps[0].find("\nText file date: 03/15/89\n\n\nENTER A MENU OPTION:\n"), std::string::npos) << v.snaps[0];
    EXPECT_NE(v.snaps[1].find("the only section"), std::string::npos);
}

TEST(Viewer, UnterminatedLastSectionGoesStraightBackToTheMenu) {
    ViewerRig v;
    v.write("MAINHELP.HLP", help_file({{"first"}}) + "second section\r\nlast line without a line end");
    // N = 2 from help_file; raise it to reach the unterminated section.
    std::string text = v.rig.dir.read("MAINHELP.HLP");
    // The line ends around the 2 make sure the count line is matched and not a digit elsewhere.
    // The count becomes 3, which lets choice 2 through to the text after the last tilde.
    text.replace(text.find("\r\n2\r\n"), 5, "\r\n3\r\n");
    v.write("MAINHELP.HLP", text);
    v.keys("2").keys("n").snap().keys("q");
    EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
    ASSERT_EQ(v.snaps.size(), 1u);
    EXPECT_EQ(v.snaps[0].find("[ANY KEY]"), std::string::npos) << v.snaps[0];
    // First and last match at the same place mean one prompt on the screen: the menu was drawn
    // afresh and not added below the old one.
    EXPECT_EQ(v.snaps[0].rfind("ENTER A MENU OPTION:\n"), v.snaps[0].find("ENTER A MENU OPTION")) << v.snaps[0];
    // The kept screen has lost the blank in column 80, so it is put back before the comparison.
    EXPECT_EQ(first_row(v.snaps[0]) + " ", BANNER);
}

TEST(Viewer, FileRefusedWhenTheChosenSectionIsMissing) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"fewer sections than the count line promises", help_text({"03/15/89", "5", "~", "menu", "~", "one", "~", "two", "~"})},
        {"1Ah ends the file in section 1", help_text({"03/15/89", "5", "~", "menu", "~", "one"}) + "\x1A" + help_text({"~", "two", "~", "three", "~", "four", "~"})},
    };
    // Choice 4 is within the range the count line of 5 gives, so the lack of the section shows
    // only when the viewer looks for it. In the second case sections 2 to 4 are in the bytes, but
    // behind the 1Ah end mark.
    for (const Case& c : cases) {
        ViewerRig v;
        v.write("MAINHELP.HLP", c.bytes);
        v.keys("4").keys("n").keys("q");
        EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0) << c.what;
        EXPECT_TRUE(v.shows(refusal("MAINHELP.HLP"))) << c.what << "\n" << v.screen();
        // The refusal ends the program without returning to the menu, so the q is still waiting in
        // the script.
        EXPECT_TRUE(v.fe.script_done() == false) << "the program ended, keys were left";
    }
}

TEST(Viewer, FileRefusedAtStartForEachFormatError) {
    // The first file has a count of 0, one below the smallest that is accepted. The second has a
    // tilde where the date belongs. No keys are scripted, because the refusal comes before the
    // menu.
    std::string cases[] = {
        help_text({"03/15/89", "0", "~", "~"}),
        help_text({"~", "3", "~", "~"}),
        help_text({"03/15/89", "3", "PRINTOK"}),             // ends in the header block
        help_text({"03/15/89", "3", "~", "menu line"}),      // ends in the menu block
    };
    for (const std::string& bytes : cases) {
        ViewerRig v;
        v.write("MAINHELP.HLP", bytes);
        EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
        EXPECT_TRUE(v.shows(refusal("MAINHELP.HLP"))) << bytes << "\n" << v.screen();
    }
}

// The build without the extended screen writes to the console only.
viewer_settings plain_settings() {
    // Starts from the general build's settings, so the two builds differ only in the fields set
    // here. The blanks at both ends of the edition text are part of the banner's spacing.
    viewer_settings s = kwido_settings;
    s.extended_screen = false;
    s.edition_text = " MS-DOS/PC-DOS Standard Version  ";
    return s;
}
const viewer_settings PLAIN = plain_settings();
// The rig takes a bare entry function with no room for settings, so this one binds them, and PLAIN
// has to live at namespace scope.
int plain_main(int argc, char** argv) { return viewer_main(&PLAIN, argc, argv); }

TEST(Viewer, WithoutTheExtendedScreen) {
    ViewerRig v;
    v.write("MAINHELP.HLP", help_file({numbered("Line ", 22), {"two"}}));
    // The four snaps are the refused 9, the first [MORE], the [ANY KEY] at the end of the section,
    // and the menu after it.
    v.keys("9").snap().keys("1").keys("y").snap().keys(" ").snap().keys(" ").snap().keys("q");
    EXPECT_EQ(v.run(plain_main, {"KWIDO"}), 0);
    ASSERT_EQ(v.snaps.size(), 4u);
    // The message stands under the prompt line instead of replacing it.
    EXPECT_NE(v.snaps[0].find("ENTER A MENU OPTION: 9\nEnter Valid Choice (\"Q\" to quit)\nENTER A MENU OPTION:\n"),
              std::string::npos) << v.snaps[0];
    // The answer is written out after the question, and a hint line stands in for the status row.
    // Question, two blanks, hint, 20 lines and [MORE] are 1 + 2 + 1 + 20 + 1 = 25 rows, a full
    // screen.
    EXPECT_NE(v.snaps[1].find("Pause between screens (Y/N)? YES\n\n\n                <<Press P to Pause Output, Q to Quit>>\nLine 1\n"),
              std::string::npos) << v.snaps[1];
    EXPECT_NE(v.snaps[1].find("Line 20\n[MORE]\n"), std::string::npos);
    EXPECT_NE(v.snaps[2].find("Line 20\nLine 21\nLine 22\n\n[ANY KEY]\n"), std::string::npos) << v.snaps[2];
    // [ANY KEY] is erased and the menu follows after the banner.
    EXPECT_EQ(first_row(v.snaps[3]), "  KWIDO  MS-DOS/PC-DOS Standard Version  4.02 Linux/1, (C) Halvern Systems 1989");
    EXPECT_NE(v.snaps[3].find("\n   2  Topic 2\n\nENTER A MENU OPTION:\n"), std::string::npos) << v.snaps[3];
}

}  // namespace
