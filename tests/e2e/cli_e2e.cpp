// The chronotab command line as a script runs it: the real program with an installation
// directory, its standard output, standard error and exit code, and the files afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/support/install_dir.h"
#include "tests/e2e/support/log_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The code stays -1 until finish() has reaped the process, so a Result that was not filled in
// cannot pass for a success.
struct Result {
    int code = -1;
    std::string out, err;
};

// Starts CTCLI with the arguments in the installation directory dir, standard input from
// input; finish() waits for it.
pid_t start(const testing_support::TempDir& dir, const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> env = e2e::install_environment(dir.path());
    // Midnight in the program is then midnight UTC on any host, which the import's split at
    // midnight and the calendar time in work_file() rely on.
    e2e::set_env(env, "TZ", "UTC");
    std::string program = std::string(CHRONOTAB_BIN_DIR) + "/CTCLI";
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());

    // The three streams are files in the installation directory, not pipes: a long output cannot
    // block the child, and a test can read .stderr while the child still runs. Each start
    // overwrites them, so a directory serves one run at a time and its output must be read before
    // the next.
    std::string in_path = dir.file(".stdin"), out_path = dir.file(".stdout"), err_path = dir.file(".stderr");
    // Written before the fork, so the child opens a complete file.
    dir.write(".stdin", input);
    pid_t pid = ::fork();
    if (pid == 0) {
        int in = ::open(in_path.c_str(), O_RDONLY), out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
            err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
        // Relative names in the arguments, such as abc.csv or missing.json, then resolve inside
        // the installation directory. Exit codes 126 here and 127 after a failed execve stay apart
        // from the 0, 1 and 2 the tests expect of the program.
        if (::chdir(dir.path().c_str()) != 0)
            ::_exit(126);
        // execve wants arrays of char pointers closed by a null pointer. The pointers lead into
        // argv_text and env, which stay alive because the child leaves this block only through
        // execve or _exit.
        std::vector<char*> argv, envp;
        for (std::string& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    // The caller has to pass the pid to finish(), which reaps the child; until then the output
    // files may be incomplete.
    return pid;
}

Result finish(const testing_support::TempDir& dir, pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    Result r;
    // A death by signal is reported as a shell does, 128 plus the signal number: signal 11 gives
    // 139, so a crash cannot be taken for one of the program's own error codes.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = dir.read(".stdout");
    r.err = dir.read(".stderr");
    return r;
}

Result run(const testing_support::TempDir& dir, const std::vector<std::string>& args, const std::string& input = "") {
    return finish(dir, start(dir, args, input));
}

// The two-digit years lie on both sides of the century: 99 is 1999, 00 and 26 are 2000 and 2026.
// The true marks the one inactive record. The active times add up to 03:31:00, and with the
// inactive 23:59:59 to 27:30:59; the expected totals below depend on these values.
const std::vector<e2e::FixtureRecord> RECORDS = {
    {"12/31/99", "01:00:00", "Last of the century", "ABC   "},
    {"01/01/00", "00:30:15", "First of the next", "ABC   "},
    {"01/01/00", "02:00:00", "Calls", "NONE  "},
    {"12/20/26", "23:59:59", "Inactive, long", "ABC   ", true},
    {"12/21/26", "00:00:45", "Quick one", "XY    "},
};

// The database's bytes, to show that a failed command changed nothing.
std::string database(const testing_support::TempDir& dir) { return dir.read("CHRONTBP.L01"); }

}  // namespace

