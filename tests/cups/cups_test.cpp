// The host printer: a section of CTHELP.HLP printed through lp to a CUPS queue whose
// backend keeps what it gets; the BIOS printer status following the queue's state; and the
// file and command settings of CHRONOTAB_PRINTER.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pc/host/front/printer_host.h"
#include "pc/printer.h"
#include "tests/helpview/viewer_rig.h"

namespace {

using namespace helpview_tests;
using pc::host::run_with_input;

// The host printer these tests print through, as the terminal's run owns one.
pc::host::HostPrinter& host_printer() {
    static pc::host::HostPrinter printer;
    return printer;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets a host environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_.c_str(), old_.c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

// The printout of section 2 of the manual (printer, pause N), as the viewer makes it.
int print_manual_section(ViewerRig& v) {
    v.write("CTHELP.HLP", read_file(std::string(CHRONOTAB_HELP_DIR) + "/CTHELP.HLP"));
    // The manual has more than nine sections: choices are typed lines.
    v.keys("p").key(pc::KEY_ENTER).keys("2").key(pc::KEY_ENTER).keys(" ").keys("n").keys(" ").keys("q").key(pc::KEY_ENTER);
    return v.run(cthelp_main, {"CTHELP"});
}

std::string expected_printout() {
    ViewerRig v;   // no backend: the in-memory capture
    pc::set_printer_backend(nullptr);
    EXPECT_EQ(print_manual_section(v), 0);
    EXPECT_EQ(v.jobs().size(), 1u);
    return v.jobs().empty() ? "" : v.jobs()[0];
}

// --- a private CUPS server ------------------------------------------------------------------

class Cups : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testing_support::TempDir;
        std::string err;
        int rc = run_with_input({"sh", CHRONOTAB_CUPS_SCRIPT, "start", dir_->path()}, "", nullptr, &err);
        started_ = rc == 0;
        start_error_ = err;
    }
    static void TearDownTestSuite() {
        run_with_input({"sh", CHRONOTAB_CUPS_SCRIPT, "stop", dir_->path()}, "", nullptr, nullptr);
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(started_) << "the private cupsd did not start (Debian packages cups, cups-client):\n"
                              << start_error_;
        server_ = std::make_unique<ScopedEnv>("CUPS_SERVER", (dir_->path() + "/cups.sock").c_str());
        lpdest_ = std::make_unique<ScopedEnv>("LPDEST", nullptr);
        printer_env_ = std::make_unique<ScopedEnv>("PRINTER", nullptr);
        admin({"cupsenable", "capture"});
        admin({"cupsaccept", "capture"});
        host_printer().forget_status();
    }
    void TearDown() override { pc::set_printer_backend(nullptr); }

    testing_support::HeadlessRig machine_;   // the machine whose printer status is read

    static void admin(const std::vector<std::string>& argv) {
        std::string err;
        ASSERT_EQ(run_with_input(argv, "", nullptr, &err), 0) << argv[0] << ": " << err;
    }
    static uint8_t status() {
        host_printer().forget_status();
        return pc::bios_printer_status(0);
    }
    // The bytes of the next job the backend kept, waiting for it with a deadline.
    static std::string captured_job(int job, std::string* type) {
        std::string path = dir_->path() + "/capture/job-" + std::to_string(job);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!dir_exists(path + ".bin") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (type) *type = read_file(path + ".type");
        return read_file(path + ".bin");
    }
    static bool dir_exists(const std::string& path) { return pc::host::path_exists(path); }
    static int jobs_kept() {
        std::vector<pc::host::DirEntry> entries;
        pc::host::list_dir(dir_->path() + "/capture", &entries);
        int n = 0;
        for (const auto& e : entries)
            if (e.name.size() > 4 && e.name.compare(e.name.size() - 4, 4, ".bin") == 0) ++n;
        return n;
    }

    static testing_support::TempDir* dir_;
    static bool started_;
    static std::string start_error_;
    std::unique_ptr<ScopedEnv> server_, lpdest_, printer_env_;
};
testing_support::TempDir* Cups::dir_ = nullptr;
bool Cups::started_ = false;
std::string Cups::start_error_;

