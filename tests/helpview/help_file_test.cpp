// The help file reader: line ends, the end of the file, the header block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/helpview/viewer_rig.h"

namespace {

using namespace helpview_tests;

// Opens name in the rig's directory as the viewer would.
int open_help(const char* name) {
    // Assigning a fresh viewer_state replaces every field, the settings pointer included, so
    // settings and file name have to be filled in again before help_open. Nothing a previous case
    // left behind, such as an end-of-file mark or a title, reaches the next one.
    kwido = viewer_state{};
    kwido.settings = &kwido_settings;
    std::snprintf(kwido.file_name, sizeof kwido.file_name, "%s", name);
    return help_open();
}

// Reads from the current position until help_read_line returns 0, so it leaves the reader at the
// end of the file. The strings are built from line_length and not from a terminating zero, which
// keeps zero bytes inside a line.
std::vector<std::string> all_lines() {
    std::vector<std::string> out;
    while (help_read_line()) out.push_back(std::string(kwido.line, size_t(kwido.line_length)));
    return out;
}

TEST(HelpFile, LinesEndAtLineFeedsAndTheFileAtItsEndOrCtrlZ) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR LF and LF alone", "one\r\ntwo\nthree\r\n", {"one", "two", "three"}},
        {"a CR not before the LF stays", "a\rb\r\n\r\r\n", {"a\rb", "\r"}},
        {"empty lines are lines", "\n\r\nx\n", {"", "", "x"}},
        {"text after the last LF is no line", "kept\nlost", {"kept"}},
        {"nothing after 1Ah is read", "before\n\x1A" "after\n", {"before"}},
        {"1Ah inside a line drops the open line", "x\nha\x1Alf\n", {"x"}},
    };
    ViewerRig v;
    for (const Case& c : cases) {
        v.write("LINES.HLP", c.bytes);
        ASSERT_EQ(open_help("LINES.HLP"), 0) << c.what;
        EXPECT_EQ(all_lines(), c.lines) << c.what;
        EXPECT_EQ(help_read_line(), 0) << c.what << ": the end stays the end";
        help_close();
    }
}

TEST(HelpFile, TheFileIsFoundByNameInTheCurrentDirectoryWhateverItsCase) {
    ViewerRig v;
    v.write("manual.hlp", "03/15/89\n2\n~\n~\n~\n");
    EXPECT_EQ(open_help("MANUAL.HLP"), 0);
    help_close();
    EXPECT_NE(open_help("OTHER.HLP"), 0);
    EXPECT_NE(open_help("B:MANUAL.HLP"), 0) << "there is no drive B";
    EXPECT_NE(open_help(".HLP"), 0) << "no name";
}

// The count has to be a number of at least 1 that starts in the first column: "12" gives n = 12,
// while "0", "-3" and " 5" are format errors. Comment lines are passed over before the date and
// before the count, and a "~" in place of either is an error.
TEST(HelpFile, DateLineAndCountLine) {
    struct Case {
        std::vector<std::string> head;
        int result;   // 0 accepted, 1 format error
        // Compared for accepted files; in the refused rows the 0 is a filler.
        int n;
    } cases[] = {
        {{"03/15/89", "12"}, 0, 12},
        {{"03/15/89", "10"}, 0, 10},
        {{"03/15/89", "1"}, 0, 1},
        {{"; comments are skipped", "03/15/89", "; here too", "3"}, 0, 3},
        {{"03/15/89", "0"}, 1, 0},
        {{"03/15/89", "-3"}, 1, 0},
        {{"03/15/89", " 5"}, 1, 0},
        {{"03/15/89", ""}, 1, 0},
        {{"03/15/89", "~"}, 1, 0},
        {{"~03/15/89", "3"}, 1, 0},
        {{"03/15/89"}, 1, 0},
        {{}, 1, 0},
    };
    ViewerRig v;
    for (const Case& c : cases) {
        std::string what = c.head.empty() ? "(empty)" : c.head.back();
        v.write("COUNT.HLP", help_text(c.head));
        // Opening does not judge the content: even the empty file opens with 0, and the refusal
        // comes from read_file_start.
        ASSERT_EQ(open_help("COUNT.HLP"), 0);
        EXPECT_EQ(read_file_start(), c.result) << what;
        if (c.result == 0) {
            EXPECT_EQ(kwido.n, c.n) << what;
            EXPECT_STREQ(kwido.date_text, "03/15/89");
        }
        help_close();
    }
}

