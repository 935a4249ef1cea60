// Form texts: which sections of "CTLOGP.F01" are offered, how they and the page-one lines
// print, the footer's share of a page, and the end text's page break.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "logman/reports.h"
#include "tests/logman/reports_fixture.h"


using namespace reports_test;

namespace {

const char* const ASK_HEADER = "Press ENTER to include page header or ESC to skip";
const char* const ASK_FOOTER = "Press ENTER to include page footer or ESC to skip";
const char* const ASK_END = "Press ENTER to include end-of-report text or ESC to skip";
const char* const PAGE_ONE_PROMPT = "You may add up to 6 lines of text to page one of current printout.";

// P and ENTER, then the answers to what is offered (ENTER includes, ESC leaves out), each
// checked against the question on the screen, then ESC for no page-one text.
void print_with(Rig& rig, const std::vector<std::pair<const char*, uint16_t>>& answers) {
    rig.fe.keys("p").key(pc::KEY_ENTER);
    for (const auto& answer : answers) {
        const char* question = answer.first;
        rig.fe.call([&rig, question] { EXPECT_EQ(rig.line(22, 2), question); });
        rig.fe.key(answer.second);
    }
    rig.fe.call([&rig] { EXPECT_EQ(rig.line(22, 2), PAGE_ONE_PROMPT); });
    rig.fe.key(pc::KEY_ESC);
}

std::string one_record_report() {
    return combined_heading(1) + combined_line(numbered(1)[0]) +
           combined_totals(1, "0 hours 0 minutes 0 seconds");
}

TEST(ReportsFormTexts, HeaderAndFooterAreOfferedWithoutEndText) {
    PrintRig rig;
    rig.database(numbered(1));
    rig.dir.write("CTLOGP.F01", "ACME CORPORATION\r\n~Confidential\r\n~");
    print_with(rig, {{ASK_HEADER, pc::KEY_ENTER}, {ASK_FOOTER, pc::KEY_ENTER}});
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.job(), "ACME CORPORATION\r\n\r\n\n" + one_record_report() + "\r\n\nConfidential\r\n\f");
}

TEST(ReportsFormTexts, SectionsWithoutALetterOrDigitAreNeverOffered) {
    const char* const files[] = {
        "~~",
        " \r\n\t.,;\r\n~  \r\n\r\n~-- * --\r\n",
        "~\r\n\r\n\r\n",
    };
    for (const char* file : files) {
        PrintRig rig;
        rig.database(numbered(1));
        rig.dir.write("CTLOGP.F01", file);
        print_with(rig, {});
        EXPECT_EQ(rig.run(), -1);
        EXPECT_EQ(rig.job(), one_record_report() + "\f") << file;
    }
}

TEST(ReportsFormTexts, EachSectionIsAskedForOnItsOwn) {
    PrintRig rig;
    rig.database(numbered(1));
    rig.dir.write("CTLOGP.F01", "HEAD\r\n~FOOT\r\n~END\r\n~ignored after the third mark");
    print_with(rig, {{ASK_HEADER, pc::KEY_ESC}, {ASK_FOOTER, pc::KEY_ESC}, {ASK_END, pc::KEY_ENTER}});
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.job(), one_record_report() + "\r\n\nEND\r\n\f");
}

// 38 record lines fill a page without a footer; a footer of three lines leaves room for 35,
// whether it is printed or not.
TEST(ReportsFormTexts, AThreeLineFooterTakesItsLinesEvenWhenLeftOut) {
    for (uint16_t answer : {pc::KEY_ESC, pc::KEY_ENTER}) {
        PrintRig rig;
        rig.database(numbered(60));
        rig.dir.write("CTLOGP.F01", "~Line 1\r\nLine 2\r\nLine 3\r\n~");
        print_with(rig, {{ASK_FOOTER, answer}});
        EXPECT_EQ(rig.run(), -1);
        std::string job = rig.job();
        std::string page_one = job.substr(0, job.find('\f'));
        EXPECT_EQ(count_of(page_one, "Record "), 35u);
        std::string footer = "\r\n\nLine 1\r\nLine 2\r\nLine 3\r\n";
        bool footed = page_one.size() >= footer.size() &&
                      page_one.compare(page_one.size() - footer.size(), footer.size(), footer) == 0;
        EXPECT_EQ(footed, answer == pc::KEY_ENTER);
    }
}

TEST(ReportsFormTexts, TheEndTextBreaksAFullPage) {
    // the last section ends at the end of the file, without a mark
    std::string end_text;
    for (int i = 1; i <= 40; ++i)
        end_text += "E" + std::to_string(100 + i) + "\r\n";
    PrintRig rig;
    rig.database(numbered(1));
    rig.dir.write("CTLOGP.F01", "HEAD\r\n~FOOT\r\n~" + end_text);
    rig.fe.keys("r");                                    // INDIVIDUAL
    print_with(rig, {{ASK_HEADER, pc::KEY_ENTER}, {ASK_FOOTER, pc::KEY_ENTER}, {ASK_END, pc::KEY_ENTER}});
    EXPECT_EQ(rig.run(), -1);

    // counted lines: footer 1 + header 3 + block 18 + 2 = 24; the 26th line feed reaches 50
    const std::string header = "HEAD\r\n\r\n\n", footer = "\r\n\nFOOT\r\n";
    size_t cut = end_text.find("E126\r\n") + 5;          // before the line feed of E126
    std::string expected = header + record_block(numbered(1)[0], 1) + "\r\n\n" + end_text.substr(0, cut) +
                           footer + "\f" + header + TODAY + " -- Endnote\r\n\n\n" + end_text.substr(cut) +
                           footer + "\f";
    EXPECT_EQ(rig.job(), expected);
}