// Totals by the log manager's selection rules: active records unless told, the dates through
// the century window, a code as the code entry takes it (lower case typed is upper case).
TEST(CliReport, TotalsFollowTheLogManagersSelection) {
    testing_support::TempDir dir;
    dir.write("CHRONTBP.L01", e2e::log_database(RECORDS));
    // Both ends of a date range count: from 1999-12-31 to 01/01/00 takes 01:00:00, 00:30:15 and
    // 02:00:00, which is 03:30:15. The two ways of writing a date may be mixed in one command.
    struct Case {
        std::vector<std::string> args;
        std::string last_line;
    } cases[] = {
        {{"report"}, "        4      03:31:00"},
        {{"report", "--all"}, "        5      27:30:59"},
        {{"report", "--inactive"}, "        1      23:59:59"},
        {{"report", "--code", "abc"}, "        2      01:30:15"},
        {{"report", "--code", "abc", "--all"}, "        3      25:30:14"},
        {{"report", "--from", "1999-12-31", "--to", "01/01/00"}, "        3      03:30:15"},
        {{"report", "--from", "2000-01-02"}, "        1      00:00:45"},
        {{"report", "--to", "12/31/99"}, "        1      01:00:00"},
        {{"report", "--code", "NONE", "--from", "2026-01-01"}, "        0      00:00:00"},
    };
    for (const Case& c : cases) {
        Result r = run(dir, c.args);
        SCOPED_TRACE(r.out + r.err);
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.err.empty());
        // Drops the final newline, so that the last newline left is the one before the total line.
        std::string out = r.out.substr(0, r.out.size() - 1);
        EXPECT_EQ(out.substr(out.rfind('\n') + 1), c.last_line);
    }
}

TEST(CliReport, ByDayAndCodeAsTableCsvAndJson) {
    testing_support::TempDir dir;
    dir.write("CHRONTBP.L01", e2e::log_database(RECORDS));
    Result day = run(dir, {"report", "--by", "day", "--all"});
    EXPECT_EQ(day.code, 0);
    // Days come in calendar order, not in the order of the MM/DD/YY text, which would put 12/31/99
    // last. The two records of 2000-01-01 share a row, 00:30:15 + 02:00:00 = 02:30:15, and the
    // hours of the total run on past 24.
    EXPECT_EQ(day.out,
              "DATE          RECORDS         TOTAL\n"
              "1999-12-31          1      01:00:00\n"
              "2000-01-01          2      02:30:15\n"
              "2026-12-20          1      23:59:59\n"
              "2026-12-21          1      00:00:45\n"
              "TOTAL               5      27:30:59\n");
    // Without --all the inactive ABC record is left out: 3600 + 1815 = 5415 seconds. The CSV has
    // no total row, so a reader can sum the column.
    Result csv = run(dir, {"report", "--by", "code", "--format", "csv"});
    EXPECT_EQ(csv.out, "code,records,seconds,total\nABC,2,5415,01:30:15\nNONE,1,7200,02:00:00\nXY,1,45,00:00:45\n");
    // With --inactive only the one record remains, 23:59:59 or 86399 seconds; codes without a
    // selected record get no entry.
    Result json = run(dir, {"report", "--by", "code", "--format", "json", "--inactive"});
    EXPECT_EQ(json.out,
              "{\"codes\": [\n"
              "  {\"code\": \"ABC\", \"records\": 1, \"seconds\": 86399, \"total\": \"23:59:59\"}\n"
              " ],\n"
              " \"records\": 1, \"seconds\": 86399, \"total\": \"23:59:59\"}\n");
}

// A wrong command line says what is wrong on standard error, exits 2 and touches nothing.
TEST(CliErrors, BadInputGetsAMessageAndChangesNothing) {
    testing_support::TempDir dir;
    dir.write("CHRONTBP.L01", e2e::log_database(RECORDS));
    std::string before = database(dir);
    // Exit code 2 means the command line itself is wrong. The last case is well formed but names a
    // file that cannot be read, and that is exit code 1.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{}, 2, "A subcommand is required"},
        {{"report", "--from", "2026-02-30"}, 2, "'2026-02-30' is not a day of the calendar"},
        {{"report", "--to", "22.12.2026"}, 2, "is not a date: write YYYY-MM-DD or MM/DD/YY"},
        {{"report", "--from", "2080-01-01"}, 2, "outside the years the log keeps (1980 to 2079)"},
        {{"report", "--from", "2026-12-21", "--to", "2026-12-20"}, 2, "is later than the last date"},
        {{"report", "--code", "TOOLONG"}, 2, "is not a code: 1 to 6 characters"},
        {{"report", "--active", "--inactive"}, 2, ""},
        {{"report", "--format", "xml"}, 2, "xml"},
        {{"status", "--format", "yaml"}, 2, "yaml"},
        {{"import", "csv", "x"}, 2, "csv"},
        {{"import", "timewarrior", "missing.json"}, 1, "cannot read missing.json"},
    };
    for (const Case& c : cases) {
        Result r = run(dir, c.args);
        SCOPED_TRACE(r.err);
        EXPECT_EQ(r.code, c.code);
        // Complaints go to standard error alone, so a script that captures standard output does
        // not take them for data.
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find(c.message), std::string::npos);
    }
    // One comparison after the loop is enough: a change made by any of the cases would still show
    // here.
    EXPECT_EQ(database(dir), before);
}