TEST(HelpFile, PrintokOnlyInUpperCaseTitleInAnyCase) {
    struct Case {
        std::vector<std::string> header;
        bool printing;
        // Kept apart from the text because a bare "TITLE:" counts as a title whose text is empty.
        bool has_title;
        // The character after the colon is dropped, be it a space or a dash: "TiTlE:-Dashed" gives
        // "Dashed".
        const char* title;
    } cases[] = {
        {{"PRINTOK"}, true, false, ""},
        {{"PRINTOK and more words"}, true, false, ""},
        {{"printok"}, false, false, ""},
        {{" PRINTOK"}, false, false, ""},
        {{"title: Clock Program Help"}, false, true, "Clock Program Help"},
        {{"TITLE: First", "TITLE: Second"}, false, true, "First"},
        {{"TiTlE:-Dashed"}, false, true, "Dashed"},
        {{"TITLE:"}, false, true, ""},
        {{"PRINTOK", "; TITLE: in a comment", "TITLE: Real"}, true, true, "Real"},
    };
    ViewerRig v;
    for (const Case& c : cases) {
        std::string what = c.header.front();
        // The header under test lies between the count line and the first "~". The late TITLE
        // after the section must not be found, which the rows with has_title false prove.
        v.write("HEAD.HLP", help_text(std::vector<std::string>{"03/15/89", "2"} + c.header +
                                      std::vector<std::string>{"~", "menu", "~", "text", "~", "TITLE: late"}));
        ASSERT_EQ(open_help("HEAD.HLP"), 0);
        ASSERT_EQ(read_file_start(), 0);
        EXPECT_EQ(scan_header_block(), 0) << what;
        EXPECT_EQ(kwido.printing_allowed, c.printing) << what;
        // scan_header_block has already read through the header, so the file is opened again to
        // put the reader back at its first line before the title search.
        ASSERT_EQ(help_open(), 0);
        EXPECT_EQ(read_title(), 0) << what;
        EXPECT_EQ(kwido.has_title, c.has_title) << what;
        EXPECT_STREQ(kwido.title, c.title) << what;
        help_close();
    }
}

TEST(HelpFile, HeaderOrTitleSearchCutShortByTheEndOfTheFile) {
    ViewerRig v;
    v.write("SHORT.HLP", help_text({"03/15/89", "2", "PRINTOK"}));
    ASSERT_EQ(open_help("SHORT.HLP"), 0);
    ASSERT_EQ(read_file_start(), 0);
    // The header has no closing "~", so the scan returns 1 although PRINTOK was there to be found.
    EXPECT_EQ(scan_header_block(), 1);
    ASSERT_EQ(help_open(), 0);
    EXPECT_EQ(read_title(), 1);
}

TEST(HelpFile, ALineOfMoreThan32767CharactersIsCutNotSplit) {
    ViewerRig v;
    v.write("LONG.HLP", std::string(40000, 'x') + "\nnext\n");
    ASSERT_EQ(open_help("LONG.HLP"), 0);
    ASSERT_EQ(help_read_line(), 1);
    // The rest of the 40000 characters is skipped up to the line feed, 7233 of them at a limit of
    // 32767. Were it left unread, the next call would return more x's instead of "next".
    EXPECT_EQ(kwido.line_length, HELP_LINE_MAX);
    ASSERT_EQ(help_read_line(), 1);
    EXPECT_STREQ(kwido.line, "next");
}

TEST(HelpFile, ALineWithoutEndEndsTheFile) {
    // a line feed more than HELP_LINE_SCAN_LIMIT characters on: the file ends with the open
    // line, which is no line, so what follows is never read
    ViewerRig v;
    v.write("ENDLESS.HLP", "first\n" + std::string(HELP_LINE_SCAN_LIMIT + 1, 'x') + "\nnext\n");
    ASSERT_EQ(open_help("ENDLESS.HLP"), 0);
    ASSERT_EQ(help_read_line(), 1);
    EXPECT_STREQ(kwido.line, "first");
    EXPECT_EQ(help_read_line(), 0);
    // A second call must not resume inside the long line or go on to "next".
    EXPECT_EQ(help_read_line(), 0);
}

}  // namespace