TEST(ReportsFormTexts, SingleSheetAlsoPausesWhereTheEndTextBreaksThePage) {
    std::string end_text;
    for (int i = 1; i <= 40; ++i)
        end_text += "E" + std::to_string(100 + i) + "\r\n";
    auto printout = [&](bool single_sheet, int* pauses) {
        PrintRig rig;
        rig.database(numbered(1));
        rig.dir.write("CTLOGP.F01", "~~" + end_text);
        rig.fe.keys("r");
        if (single_sheet)
            rig.fe.keys("f");
        print_with(rig, {{ASK_END, pc::KEY_ENTER}});
        for (int i = 0; single_sheet && i < 2; ++i) {   // the break, then the page's end
            rig.fe.call([&] {
                *pauses += rig.text(22, 2, 47) == " Pausing between pages. Press ENTER when ready ";
            });
            rig.fe.key(pc::KEY_ENTER);
        }
        rig.fe.call([&] { EXPECT_EQ(rig.text(22, 2, 6), "Either"); });
        EXPECT_EQ(rig.run(), -1);
        return rig.job();
    };
    int pauses = 0;
    std::string continuous = printout(false, &pauses);
    std::string single = printout(true, &pauses);
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(single, continuous);
    EXPECT_EQ(count_of(single, " -- Endnote"), 1u);
}

TEST(ReportsFormTexts, PageOneLines) {
    struct lines_case {
        std::vector<const char*> typed;     // nullptr: ENTER on the untouched field
        bool esc_after;
    };
    const lines_case cases[] = {
        {{"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX"}, false},
        {{"ONE", nullptr, "THREE"}, true},
    };
    for (const lines_case& c : cases) {
        PrintRig rig;
        rig.database(numbered(1));
        rig.fe.keys("p").key(pc::KEY_ENTER).key(pc::KEY_ENTER);
        rig.fe.call([&] { EXPECT_EQ(rig.line(22, 2, 29), "Enter text (ESC for no more):"); });
        std::string expected = "\r\n";
        for (const char* line : c.typed) {
            if (line)
                rig.fe.keys(line);
            rig.fe.key(pc::KEY_ENTER);
            expected += padded_text(line ? line : "", 43) + "\r\n";
        }
        if (c.esc_after)
            rig.fe.key(pc::KEY_ESC);
        if (c.typed.size() == 6)
            expected += "\r\n";                          // six lines: one blank line more
        EXPECT_EQ(rig.run(), -1);
        EXPECT_EQ(rig.job(), expected + one_record_report() + "\f") << c.typed.size() << " lines";
    }
}

TEST(ReportsFormTexts, NothingCarriesOverToTheNextRun) {
    PrintRig rig;
    rig.database(numbered(1));
    rig.dir.write("CTLOGP.F01", "HEAD\r\n~");
    rig.fe.keys("p").key(pc::KEY_ENTER).key(pc::KEY_ENTER);   // include the header
    rig.fe.key(pc::KEY_ENTER).keys("FIRST RUN").key(pc::KEY_ENTER).key(pc::KEY_ESC);
    print_with(rig, {{ASK_HEADER, pc::KEY_ESC}});
    EXPECT_EQ(rig.run(), -1);
    ASSERT_EQ(rig.jobs(), 2u);
    EXPECT_EQ(rig.job(0), "HEAD\r\n\r\n\n\r\n" + padded_text("FIRST RUN", 43) + "\r\n" + one_record_report() + "\f");
    EXPECT_EQ(rig.job(1), one_record_report() + "\f");
}

// Only the first FORM_TEXT_LIMIT bytes of the file count: a letter 3 GB in (in a sparse
// file) makes no end text, and the run does not read up to it.
TEST(ReportsFormTexts, AFileIsReadNoFurtherThanItsLimit) {
    PrintRig rig;
    rig.database(numbered(1));
    rig.dir.write("CTLOGP.F01", "HEAD\r\n~FOOT\r\n~");
    std::filesystem::resize_file(rig.dir.file("CTLOGP.F01"), 3'000'000'000);
    {
        std::ofstream tail(rig.dir.file("CTLOGP.F01"), std::ios::binary | std::ios::app);
        tail << "END\r\n";
    }
    print_with(rig, {{ASK_HEADER, pc::KEY_ENTER}, {ASK_FOOTER, pc::KEY_ENTER}});
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.job(), "HEAD\r\n\r\n\n" + one_record_report() + "\r\n\nFOOT\r\n\f");
}

// A FIFO or a device under the name is no form text file: nothing is offered (as for a
// missing file), the run goes on, and nothing waits for a writer.
TEST(ReportsFormTexts, OnlyARegularFileIsRead) {
    for (bool fifo : {true, false}) {
        PrintRig rig;
        rig.database(numbered(1));
        if (fifo) {
            ASSERT_EQ(::mkfifo(rig.dir.file("CTLOGP.F01").c_str(), 0600), 0);
        } else {
            std::filesystem::create_symlink("/dev/zero", rig.dir.file("CTLOGP.F01"));
        }
        print_with(rig, {});
        EXPECT_EQ(rig.run(), -1);
        EXPECT_EQ(rig.job(), one_record_report() + "\f") << (fifo ? "FIFO" : "/dev/zero");
    }
}

}  // namespace