TEST(CliErrors, NoDatabaseOrAForeignFileIsSaidPlainly) {
    testing_support::TempDir dir;
    Result none = run(dir, {"report"});
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("there is no log database at " + dir.path() + "/CHRONTBP.L01 yet"), std::string::npos);
    // Asking for a report must not leave a new database behind; only an import makes one.
    EXPECT_FALSE(dir.exists("CHRONTBP.L01"));

    dir.write("CHRONTBP.L01", "Dear diary, today I did not track my time.\n");
    Result foreign = run(dir, {"report"});
    EXPECT_EQ(foreign.code, 1);
    EXPECT_NE(foreign.err.find("is not a Chronotab log database"), std::string::npos);
    // Even an import with no intervals has to look at the database first and refuse it.
    Result import = run(dir, {"import", "timewarrior", "-"}, "[]");
    EXPECT_EQ(import.code, 1);
    EXPECT_EQ(dir.read("CHRONTBP.L01"), "Dear diary, today I did not track my time.\n");

    // A file as long as a database, with a title of its own and counts that cannot be.
    std::string other = e2e::log_database(RECORDS);
    // Only the 28 bytes of the title change; the length still fits a database, so a check of the
    // size alone would let this file through.
    std::memcpy(&other[0], "NOT A CHRONOTAB DATA BASE!!!", 28);
    dir.write("CHRONTBP.L01", other);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"report"},
                                                  std::vector<std::string>{"import", "timewarrior", "-"}}) {
        // The interval is a valid one, so the import has nothing but the database to object to.
        Result r = run(dir, args, "[{\"start\":\"20261221T080000Z\",\"end\":\"20261221T081500Z\"}]");
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("is not a Chronotab log database"), std::string::npos) << r.err;
    }
    EXPECT_EQ(dir.read("CHRONTBP.L01"), other);
}

