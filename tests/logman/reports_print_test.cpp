// Printed reports, byte for byte as the printer device receives them: COMBINED pages and
// totals, INDIVIDUAL pages, SINGLE SHEET pauses, ESC, and a printer that is not ready.
#include <gtest/gtest.h>

#include <string>

#include "logman/reports.h"
#include "tests/logman/reports_fixture.h"


using namespace reports_test;

namespace {

std::string lines_of(const std::vector<rec>& records) {
    std::string s;
    for (const rec& r : records)
        s += combined_line(r);
    return s;
}

TEST(ReportsPrint, CombinedRunOverThreeRecords) {
    const std::vector<rec> records = {
        {"01/15/26", "00:40:30", "Budget review", "BUDGET"},
        off("01/16/26", "05:00:00", "Not printed"),
        {"01/16/26", "00:30:45", "Call back"},
        {"12/31/25", "00:00:00", "", "X"},
    };
    PrintRig rig;
    rig.database(records);
    rig.fe.keys("p");
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(22, 2), "Press ENTER when ready to print (ESC aborts)");
        EXPECT_EQ(rig.attr(12, 15), ATTR_BLINK);      // Report Format and Form Stock blink
        EXPECT_EQ(rig.attr(13, 31), ATTR_BLINK);
    });
    rig.fe.keys("x").key(pc::KEY_ENTER);                // x beeps
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(22, 2), "You may add up to 6 lines of text to page one of current printout.");
        EXPECT_EQ(rig.line(23, 2), "Press ENTER to do so, ESC to skip.");
        EXPECT_EQ(rig.attr(12, 15), ATTR_NORMAL);
    });
    rig.fe.key(pc::KEY_ESC);
    EXPECT_EQ(rig.run(), -1);

    ASSERT_EQ(rig.jobs(), 1u);
    EXPECT_EQ(rig.job(), combined_heading(1) + combined_line(records[0]) + combined_line(records[2]) +
                             combined_line(records[3]) +
                             combined_totals(3, "1 hours 11 minutes 15 seconds") + "\f");
    EXPECT_EQ(rig.beeps(), 1);
    EXPECT_EQ(rig.text(22, 2, 6), "Either");            // the dialogue lines are back
    EXPECT_EQ(rig.panel_number(), "[none]");
}

TEST(ReportsPrint, HoursBeyondTheRangePrintTheOverflowLine) {
    // a TIME without colons is read as one number of hours: 22 x 99,999,999 > 2^31
    PrintRig rig;
    rig.database(std::vector<rec>(23, rec{"01/01/26", "99999999"}));
    print_plain(rig);
    EXPECT_EQ(rig.run(), -1);
    std::string job = rig.job();
    std::string end = "\r\n\n*** Total Line Items:   23\r\n"
                      "*** Total Elapsed Time: [greater than 2,000,000,000 hours]\r\n\f";
    ASSERT_GE(job.size(), end.size());
    EXPECT_EQ(job.substr(job.size() - end.size()), end);
}

// 38 record lines fill a page of 50 counted lines (12 for the heading, 1 for the first
// line); the totals need 5 more.
TEST(ReportsPrint, CombinedPagesAndTheTotalsPageBreak) {
    struct page_case {
        int records;
        bool totals_on_new_page;
    };
    const page_case cases[] = {{33, false}, {34, true}, {38, true}, {39, false}, {76, true}};
    for (const page_case& c : cases) {
        std::vector<rec> records = numbered(c.records);
        PrintRig rig;
        rig.database(records);
        print_plain(rig);
        EXPECT_EQ(rig.run(), -1);

        std::string expected;
        int page = 1;
        for (size_t first = 0; first < records.size(); first += 38) {
            std::vector<rec> on_page(records.begin() + long(first),
                                     records.begin() + long(std::min(records.size(), first + 38)));
            expected += combined_heading(page++) + lines_of(on_page);
            if (on_page.size() == 38)
                expected += "\f";
        }
        if (c.totals_on_new_page) {
            if (records.size() % 38 != 0)
                expected += "\f";
            expected += std::string("\r\n\n") + TODAY + " -- page " + std::to_string(page) + "\r\n\n\n";
        }
        expected += combined_totals(c.records, "0 hours 0 minutes 0 seconds") + "\f";
        EXPECT_EQ(rig.job(), expected) << c.records << " records";
    }
}