TEST_F(Cups, ASectionOfTheManualArrivesByteForByte) {
    const std::string expected = expected_printout();
    ASSERT_NE(expected.find("Chronotab for Linux -- User's Manual (06/02/25) -- Page 1 -- Section: 2\r\n"),
              std::string::npos);
    ASSERT_NE(expected.find("\x0C\r\n"), std::string::npos) << "the pages end with form feeds";

    struct Case {
        const char* setting;
        const char* content_type;
    } cases[] = {{"lp:capture", "text/plain\n"}, {"raw:capture", "application/vnd.cups-raw\n"}};
    for (const Case& c : cases) {
        ScopedEnv setting("CHRONOTAB_PRINTER", c.setting);
        int before = jobs_kept();
        ViewerRig v;
        pc::set_printer_backend(&host_printer());
        EXPECT_EQ(print_manual_section(v), 0) << c.setting;
        EXPECT_EQ(host_printer().last_error(), "") << c.setting;
        std::string type;
        std::string got = captured_job(before + 1, &type);
        EXPECT_EQ(got.size(), expected.size()) << c.setting;
        EXPECT_TRUE(got == expected) << c.setting << ": the backend got other bytes";
        EXPECT_EQ(type, c.content_type) << c.setting;
        EXPECT_EQ(jobs_kept(), before + 1) << "one printout, one job";
    }
}

TEST_F(Cups, DestinationFromLpdestPrinterOrTheDefault) {
    ScopedEnv setting("CHRONOTAB_PRINTER", nullptr);
    pc::host::PrinterSetting lp = pc::host::parse_printer_setting(nullptr);
    {
        ScopedEnv d("PRINTER", "capture");
        EXPECT_EQ(pc::host::cups_destination(lp), "capture");
        ScopedEnv e("LPDEST", "elsewhere");
        EXPECT_EQ(pc::host::cups_destination(lp), "elsewhere") << "LPDEST comes before PRINTER";
        EXPECT_EQ(pc::host::cups_destination(pc::host::parse_printer_setting("lp:mine")), "mine");
    }
    admin({"lpadmin", "-d", "capture"});
    EXPECT_EQ(pc::host::cups_destination(lp), "capture") << "the CUPS default destination";
    pc::set_printer_backend(&host_printer());
    EXPECT_EQ(status(), 0x90);
    // The tests after this one meet a server without a default again: deleting the default
    // queue clears it, and the queue is made again as the server's start made it.
    admin({"lpadmin", "-x", "capture"});
    admin({"lpadmin", "-p", "capture", "-v", "capture:" + dir_->path() + "/capture", "-E"});
}

TEST_F(Cups, PrinterStatusFollowsTheQueue) {
    ScopedEnv setting("CHRONOTAB_PRINTER", "lp:capture");
    pc::set_printer_backend(&host_printer());
    EXPECT_EQ(status(), 0x90);
    admin({"cupsdisable", "capture"});
    EXPECT_NE(status(), 0x90) << "a disabled queue is not ready";
    admin({"cupsenable", "capture"});
    EXPECT_EQ(status(), 0x90);
    admin({"cupsreject", "capture"});
    EXPECT_NE(status(), 0x90) << "a queue that rejects jobs is not ready";
    // A job for it is refused, and the refusal is kept for the user.
    EXPECT_NE(host_printer().submit("refused\r\n"), 0);
    EXPECT_NE(host_printer().last_error(), "");
    admin({"cupsaccept", "capture"});
    EXPECT_EQ(status(), 0x90);
    ScopedEnv other("CHRONOTAB_PRINTER", "lp:no-such-queue");
    EXPECT_NE(status(), 0x90) << "a destination that does not exist is not ready";
}

// A printer that is not there at all is told from one that is only not ready: the log
// manager says the first at once and waits for the second.
TEST_F(Cups, AMissingPrinterIsToldFromOneNotReady) {
    struct Case {
        const char *setting, *lpdest, *missing;
    } cases[] = {
        {nullptr, "capture", ""},
        {"lp:capture", nullptr, ""},
        {"raw:no-such-queue", nullptr, "CUPS has no printer no-such-queue"},
        {nullptr, "no-such-queue", "CUPS has no printer no-such-queue"},
        {nullptr, nullptr, "No printer is set up"},          // no default on this server
        {"command:/no/such/printer -x", nullptr, "Printer command not found: /no/such/printer"},
        {"command:cat", nullptr, ""},
        {"file:/no/such/dir/out.prn", nullptr, ""},        // a file is not ready, never missing
        {"nonsense", nullptr, "CHRONOTAB_PRINTER is not understood: nonsense"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "-") + " " + (c.lpdest ? c.lpdest : "-"));
        ScopedEnv setting("CHRONOTAB_PRINTER", c.setting);
        ScopedEnv lpdest("LPDEST", c.lpdest);
        EXPECT_EQ(host_printer().missing(), c.missing);
    }
    // A queue that is switched off is there: the log manager waits for it.
    ScopedEnv setting("CHRONOTAB_PRINTER", "lp:capture");
    admin({"cupsdisable", "capture"});
    EXPECT_EQ(host_printer().missing(), "");
}