// Timewarrior's export as log records: a record a day an interval covers, the note from the
// annotation or the tags, the code from the first tag as the code entry takes it, fields cut
// to their widths, open intervals left out; all in one append behind the records there.
TEST(CliImport, TimewarriorIntervalsBecomeRecords) {
    testing_support::TempDir dir;
    dir.write("CHRONTBP.L01", e2e::log_database({RECORDS[0]}));
    // Read in UTC, the second interval crosses midnight and gives 02:00:00 on the 21st and
    // 01:30:00 on the 22nd. The fourth has no end and is skipped, so three intervals become four
    // records.
    std::string intervals = R"([
      {"id":4,"start":"20261221T080000Z","end":"20261221T093000Z","tags":["proj a","meeting"],"annotation":"Planning the week"},
      {"id":3,"start":"20261221T220000Z","end":"20261222T013000Z","tags":["late"]},
      {"id":2,"start":"20261222T100000Z","end":"20261222T100005Z","tags":["averyverylongtag"],
       "annotation":"Ünïcode in a note that runs on well beyond the fifty-three characters of the field"},
      {"id":1,"start":"20261222T120000Z","tags":["open"]}
    ])";
    Result r = run(dir, {"import", "timewarrior", "-"}, intervals);
    SCOPED_TRACE(r.err);
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("Imported 3 intervals as 4 records"), std::string::npos);
    EXPECT_NE(r.out.find("1 interval over midnight was filed as a record a day"), std::string::npos);
    EXPECT_NE(r.out.find("1 open interval (still being tracked) was left out"), std::string::npos);
    EXPECT_NE(r.out.find("1 note was cut to 53 characters"), std::string::npos);
    EXPECT_NE(r.out.find("1 code was cut to 6 characters"), std::string::npos);

    std::string db = database(dir);
    // Six blocks of 79 bytes: the header, the record already there and the four new ones.
    ASSERT_EQ(db.size(), size_t(79 * 6));
    // The header holds both counts as 32-bit integers at offsets 58 and 62, which are not aligned,
    // hence memcpy. They count records without the header: 1 + 4 = 5.
    int32_t total = 0, active = 0;
    std::memcpy(&total, db.data() + 58, 4);
    std::memcpy(&active, db.data() + 62, 4);
    EXPECT_EQ(total, 5);
    EXPECT_EQ(active, 5);
    // The header takes block 0, so record n, counted from 1, starts at 79 * n.
    auto record = [&](int n) { return db.substr(size_t(79 * n), 79); };
    auto field = [&](int n, size_t at, size_t width) { return record(n).substr(at, width); };
    EXPECT_EQ(record(1), e2e::log_database(RECORDS).substr(79, 79));   // the record there stays
    // A record is the date at 0, the time at 9, the note at 18 and the code at 72, each followed
    // by a NUL. The literal is split after \0 because the digits of the time would otherwise join
    // the octal escape, and the length is given because the string holds a NUL.
    EXPECT_EQ(field(2, 0, 17), std::string("12/21/26\0" "01:30:00", 17));
    EXPECT_EQ(field(2, 18, 53), std::string("Planning the week") + std::string(36, ' '));
    // The code comes from the first tag, "proj a": the space is dropped, the letters are made
    // upper case and a blank fills the sixth place.
    EXPECT_EQ(field(2, 72, 7), std::string("PROJA \0", 7));
    EXPECT_EQ(field(3, 0, 17), std::string("12/21/26\0" "02:00:00", 17));
    EXPECT_EQ(field(4, 0, 17), std::string("12/22/26\0" "01:30:00", 17));
    EXPECT_EQ(field(3, 18, 5), "late ");
    EXPECT_EQ(field(4, 72, 7), std::string("LATE  \0", 7));
    EXPECT_EQ(field(5, 9, 8), "00:00:05");
    // Ü and ï are stored as one byte each, as in code page 437, so the cut at 53 counts characters
    // and not UTF-8 bytes. The literal is split because the c of "code" is a hex digit and would
    // join the escape.
    EXPECT_EQ(field(5, 18, 53), "\x9An\x8B" "code in a note that runs on well beyond the fifty-");
    EXPECT_EQ(field(5, 72, 7), std::string("AVERYV\0", 7));

    // 01:00:00 from the old record, then 01:30:00, 02:00:00, 01:30:00 and 00:00:05 from the
    // import, make 06:00:05.
    Result totals = run(dir, {"report"});
    EXPECT_NE(totals.out.find("        5      06:00:05"), std::string::npos);
}

TEST(CliImport, ABadIntervalImportsNothing) {
    testing_support::TempDir dir;
    dir.write("CHRONTBP.L01", e2e::log_database(RECORDS));
    std::string before = database(dir);
    // The third case has a good interval before the bad one: the whole list must be checked before
    // anything is written. Messages number the intervals from 1 and call standard input "-".
    struct Case {
        std::string json, message;
    } cases[] = {
        {"{\"start\": 1}", "is not what `timew export` prints"},
        {"[{\"start\":\"20261221T080000Z\",\"end\":\"20261221T070000Z\"}]", "interval 1 of -: it ends before it starts"},
        {"[{\"start\":\"20261221T080000Z\",\"end\":\"20261221T090000Z\"},{\"start\":\"yesterday\",\"end\":\"today\"}]",
         "interval 2 of -: its start or end is not a time"},
        {"[{\"end\":\"20261221T090000Z\"}]", "interval 1 of -: it has no start"},
        {"[{\"start\":\"20900101T000000Z\",\"end\":\"20900101T010000Z\"}]", "outside the years the log keeps"},
        {"[1, 2", "is not what `timew export` prints"},
    };
    for (const Case& c : cases) {
        Result r = run(dir, {"import", "timewarrior", "-"}, c.json);
        SCOPED_TRACE(r.err);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos);
        EXPECT_EQ(database(dir), before);
    }
}

