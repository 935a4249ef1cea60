// CTLOGP's zap, export and printing, the real executable in a pseudo terminal: a database of
// five records is zapped and exported as a dBASE table; a COMBINED report goes once to a
// file and once through lp to a CUPS queue whose backend keeps what it gets.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <string>
#include <thread>

#include "logdb/logdb.h"
#include "tests/e2e/support/install_dir.h"
#include "tests/e2e/support/log_fixture.h"
#include "tests/e2e/support/pty_session.h"
#include "tests/support/temp_dir.h"

using namespace logdb;

namespace {

// Five records of which 2 and 4 are inactive.
// From the main menu of the five records to a report under way: Print, ENTER at the printer
// question, and ESC for no page-one text.
bool start_report(e2e::PtySession& s) {
    if (!s.wait_for_text(3, "Total Records: 5")) return false;
    s.send("p");
    if (!s.wait_for_text(22, "Press ENTER when ready to print (ESC aborts)")) return false;
    s.send("\r");
    if (!s.wait_for_text(22, "You may add up to 6 lines of text to page one")) return false;
    s.send("\x1b");
    return true;
}

std::string five_records() {
    return e2e::log_database({{"12/01/26", "01:00:00", "Planning", "ABC   "},
                              {"12/02/26", "00:30:00", "Meeting", "XYZ   ", true},
                              {"01/15/90", "02:00:00", "Writing, first draft", "ABC   "},
                              {"12/04/26", "00:15:00", "Calls", "NONE  ", true},
                              {"12/05/26", "00:45:00", "Review", "ABC   "}});
}

std::string today_text() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char out[32];
    std::snprintf(out, sizeof out, "%02d/%02d/%02d", (tm.tm_mon + 1) % 100, tm.tm_mday % 100, tm.tm_year % 100);
    return out;
}

e2e::PtyOptions options(const testing_support::TempDir& dir) {
    e2e::PtyOptions o;
    o.env = e2e::install_environment(dir.path());
    o.cwd = dir.path();                    // export names are relative to it
    return o;
}

TEST(LogmanReportsE2E, ZapThenExportAsDbaseThenQuit) {
    testing_support::TempDir dir;
    const std::string before = five_records();
    dir.write("CHRONTBP.L01", before);
    e2e::PtySession s({std::string(CHRONOTAB_BIN_DIR) + "/CTLOGP"}, options(dir));
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for_text(3, "Total Records: 5          Active: 3          Inactive: 2")) << s.dump();

    s.send("z");
    ASSERT_TRUE(s.wait_for_text(23, "tags. Press ENTER to continue, ESC to abort.")) << s.dump();
    const std::string today = today_text();
    s.send("\r");
    ASSERT_TRUE(s.wait_for_text(3, "Total Records: 3          Active: 3          Inactive: 0")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(4, "Last Purge: " + today)) << s.dump();

    s.send("u");
    ASSERT_TRUE(s.wait_for_text(23, "Export Data")) << s.dump();
    s.send("\x1bOQ");                      // F2: Export Data
    ASSERT_TRUE(s.wait_for_text(23, "Export file format:")) << s.dump();
    s.send("\x1bOR");                      // F3: dBASE
    ASSERT_TRUE(s.wait_for_text(22, "Enter a filename (ESC aborts):")) << s.dump();
    s.send("log.dbf\r");
    ASSERT_TRUE(s.wait_for_text(22, "Either press an underscored character")) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_TRUE(s.termios_sane());

    EXPECT_EQ(dir.read("CHRONTBP.BAK"), before);
    EXPECT_FALSE(dir.exists("CHRONTBP.$$A"));
    const std::string after = dir.read("CHRONTBP.L01");
    ASSERT_EQ(after.size(), 4u * 79);
    EXPECT_EQ(after.substr(79), before.substr(79, 79) + before.substr(3 * 79, 79) + before.substr(5 * 79, 79));
    log_header h;
    std::memcpy(&h, after.data(), sizeof h);
    EXPECT_EQ(int32_t(h.total_count), 3);
    EXPECT_EQ(int32_t(h.active_count), 3);
    EXPECT_EQ(int32_t(h.inactive_count), 0);
    EXPECT_EQ(std::string(h.last_purge_date), today);
    EXPECT_EQ(std::string(h.last_clock_date), "12/20/26");

    const std::string table = dir.read("LOG.DBF");
    ASSERT_EQ(table.size(), 162u + 3 * 76);
    EXPECT_EQ(uint8_t(table[0]), 0x03);
    EXPECT_EQ(uint8_t(table[4]), 3);
    EXPECT_EQ(table.substr(162, 17), " 2026120101:00:00");
    EXPECT_EQ(table.substr(162 + 76, 17), " 1990011502:00:00");
    EXPECT_EQ(table.substr(162 + 2 * 76 + 70, 6), "ABC   ");
}