TEST(ReportsPrint, SingleSheetPausesBetweenCombinedPages) {
    PrintRig rig;
    rig.database(numbered(80));                         // pages of 38, 38 and 4 lines
    rig.fe.keys("f");                                   // SINGLE SHEET
    print_plain(rig);
    int pauses = 0;
    for (int i = 0; i < 2; ++i) {
        rig.fe.call([&] {
            pauses += rig.text(22, 2, 47) == " Pausing between pages. Press ENTER when ready ";
            EXPECT_EQ(rig.attr(22, 2), ATTR_REVERSE);
        });
        rig.fe.key(pc::KEY_ENTER);
    }
    rig.fe.call([&] { EXPECT_EQ(rig.text(22, 2, 6), "Either"); });   // no pause after the last page
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(pauses, 2);
    std::string job = rig.job();
    EXPECT_EQ(count_of(job, "\f"), 3u);
    EXPECT_EQ(count_of(job, " -- page "), 3u);
}

TEST(ReportsPrint, IndividualPagesWithAnInactiveRecord) {
    const std::vector<rec> records = {
        {"01/01/26", "00:10:00", "First", "ALPHA"},
        off("01/02/26", "00:20:00", "Second, inactive", "BETA"),
    };
    PrintRig rig;
    rig.database(records);
    active_status_all(rig);
    rig.fe.keys("r");                                   // INDIVIDUAL
    print_plain(rig);
    EXPECT_EQ(rig.run(), -1);
    ASSERT_EQ(rig.jobs(), 1u);
    EXPECT_EQ(rig.job(), record_block(records[0], 1) + "\f" + record_block(records[1], 2) + "\f");
}

TEST(ReportsPrint, RecordFortyThousandIsPrintedInFull) {
    std::vector<rec> records(40000, off("01/01/26"));
    records.back() = rec{"01/01/26", "00:00:01", "The last"};
    PrintRig rig;
    rig.database(records);
    rig.fe.keys("r");
    print_plain(rig);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.job(), record_block(records.back(), 40000) + "\f");
}

TEST(ReportsPrint, SingleSheetPausesAfterEveryIndividualPage) {
    PrintRig rig;
    rig.database(numbered(3));
    rig.fe.keys("r").keys("f");
    print_plain(rig);
    for (int i = 0; i < 3; ++i) {                       // the last page too
        rig.fe.call([&] { EXPECT_EQ(rig.text(22, 2, 47), " Pausing between pages. Press ENTER when ready "); });
        rig.fe.key(pc::KEY_ENTER);
    }
    rig.fe.call([&] { EXPECT_EQ(rig.text(22, 2, 6), "Either"); });
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(count_of(rig.job(), "\f"), 3u);

    // ESC in the pause ends the run after the first page
    PrintRig esc;
    esc.database(numbered(3));
    esc.fe.keys("r").keys("f");
    print_plain(esc);
    esc.fe.key(pc::KEY_ESC);
    esc.fe.call([&] { EXPECT_EQ(esc.text(22, 2, 6), "Either"); });
    EXPECT_EQ(esc.run(), -1);
    EXPECT_EQ(esc.job(), record_block(numbered(3)[0], 1) + "\f");
}

TEST(ReportsPrint, EscDuringTheEndTextEndsTheWholeRun) {
    auto run = [](int esc_at, std::vector<std::string>* jobs) {
        PrintRig rig;
        EscAtCharacter printer(esc_at);   // the rig's machine prints through it
        rig.database(numbered(2));
        rig.dir.write("CTLOGP.F01", "~~END OF REPORT\r\nSECOND LINE\r\n");
        rig.fe.keys("r").keys("p").key(pc::KEY_ENTER);
        rig.fe.key(pc::KEY_ENTER);                      // include the end-of-report text
        rig.fe.key(pc::KEY_ESC);                        // no page-one text
        rig.fe.call([&] { EXPECT_EQ(rig.text(22, 2, 6), "Either"); });
        EXPECT_EQ(rig.run(), -1);
        *jobs = printer.jobs;
    };
    std::vector<std::string> whole, cut;
    run(-1, &whole);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(count_of(whole[0], "END OF REPORT"), 2u);  // on both pages
    size_t end_text = whole[0].find("END OF REPORT");
    run(int(end_text) + 3, &cut);                       // ESC after "END"
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0], whole[0].substr(0, end_text + 3));
}