TEST(CliImport, MakesTheDatabaseWhenThereIsNoneYet) {
    testing_support::TempDir dir;
    Result r = run(dir, {"import", "timewarrior", "-"},
                   "[{\"start\":\"20261221T080000Z\",\"end\":\"20261221T081500Z\",\"tags\":[\"abc\"]}]");
    ASSERT_EQ(r.code, 0);
    std::string db = database(dir);
    // The header and one record.
    ASSERT_EQ(db.size(), size_t(79 * 2));
    EXPECT_EQ(db.substr(0, 29), std::string("CHRONOTAB PERSONAL DATA BASE\0", 29));
    EXPECT_EQ(db.substr(79, 17), std::string("12/21/26\0" "00:15:00", 17));
}

namespace {

// A work file with clock 2 running for an hour, clock 5 paused at 00:10:00, the rest off.
std::string work_file() {
    // 799 bytes are a 79-byte head and nine clocks of 80 bytes. Starting from zeros supplies the
    // NULs after the text fields and leaves each clock stopped with no time.
    std::string image(799, '\0');
    uint16_t format = 101, hotkey = 6;
    std::memcpy(&image[0], &format, 2);
    std::memcpy(&image[2], &hotkey, 2);
    // Nine bytes copy the eight characters and the literal's own NUL.
    std::memcpy(&image[16], "OFF     ", 9);
    std::memset(&image[25], ' ', 53);
    // calendar time: seconds since 1980-01-01 00:00 on the program's clock (TZ=UTC)
    int32_t calendar = int32_t(std::time(nullptr) - 315532800);
    // Within a clock the running flag is at 0, the start at 2, the accumulated seconds at 6, the
    // time text at 10, the note at 19 and the code at 73.
    for (int i = 0; i < 9; ++i) {
        char* c = &image[size_t(79 + 80 * i)];
        std::memcpy(c + 10, "OFF     ", 9);
        std::memset(c + 19, ' ', 53);
        std::memcpy(c + 73, "NONE  ", 7);
    }
    // Clock n starts at 79 + 80 * (n - 1), so clock 2 is at 159.
    char* two = &image[79 + 80];
    uint16_t running = 1;
    // The clock started an hour ago and has nothing accumulated, and its stored text stays
    // 00:00:00. The 01:00:00 the test expects can therefore only come from the start time and the
    // present.
    int32_t start = calendar - 3600, accumulated = 0;
    std::memcpy(two, &running, 2);
    std::memcpy(two + 2, &start, 4);
    std::memcpy(two + 6, &accumulated, 4);
    std::memcpy(two + 10, "00:00:00", 9);
    // Twenty characters without the NUL, so the blanks behind them still fill the field.
    std::memcpy(two + 19, "Writing \"the\" report", 20);
    std::memcpy(two + 73, "ABC   ", 7);
    // The running flag stays 0; the 600 accumulated seconds are what make this clock paused and
    // not off.
    char* five = &image[79 + 80 * 4];
    accumulated = 600;
    std::memcpy(five + 6, &accumulated, 4);
    std::memcpy(five + 10, "00:10:00", 9);
    std::memcpy(five + 19, "Calls", 5);
    return image;
}

}  // namespace

