// The help viewer's printer output: the bytes of a print run, exactly, and the prompts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/helpview/viewer_rig.h"

namespace {

using namespace helpview_tests;

// Runs the whole viewer on scripted keys and compares the printer jobs with expected bytes put
// together by the small helpers here. A test writes a help file into the rig, queues its keys and
// snapshots, and then calls run, after which jobs() holds the printer output and snaps the
// screens. The keys of a print run come in a fixed order: p, a section number or a for all, a key
// for the readiness prompt, and y or n for pausing. A single section then waits at [ANY KEY],
// while a run of all sections goes straight back to the menu, so a key too many or too few shifts
// all that follow.
const std::string LE = "\r\n";
// The form feed is followed by a line end of its own, so a page's first header line end comes
// after that one.
const std::string FF = "\x0C\r\n";

std::string line_ends(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += LE;
    return s;
}

// Three empty lines, the heading line, and three more empty lines. The page number counts pages of
// the run, not of the section.
std::string header(const std::string& title, int page, int section) {
    return line_ends(3) + title + " (03/15/89) -- Page " + std::to_string(page) + " -- Section: " +
           std::to_string(section) + LE + line_ends(3);
}

std::string printed(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + LE;
    return s;
}

// PRINTOK makes the menu offer P, and the TITLE line brings the cover page and the heading of the
// first page. The two plain lines are the cover's text; the comment between them is left out.
const std::vector<std::string> TITLED = {"PRINTOK", "TITLE: Clock Program Help", "Reference and tutorial",
                                         "; not on the cover", "for the clock"};

TEST(HelpPrinting, AllSectionsWithACoverPage) {
    std::vector<std::vector<std::string>> sections = {
        {"one a", "; a comment is not printed", "one b"}, {"two"}, numbered("three ", 3)};
    // The cover counts as page 1 without carrying a heading, so the three sections come out on
    // pages 2, 3 and 4. The cover holds the header text indented by three, the revision date and
    // the menu lines, and ends with a form feed like the section pages.
    const std::string expected =
        line_ends(14) + "   Reference and tutorial" + LE + "   for the clock" + LE + line_ends(4) +
        "   Revision Date: 03/15/89" + LE + line_ends(4) + "     1  Topic 1" + LE + "     2  Topic 2" + LE +
        "     3  Topic 3" + LE + FF + header("Clock Program Help", 2, 1) + printed({"one a", "one b"}) + FF +
        header("Clock Program Help", 3, 2) + printed({"two"}) + FF + header("Clock Program Help", 4, 3) +
        printed(numbered("three ", 3)) + FF;

    {   // pause answer N: no prompt at all, straight back to the menu
        ViewerRig v;
        v.write("MAINHELP.HLP", help_file(sections, TITLED));   // N = 4
        v.keys("p").keys("a").snap().keys(" ").keys("n").snap().keys("q");
        EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
        ASSERT_EQ(v.jobs().size(), 1u);
        EXPECT_EQ(v.jobs()[0], expected);
        ASSERT_EQ(v.snaps.size(), 2u);
        EXPECT_NE(v.snaps[0].find("\nEnsure printer is ready,\nthen press any key...\n"), std::string::npos) << v.snaps[0];
        // The menu after printing: output back on the screen, P offered again.
        EXPECT_NE(v.snaps[1].find("\n(Output directed to SCREEN)\nENTER A MENU OPTION (or P for PRINTER):\n"),
                  std::string::npos) << v.snaps[1];
    }
    // Pause answer Y: a prompt after the cover page and after each section, with progress.
    ViewerRig v;
    v.write("MAINHELP.HLP", help_file(sections, TITLED));
    v.keys("p").keys("a").keys(" ").snap().keys("y");
    // Four stops: one after the cover and one after each of the three sections. With the snapshot
    // at the pause question that makes five.
    for (int i = 0; i < 4; ++i) v.snap().keys(" ");
    v.keys("q");
    EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
    // Pausing changes the screen but not the output: the job has the same bytes as the run without
    // pauses.
    ASSERT_EQ(v.jobs().size(), 1u);
    EXPECT_EQ(v.jobs()[0], expected);
    ASSERT_EQ(v.snaps.size(), 5u);
    EXPECT_NE(v.snaps[0].find("\nPause between pages (Y/N)?\n"), std::string::npos) << v.snaps[0];
    const std::string prompt = "[Press Any Key When Printer Ready]";
    EXPECT_NE(v.snaps[1].find("\n\nCover page printed...  " + prompt + "\n"), std::string::npos) << v.snaps[1];
    // Snapshot 0 is the pause question and 1 the cover, so section s is found at s + 1.
    for (int s = 1; s <= 3; ++s)
        EXPECT_NE(v.snaps[size_t(s) + 1].find("Section " + std::to_string(s) + " of 3 printed..."), std::string::npos)
            << v.snaps[size_t(s) + 1];
    EXPECT_EQ(v.snaps[1].substr(0, 30), "  KWIDO Output of MAINHELP.HLP");
}

TEST(HelpPrinting, SingleSectionsArePagedByFiftyLines) {
    struct Case {
        int lines;
        // A page is closed as soon as its 50th line is printed, without looking whether more text
        // follows. So 50 lines give a second page with nothing but its heading, while 49 stay on
        // one page.
        std::vector<int> pages;   // lines on each page
    } cases[] = {{120, {50, 50, 20}}, {50, {50, 0}}, {49, {49}}};
    for (const Case& c : cases) {
        ViewerRig v;
        std::vector<std::string> text = numbered("Line ", c.lines);
        v.write("MAINHELP.HLP", help_file({{"first"}, text}, TITLED));
        v.keys("p").keys("2").keys(" ").keys("n").snap().keys(" ").keys("q");
        EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
        std::string expected;
        int next = 0;
        for (size_t p = 0; p < c.pages.size(); ++p) {
            if (p > 0) expected += FF;
            // A single section prints no cover, so its pages count from 1 although it is section 2
            // of the file.
            expected += header("Clock Program Help", int(p) + 1, 2);
            expected += printed(std::vector<std::string>(text.begin() + next, text.begin() + next + c.pages[p]));
            next += c.pages[p];
        }
        // Pages are separated by a form feed, and the last one is ejected too, even when it is
        // empty.
        expected += FF;
        ASSERT_EQ(v.jobs().size(), 1u) << c.lines;
        EXPECT_EQ(v.jobs()[0], expected) << c.lines;
        ASSERT_EQ(v.snaps.size(), 1u);
        EXPECT_NE(v.snaps[0].find("[ANY KEY]"), std::string::npos) << v.snaps[0];
    }
}

TEST(HelpPrinting, MoreEveryFiftyPrintedLinesAndQStopsWithoutEjecting) {
    ViewerRig v;
    std::vector<std::string> text = numbered("Line ", 120);
    v.write("MAINHELP.HLP", help_file({text}, TITLED));
    v.keys("p").keys("1").keys(" ").keys("y").snap().keys(" ").snap().keys("Q").snap().keys("q");
    EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
    ASSERT_EQ(v.snaps.size(), 3u);
    EXPECT_NE(v.snaps[0].find("[MORE]"), std::string::npos) << v.snaps[0];
    EXPECT_EQ(v.snaps[0].find("Line"), std::string::npos) << "printed lines do not go to the screen";
    EXPECT_NE(v.snaps[1].find("[MORE]"), std::string::npos) << v.snaps[1];
    EXPECT_NE(v.snaps[2].find("ENTER A MENU OPTION"), std::string::npos) << v.snaps[2];
    ASSERT_EQ(v.jobs().size(), 1u);
    std::string expected = header("Clock Program Help", 1, 1) +
                           printed(std::vector<std::string>(text.begin(), text.begin() + 50)) + FF +
                           header("Clock Program Help", 2, 1) +
                           printed(std::vector<std::string>(text.begin() + 50, text.begin() + 100));
    EXPECT_EQ(v.jobs()[0], expected);
}

// The first page of a run has no heading here, but it is still counted, so the next page is headed
// as page 2. The file name stands in for the title in those headings.
TEST(HelpPrinting, WithoutATitleNoCoverAndNoFirstHeader) {
    std::vector<std::vector<std::string>> sections = {{"one"}, {"two"}, numbered("three ", 55)};
    {
        ViewerRig v;
        // The plain header line would be cover text if there were a title; without one it appears
        // nowhere in the job.
        v.write("MAINHELP.HLP", help_file(sections, {"PRINTOK", "not a title: the cover needs one"}));
        v.keys("p").keys("3").keys(" ").keys("n").keys(" ").keys("q");
        EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
        ASSERT_EQ(v.jobs().size(), 1u);
        std::vector<std::string> text = numbered("three ", 55);
        EXPECT_EQ(v.jobs()[0], printed(std::vector<std::string>(text.begin(), text.begin() + 50)) + FF +
                                   header("MAINHELP.HLP", 2, 3) + printed({"three 51", "three 52", "three 53", "three 54", "three 55"}) + FF);
    }
    ViewerRig v;
    v.write("MAINHELP.HLP", help_file({{"one"}, {"two"}}, {"PRINTOK"}));
    v.keys("p").keys("a").keys(" ").keys("n").keys("q");
    EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
    ASSERT_EQ(v.jobs().size(), 1u);
    // With no cover, section 1 takes page 1 without a heading and section 2 starts on page 2 with
    // one.
    EXPECT_EQ(v.jobs()[0], printed({"one"}) + FF + header("MAINHELP.HLP", 2, 2) + printed({"two"}) + FF);
}

// The printer gets the lines' bytes unchanged: a zero byte is part of its line (and of the
// title and date), a tab goes out as a tab.
TEST(HelpPrinting, ZeroBytesAndTabsArePrintedWithTheirLines) {
    using namespace std::string_literals;
    ViewerRig v;
    // The s suffix gives strings with their full length; as plain literals they would end at the
    // zero byte and the test would write "a" and "TITLE: T".
    v.write("MAINHELP.HLP", help_file({{"a\0b\tc"s}}, {"PRINTOK", "TITLE: T\0x"s}));
    v.keys("p").keys("1").keys(" ").keys("n").keys(" ").keys("q");
    EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
    ASSERT_EQ(v.jobs().size(), 1u);
    EXPECT_NE(v.jobs()[0].find(line_ends(3) + "T\0x (03/15/89) -- Page 1"s), std::string::npos);
    EXPECT_NE(v.jobs()[0].find("\r\na\0b\tc\r\n"s), std::string::npos);
}

TEST(HelpPrinting, EachPrinterRunIsOneJob) {
    ViewerRig v;
    v.write("MAINHELP.HLP", help_file({{"one"}, {"two"}}, TITLED));
    v.keys("p").keys("1").keys(" ").keys("n").keys(" ");
    // No p comes before this 2: output went back to the screen when the first print run ended, so
    // P has to be chosen anew for the second job.
    v.keys("2").keys("n").keys(" ");   // on the screen: no job
    v.keys("p").keys("2").keys(" ").keys("n").keys(" ").keys("q");
    EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
    ASSERT_EQ(v.jobs().size(), 2u);
    EXPECT_EQ(v.jobs()[0], header("Clock Program Help", 1, 1) + printed({"one"}) + FF);
    // The page count starts again at 1 with the new job.
    EXPECT_EQ(v.jobs()[1], header("Clock Program Help", 1, 2) + printed({"two"}) + FF);
}

// A job the printer will not take (lp failing) is said at the menu, not taken for printed.
struct Refusing : pc::PrinterBackend {
    // Registers itself on construction and takes itself out again on destruction, so it is in
    // force for as long as the object lives.
    Refusing() { pc::set_printer_backend(this); }
    ~Refusing() override { pc::set_printer_backend(nullptr); }
    // Reports ready so that the run goes through to submit, where the refusal happens.
    bool ready() override { return true; }
    int submit(const std::string&) override { return 31; }
};

TEST(HelpPrinting, AJobThePrinterRefusesIsSaidAtTheMenu) {
    ViewerRig v;
    // Declared after the rig, so it is destroyed first, and it has to be in place before run is
    // called.
    Refusing printer;
    v.write("MAINHELP.HLP", help_file({{"one"}, {"two"}}, TITLED));
    // The job is handed over at the end of the run, so the snapshot is taken after the key at [ANY
    // KEY], when the menu is back.
    v.keys("p").keys("1").keys(" ").keys("n").keys(" ").snap().keys("q");
    EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
    ASSERT_EQ(v.snaps.size(), 1u);
    EXPECT_NE(v.snaps[0].find("(Printer error: the last output could not be handed to the printer)"),
              std::string::npos) << v.snaps[0];
}

TEST(HelpPrinting, FileCutShortBeforePrintingIsRefused) {
    ViewerRig v;
    v.write("MAINHELP.HLP", help_file({{"one"}, {"two"}, {"three"}}, TITLED));
    v.keys("p").keys("3");
    // While the readiness prompt waits, the file loses its last sections.
    v.fe.call([&v] { v.write("MAINHELP.HLP", help_file({{"one"}}, TITLED)); });
    v.keys(" ").keys("n").keys("q");
    EXPECT_EQ(v.run(kwido_main, {"KWIDO"}), 0);
    EXPECT_TRUE(v.shows("MAINHELP.HLP not found or contains format error")) << v.screen();
    // The error ends the run without waiting for the rest of the script, so queued keys are left
    // over; the exit code is 0 all the same.
    EXPECT_FALSE(v.fe.script_done());
    // The page header went out before the section was looked for; nothing after it.
    ASSERT_EQ(v.jobs().size(), 1u);
    // The job stops after the heading, with no form feed, and what had been printed is still
    // handed over as a job.
    EXPECT_EQ(v.jobs()[0], header("Clock Program Help", 1, 3));
}

}  // namespace