// A printer that is off line until switched on; it notes when it was asked and whether the
// not-ready dialogue was on the screen then.
struct SwitchedOff : pc::PrinterBackend {
    explicit SwitchedOff(const Rig& r) : rig(r) { pc::set_printer_backend(this); }
    ~SwitchedOff() override { pc::set_printer_backend(nullptr); }
    bool ready() override
    {
        times.push_back(pc::machine().now_us());
        dialogue.push_back(rig.text(22, 2, 19) == " Printer not ready ");
        return on;
    }
    int submit(const std::string& bytes) override
    {
        jobs.push_back(bytes);
        return 0;
    }
    const Rig& rig;
    bool on = false;
    std::vector<int64_t> times;
    std::vector<bool> dialogue;
    std::vector<std::string> jobs;
};

TEST(ReportsPrint, APrinterNotReadyAsksAfterTwentyTestsAndWaitsForEnter) {
    PrintRig rig;
    SwitchedOff printer(rig);
    rig.database(numbered(2));
    print_plain(rig);
    rig.fe.advance_ms(2000);                            // time passes in the retries
    rig.fe.call([&] {
        ASSERT_GE(printer.times.size(), 21u);
        for (int i = 0; i < 19; ++i) {                  // 20 tests a second apart
            EXPECT_GE(printer.times[i + 1] - printer.times[i], 1000000) << i;
            EXPECT_LT(printer.times[i + 1] - printer.times[i], 1100000) << i;
        }
        for (int i = 0; i < 20; ++i)
            EXPECT_FALSE(printer.dialogue[i]) << i;
        EXPECT_TRUE(printer.dialogue[20]);              // then the dialogue
        EXPECT_EQ(rig.attr(22, 2), ATTR_REVERSE);
        EXPECT_EQ(rig.line(23, 2), "Prepare printer, then press ENTER (ESC aborts)");
        EXPECT_EQ(rig.attr(23, 2), ATTR_BLINK);
    });
    rig.fe.key(pc::KEY_ENTER);                          // not ready yet: used up
    rig.fe.call([&] { printer.on = true; });
    rig.fe.advance_ms(5000);
    rig.fe.call([&] {
        // switched on, but no ENTER: still waiting, nothing more sent
        EXPECT_EQ(rig.line(23, 2), "Prepare printer, then press ENTER (ESC aborts)");
        EXPECT_TRUE(printer.jobs.empty());
    });
    rig.fe.key(pc::KEY_ENTER);
    EXPECT_EQ(rig.run(), -1);
    ASSERT_EQ(printer.jobs.size(), 1u);
    EXPECT_EQ(printer.jobs[0], combined_heading(1) + lines_of(numbered(2)) +
                                   combined_totals(2, "0 hours 0 minutes 0 seconds") + "\f");
    EXPECT_EQ(rig.text(22, 2, 6), "Either");
}

TEST(ReportsPrint, EscInTheNotReadyDialogueEndsTheRun) {
    PrintRig rig;
    SwitchedOff printer(rig);
    rig.database(numbered(2));
    print_plain(rig);
    rig.fe.advance_ms(2000);
    rig.fe.call([&] { EXPECT_EQ(rig.text(22, 2, 19), " Printer not ready "); });
    rig.fe.key(pc::KEY_ESC);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_TRUE(printer.jobs.empty());
    EXPECT_EQ(rig.text(22, 2, 6), "Either");
}

// No printer at all (none set up, or one the system does not know): said at the first test
// of the printer, with how one is set up, instead of twenty tests of a printer switched off;
// the run ends without a job.
struct NoPrinter : SwitchedOff {
    using SwitchedOff::SwitchedOff;
    std::string missing() override { return "No printer is set up"; }
};