TEST(CliStatus, RunningAndPausedClocksInEachFormat) {
    testing_support::TempDir dir;
    // A missing work file is an ordinary state: exit code 0 and an idle answer.
    Result none = run(dir, {"status"});
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out, "No clock is running or paused.\n");
    EXPECT_EQ(run(dir, {"status", "--format", "waybar"}).out,
              "{\"text\": \"\", \"tooltip\": \"No clock is running or paused\", \"class\": \"idle\"}\n");

    dir.write("CHRONTBP.W01", work_file());
    // The running clock's time is an hour and the second or two the test takes.
    Result text = run(dir, {"status"});
    EXPECT_EQ(text.code, 0);
    // The cut leaves out the last digit of the seconds, so the check holds while the test takes
    // less than ten seconds.
    EXPECT_EQ(text.out.substr(0, 25), "clock 2  running  01:00:0");
    EXPECT_NE(text.out.find("ABC     Writing \"the\" report\nclock 5  paused   00:10:00  NONE    Calls\n"),
              std::string::npos);
    Result brief = run(dir, {"status", "--format", "short"});
    EXPECT_EQ(brief.out.substr(0, 10), "C2 01:00:0");
    // Position 10 is that changing digit; everything after it must match exactly.
    EXPECT_EQ(brief.out.substr(11), " ABC | C5 00:10:00 paused\n");
    Result json = run(dir, {"status", "--format", "json"});
    EXPECT_NE(json.out.find("{\"clock\": 2, \"state\": \"running\", \"elapsed\": \"01:00:0"), std::string::npos);
    EXPECT_NE(json.out.find("\"code\": \"ABC\", \"note\": \"Writing \\\"the\\\" report\"}"), std::string::npos);
    EXPECT_NE(json.out.find("{\"clock\": 5, \"state\": \"paused\", \"elapsed\": \"00:10:00\", \"seconds\": 600, "
                            "\"code\": \"NONE\", \"note\": \"Calls\"}"),
              std::string::npos);
    Result bar = run(dir, {"status", "--format", "waybar"});
    // One running clock decides the class, although another is paused. The line break between
    // clocks has to arrive as an escaped \n inside the JSON string.
    EXPECT_NE(bar.out.find("\"class\": \"running\""), std::string::npos);
    EXPECT_NE(bar.out.find("\\nclock 5  paused"), std::string::npos);

    // A work file of the wrong length is an error, unlike one that is not there.
    dir.write("CHRONTBP.W01", work_file().substr(0, 500));
    Result bad = run(dir, {"status"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("is not one of the clock panel's (it must be 799 bytes)"), std::string::npos);
}

// Export by the log manager's encoders over the log manager's selection, into a new file only.
TEST(CliExport, EachFormatOverTheSelection) {
    testing_support::TempDir dir;
    // A copy, because RECORDS is shared by the other tests and constant. The added note holds both
    // a quote and a comma, the two characters CSV has to protect.
    std::vector<e2e::FixtureRecord> records = RECORDS;
    records.push_back({"12/22/26", "00:01:00", "Quote \" and, comma", "Q     "});
    dir.write("CHRONTBP.L01", e2e::log_database(records));
    std::string before = database(dir);

    Result csv = run(dir, {"export", "--format", "csv", "--code", "abc", "--all", "abc.csv"});
    EXPECT_EQ(csv.code, 0) << csv.err;
    // The count goes to standard error even on success, so an empty standard error is no test for
    // a good export.
    EXPECT_EQ(csv.err, "chronotab: 3 records exported to abc.csv\n");
    // Padding blanks are trimmed, and only a field that needs it is quoted, here the note with the
    // comma.
    EXPECT_EQ(dir.read("abc.csv"), "12/31/99,01:00:00,Last of the century,ABC\r\n"
                                   "01/01/00,00:30:15,First of the next,ABC\r\n"
                                   "12/20/26,23:59:59,\"Inactive, long\",ABC\r\n");
    ASSERT_EQ(run(dir, {"export", "--format", "csv", "--from", "2026-12-22", "q.csv"}).code, 0);
    EXPECT_EQ(dir.read("q.csv"), "12/22/26,00:01:00,\"Quote \"\" and, comma\",Q\r\n");

    ASSERT_EQ(run(dir, {"export", "--format", "fixed", "--inactive", "x.fix"}).code, 0);
    // Date 8, time 8, note 53 and code 6 make 75 bytes, with no separator and no line end; the 14
    // characters of the note need 39 blanks.
    EXPECT_EQ(dir.read("x.fix"), "12/20/2623:59:59Inactive, long" + std::string(39, ' ') + "ABC   ");

    ASSERT_EQ(run(dir, {"export", "--format", "dbf", "--all", "all.dbf"}).code, 0);
    std::string table = dir.read("all.dbf");
    // A row is 76 bytes, one more than in the fixed format, for the deletion flag in front.
    ASSERT_EQ(table.size(), size_t(162 + 76 * 6));
    uint32_t count = 0;
    std::memcpy(&count, table.data() + 4, 4);
    EXPECT_EQ(count, 6u);
    // Inactive records are exported as deleted rows, marked with * in the dBASE way, where an
    // active row has a blank. Dates are YYYYMMDD.
    EXPECT_EQ(table.substr(162 + 76 * 3, 17), "*2026122023:59:59");   // the inactive one
    EXPECT_EQ(table.substr(162, 17), " 1999123101:00:00");

    ASSERT_EQ(run(dir, {"export", "--format", "json", "--to", "1999-12-31", "a.json"}).code, 0);
    EXPECT_EQ(dir.read("a.json"), "[\n  {\"record\": 1, \"date\": \"1999-12-31\", \"time\": \"01:00:00\", \"seconds\": 3600, "
                                  "\"note\": \"Last of the century\", \"code\": \"ABC\", \"active\": true}\n]\n");
    EXPECT_EQ(database(dir), before);
}