// A COMBINED report of the five records, printed with the given CHRONOTAB_PRINTER setting.
// "Printing..." is on the terminal while the printer takes the job: here a printer command
// that waits until the test lets it go.
TEST(LogmanReportsE2E, PrintingIsShownWhileThePrinterTakesTheJob) {
    testing_support::TempDir dir;
    dir.write("CHRONTBP.L01", five_records());
    dir.write("printer.sh", "#!/bin/sh\nwhile [ ! -e '" + dir.file("go") + "' ]; do sleep 0.05; done\ncat > '" +
                                dir.file("printed.txt") + "'\n");
    std::filesystem::permissions(dir.file("printer.sh"), std::filesystem::perms::owner_all);
    e2e::PtyOptions o = options(dir);
    e2e::set_env(o.env, "CHRONOTAB_PRINTER", "command:" + dir.file("printer.sh"));
    e2e::PtySession s({std::string(CHRONOTAB_BIN_DIR) + "/CTLOGP"}, o);
    ASSERT_TRUE(start_report(s)) << s.dump();
    EXPECT_TRUE(s.wait_for_text(22, "Printing...")) << s.dump();
    // The report is made; the job handed over can no longer be stopped with ESC.
    EXPECT_TRUE(s.wait_until([&] { return s.row_text(23).find("ESC to abort") == std::string::npos; }, 2000))
        << s.dump();
    EXPECT_NE(s.row_text(22).find("Printing..."), std::string::npos) << s.dump();
    EXPECT_FALSE(dir.exists("printed.txt"));
    dir.write("go", "");
    ASSERT_TRUE(s.wait_for_text(22, "Either press an underscored character", 20000)) << s.dump();
    EXPECT_NE(dir.read("printed.txt").find("Planning"), std::string::npos);
    s.send("q");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
}

// No printer set up (no CHRONOTAB_PRINTER, LPDEST or PRINTER, and a CUPS without a default):
// the report says so as soon as it starts, instead of after the twenty tests of a printer
// that is only switched off, and nothing is printed.
TEST(LogmanReportsE2E, NoPrinterIsSaidAsThePrintingStarts) {
    testing_support::TempDir dir;
    dir.write("CHRONTBP.L01", five_records());
    e2e::PtyOptions o = options(dir);
    e2e::set_env(o.env, "CUPS_SERVER", dir.file("no-cupsd.sock"));
    e2e::PtySession s({std::string(CHRONOTAB_BIN_DIR) + "/CTLOGP"}, o);
    ASSERT_TRUE(start_report(s)) << s.dump();
    ASSERT_TRUE(s.wait_for_text(22, "No printer is set up", 3000)) << s.dump();
    EXPECT_TRUE(s.wait_for_text(23, "Set CHRONOTAB_PRINTER or a CUPS default printer")) << s.dump();
    s.send("\r");
    ASSERT_TRUE(s.wait_for_text(22, "Either press an underscored character")) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
}

void print_combined(const testing_support::TempDir& dir, const std::vector<std::pair<std::string, std::string>>& env) {
    e2e::PtyOptions o = options(dir);
    for (const auto& [name, value] : env)
        e2e::set_env(o.env, name, value);
    e2e::PtySession s({std::string(CHRONOTAB_BIN_DIR) + "/CTLOGP"}, o);
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(start_report(s)) << s.dump();
    ASSERT_TRUE(s.wait_for_text(22, "Either press an underscored character", 20000)) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
}

bool wait_for_file(const std::string& path, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            std::fclose(f);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(LogmanReportsE2E, CombinedReportThroughCupsEqualsTheFileSink) {
    testing_support::TempDir dir;
    dir.write("CHRONTBP.L01", five_records());

    print_combined(dir, {{"CHRONOTAB_PRINTER", "file:" + dir.file("printout.bin")}});
    const std::string sink = dir.read("printout.bin");
    const std::string today = today_text();
    ASSERT_EQ(sink.substr(0, 23), "\r\n\n" + today + " -- page 1\r\n");
    EXPECT_NE(sink.find("*** Total Line Items:   3\r\n"
                        "*** Total Elapsed Time: 3 hours 45 minutes 0 seconds\r\n\f"),
              std::string::npos);

    // a private CUPS server (tests/cups) with a queue whose backend keeps every job
    const std::string here = std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/'));
    const std::string script = here + "/../cups/private_cupsd.sh";
    testing_support::TempDir cups;
    ASSERT_EQ(std::system(("sh '" + script + "' start '" + cups.path() + "' >'" + cups.file("start.log") +
                           "' 2>&1").c_str()),
              0)
        << "the private cupsd did not start (Debian packages cups, cups-client): " << cups.read("start.log");
    print_combined(dir, {{"CHRONOTAB_PRINTER", "lp:capture"}, {"CUPS_SERVER", cups.file("cups.sock")}});
    const std::string job = cups.file("capture/job-1.bin");
    bool arrived = wait_for_file(job, 20000);
    std::string captured = arrived ? cups.read("capture/job-1.bin") : "";
    std::system(("sh '" + script + "' stop '" + cups.path() + "'").c_str());
    ASSERT_TRUE(arrived) << "no job reached the capture backend";
    EXPECT_EQ(captured.size(), sink.size());
    EXPECT_TRUE(captured == sink) << "CUPS passed on other bytes than the file sink got";
}

}  // namespace