TEST(ReportsPrint, NoPrinterIsSaidAtOnce) {
    for (bool browse : {false, true}) {
        SCOPED_TRACE(browse ? "browse F10" : "Print Selected Records");
        PrintRig rig;
        NoPrinter printer(rig);
        rig.database(numbered(2));
        if (browse)
            rig.fe.keys("b").key(pc::KEY_F10).key(pc::KEY_ENTER).key(pc::KEY_ESC);   // no page-one text
        else
            print_plain(rig);
        rig.fe.call([&] {
            EXPECT_EQ(printer.times.size(), 1u);
            EXPECT_EQ(rig.line(22, 2), "No printer is set up");
            EXPECT_EQ(rig.attr(22, 2), ATTR_BLINK);
            EXPECT_EQ(rig.text(23, 2, 47), "Set CHRONOTAB_PRINTER or a CUPS default printer");
            EXPECT_EQ(rig.text(23, 65, 13), " Press ENTER ");
        });
        rig.fe.key(pc::KEY_ENTER);
        if (browse)
            rig.fe.key(pc::KEY_ESC);
        EXPECT_EQ(rig.run(), -1);
        EXPECT_TRUE(printer.jobs.empty());
        EXPECT_EQ(printer.times.size(), 1u);
        EXPECT_EQ(rig.text(22, 2, 6), "Either");
    }
}

TEST(ReportsPrint, BrowseF10PrintsTheCurrentRecordAlone) {
    const std::vector<rec> records = numbered(3);
    PrintRig rig;
    rig.database(records);
    rig.fe.keys("b").key(pc::KEY_F1);                   // record 2
    rig.fe.key(pc::KEY_F10);
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(22, 2), "Press ENTER when ready to print (ESC aborts)");
        EXPECT_EQ(rig.attr(12, 15), ATTR_NORMAL);       // no blinking from browse
    });
    rig.fe.key(pc::KEY_ENTER).key(pc::KEY_ESC);
    rig.fe.key(pc::KEY_F10).key(pc::KEY_ESC);           // confirmation refused: nothing
    EXPECT_EQ(rig.run(), -1);
    ASSERT_EQ(rig.jobs(), 1u);
    EXPECT_EQ(rig.job(), record_block(records[1], 2) + "\f");
    EXPECT_EQ(rig.panel_number(), "2");
}

// A job the printer refuses (lp failing) is reported, not taken for printed.
struct Refusing : pc::PrinterBackend {
    Refusing() { pc::set_printer_backend(this); }
    ~Refusing() override { pc::set_printer_backend(nullptr); }
    bool ready() override { return true; }
    int submit(const std::string&) override { return 31; }
};

TEST(ReportsPrint, AJobThePrinterRefusesIsReported) {
    PrintRig rig;
    rig.database({{"01/15/26", "00:40:30", "Budget review", "BUDGET"}});
    Refusing printer;
    print_plain(rig);
    std::string message;
    rig.fe.call([&] { message = rig.line(22, 2); }).key(pc::KEY_ENTER);
    rig.fe.call([&] { EXPECT_EQ(rig.text(22, 2, 6), "Either"); });   // the dialogue lines are back
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(message, "Printer error: the report could not be handed to the printer");
}

TEST(ReportsPrint, NothingToPrint) {
    // browse F10 after the selection ran out
    PrintRig rig;
    rig.database(numbered(1));
    rig.fe.keys("b").key(pc::KEY_F1).key(pc::KEY_ENTER);   // past the end, message acknowledged
    rig.fe.key(pc::KEY_F10).key(pc::KEY_ENTER);
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(22, 2), "Select record before printing");
        EXPECT_EQ(rig.attr(22, 2), ATTR_BLINK);
    });
    rig.fe.key(pc::KEY_ENTER);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.jobs(), 0u);

    // the main menu's Print without a selected record: the form texts are not asked for
    PrintRig none;
    none.database({off("01/01/26")});
    none.dir.write("CTLOGP.F01", "HEADER\r\n~FOOTER\r\n~");
    none.fe.keys("p").key(pc::KEY_ENTER);
    none.fe.call([&] { EXPECT_EQ(none.line(22, 2), "No matching records available"); });
    none.fe.key(pc::KEY_ENTER).advance_ms(10);         // time for the look for keys left over
    EXPECT_EQ(none.run(), -1);
    EXPECT_EQ(none.jobs(), 0u);
    EXPECT_EQ(none.text(22, 2, 6), "Either");
}

}  // namespace