TEST(CliExport, NeverWritesOverAFileNorMakesOneOfTheSuites) {
    testing_support::TempDir dir;
    dir.write("CHRONTBP.L01", e2e::log_database(RECORDS));
    dir.write("mine.csv", "my own work\n");
    std::string before = database(dir);
    // The suite's names are refused in lower case and behind a full path too, and also when no
    // such file exists yet.
    struct Case {
        std::string file, message;
    } cases[] = {
        {"mine.csv", "mine.csv exists already: export writes a new file only"},
        {"CHRONTBP.L01", "is one of the suite's own files"},
        {"chrontbp.w01", "is one of the suite's own files"},
        {dir.file("CTLOGP.F01"), "is one of the suite's own files"},
        {"missing/dir/out.csv", "cannot make missing/dir/out.csv"},
    };
    for (const Case& c : cases) {
        Result r = run(dir, {"export", "--format", "csv", c.file});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(dir.read("mine.csv"), "my own work\n");
    EXPECT_FALSE(dir.exists("CHRONTBP.W01"));
    EXPECT_FALSE(dir.exists("CTLOGP.F01"));
    EXPECT_EQ(database(dir), before);
    EXPECT_EQ(run(dir, {"export", "out.csv"}).code, 2);   // the format is asked for
}

// A writer holding the database's lock: the command says that it waits, waits, and then does
// its work whole once the lock is given back.
TEST(CliLock, WaitsForTheWriterAndSaysSo) {
    testing_support::TempDir dir;
    dir.write("CHRONTBP.L01", e2e::log_database(RECORDS));
    std::string before = database(dir);
    int fd = ::open(dir.file("CHRONTBP.L01").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // The zeroed start and length cover the file to its end, however far it grows, and the process
    // id has to be 0 for the F_OFD commands.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // This lock belongs to the open file and not to the process. An ordinary record lock would be
    // lost as soon as this process closed the database again after reading it in database().
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLKW, &lock), 0);

    // start() and not run(), which would wait here for a child that is itself waiting for this
    // lock.
    pid_t pid = start(dir, {"import", "timewarrior", "-"},
                      "[{\"start\":\"20261221T080000Z\",\"end\":\"20261221T081500Z\",\"tags\":[\"abc\"]}]");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = 0;
    // With WNOHANG, 0 means the child has not ended; it also is not reaped, so finish() can still
    // wait for it.
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0);   // still waiting
    EXPECT_EQ(database(dir), before);
    EXPECT_EQ(dir.read(".stderr"), "chronotab: waiting for the log database: another program is writing it\n");
    // Unlocked explicitly: the child inherited a copy of fd at the fork, so closing it here alone
    // would not release the lock.
    lock.l_type = F_UNLCK;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    ::close(fd);

    Result r = finish(dir, pid);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(database(dir).size(), before.size() + 79);
    // The first 79 bytes are left out because the header's counts change; the old records must be
    // untouched.
    EXPECT_EQ(database(dir).substr(0, before.size()).substr(79), before.substr(79));
}