// --- file and command settings ----------------------------------------------------------------

TEST(PrinterSettings, Parsing) {
    using pc::host::PrinterSetting;
    struct Case {
        const char* value;
        PrinterSetting::Kind kind;
        const char* text;   // destination, path or command
    } cases[] = {
        {nullptr, PrinterSetting::LP, ""},        {"", PrinterSetting::LP, ""},
        {"lp", PrinterSetting::LP, ""},           {"lp:office", PrinterSetting::LP, "office"},
        {"raw", PrinterSetting::RAW, ""},         {"raw:label", PrinterSetting::RAW, "label"},
        {"file:/tmp/out", PrinterSetting::FILE, "/tmp/out"},
        {"command:lpr -P x", PrinterSetting::COMMAND, "lpr -P x"},
        {"file:", PrinterSetting::INVALID, ""},   {"command:  ", PrinterSetting::INVALID, ""},
        {"cups", PrinterSetting::INVALID, ""},
    };
    for (const Case& c : cases) {
        PrinterSetting s = pc::host::parse_printer_setting(c.value);
        EXPECT_EQ(s.kind, c.kind) << (c.value ? c.value : "(null)");
        std::string text = s.kind == PrinterSetting::FILE ? s.path
                           : s.kind == PrinterSetting::COMMAND ? s.command : s.destination;
        EXPECT_EQ(text, c.text) << (c.value ? c.value : "(null)");
    }
}

TEST(PrinterSettings, AFileSinkGetsExactlyThePrintedBytesOneJobAfterTheOther) {
    const std::string expected = expected_printout();
    testing_support::TempDir out;
    std::string path = out.file("printout.prn");
    ScopedEnv setting("CHRONOTAB_PRINTER", ("file:" + path).c_str());
    {
        testing_support::HeadlessRig rig;
        pc::set_printer_backend(&host_printer());
        host_printer().forget_status();
        EXPECT_EQ(pc::bios_printer_status(0), 0x90) << "a file that can be made is ready";
    }
    for (int run = 1; run <= 2; ++run) {
        ViewerRig v;
        pc::set_printer_backend(&host_printer());
        EXPECT_EQ(print_manual_section(v), 0);
    }
    EXPECT_TRUE(read_file(path) == expected + expected) << "jobs are appended, bytes unchanged";

    ScopedEnv nowhere("CHRONOTAB_PRINTER", "file:/nonexistent-dir/printout.prn");
    host_printer().forget_status();
    EXPECT_FALSE(host_printer().ready());
    EXPECT_NE(host_printer().submit("x"), 0);
}

TEST(PrinterSettings, ACommandSinkGetsTheJobOnItsStandardInput) {
    testing_support::TempDir out;
    std::string path = out.file("piped.prn");
    ScopedEnv setting("CHRONOTAB_PRINTER", ("command:dd status=none of=" + path).c_str());
    host_printer().forget_status();
    EXPECT_TRUE(host_printer().ready());
    const std::string job = std::string("line one\r\n\x0C\r\nline two\r\n") + std::string(200000, 'x');
    EXPECT_EQ(host_printer().submit(job), 0) << host_printer().last_error();
    EXPECT_TRUE(read_file(path) == job);

    ScopedEnv missing("CHRONOTAB_PRINTER", "command:no-such-program-here");
    host_printer().forget_status();
    EXPECT_FALSE(host_printer().ready());
    EXPECT_NE(host_printer().submit("x"), 0);
    ScopedEnv failing("CHRONOTAB_PRINTER", "command:false");
    EXPECT_NE(host_printer().submit("x"), 0) << "a command that fails is a failed job";
}

}  // namespace
