// Export Data: the three formats byte for byte and read back by other programs (Python's csv
// module, python3-dbf, python3-dbfread, LibreOffice), the file name dialogue, Append, and
// write errors that must not lose what the file held. The encoders alone, at the edges of
// their fields, are tested in export_encoders_test.cpp.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "logman/reports.h"
#include "tests/logman/fixture.h"


using namespace logman_test;

namespace {

// Names typed in the export are relative to the current directory: the test's directory.
struct InDirectory {
    explicit InDirectory(const std::string& dir) : before(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(before); }
    std::filesystem::path before;
};

struct ExportRig : Rig {
    ExportRig() : here(dir.path()) {}
    InDirectory here;
};

const uint16_t FORMAT_KEYS[] = {0, pc::KEY_F1, pc::KEY_F2, pc::KEY_F3};

// U, F2, the format, the name and ENTER.
void export_as(Rig& rig, int format, const char* name) {
    rig.fe.keys("u").key(pc::KEY_F2);
    rig.fe.key(FORMAT_KEYS[format]);
    rig.fe.keys(name).key(pc::KEY_ENTER);
}

// Runs a program and returns what it wrote on its standard output.
std::string output_of(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return "<popen failed>";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = pclose(p);
    if (rc != 0)
        out += "<exit " + std::to_string(rc) + ">";
    return out;
}

// The system's Python, where python3-dbf and python3-dbfread are installed.
std::string python(const std::string& script, const std::string& file) {
    return output_of("/usr/bin/python3 -c '" + script + "' '" + file + "' 2>&1");
}

bool have_soffice() {
    return std::system("command -v soffice >/dev/null 2>&1") == 0;
}

// LibreOffice's reading of a file, written out as tab-separated text without quoting and
// with values rather than their display (four-digit years); "<failed>" when it cannot load it.
std::string libreoffice_cells(const std::string& dir, const std::string& name, const std::string& infilter) {
    static int conversions = 0;
    std::string out_dir = dir + "/lo" + std::to_string(++conversions);
    // HOME is the test's directory too, so that nothing of LibreOffice's stays in the user's.
    std::string cmd = "cd '" + dir + "' && HOME='" + dir + "' soffice -env:UserInstallation=file://" + dir +
                      "/lo-profile --headless " + infilter +
                      " --convert-to 'csv:Text - txt - csv (StarCalc):9,0,76,1,,0,false,true,false'"
                      " --outdir '" + out_dir + "' '" + name + "' >/dev/null 2>&1";
    std::system(cmd.c_str());
    std::string path = out_dir + "/" + name.substr(0, name.rfind('.')) + ".csv";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "<failed>";
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    return text;
}

std::string blank_padded(const char* s, size_t n) {
    std::string t(s);
    t.resize(n, ' ');
    return t;
}

const std::vector<rec> CSV_RECORDS = {
    {"01/15/90", "01:02:03", "Call back", "NONE"},
    {"02/01/26", "00:10:00", "Smith, John", "CLIENT"},
    {"02/02/26", "00:20:00", "Said \"hi\", left", "X"},
    {"02/03/26", "00:30:00", "He said \"no\"", "Y"},
    off("02/04/26", "00:40:00", "", "Z"),
};

TEST(ReportsExport, CommaDelimitedBytes) {
    ExportRig rig;
    rig.database(CSV_RECORDS);
    active_status_all(rig);
    export_as(rig, EXPORT_COMMA, "out.csv");
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.dir.read("OUT.CSV"),
              "01/15/90,01:02:03,Call back,NONE\r\n"
              "02/01/26,00:10:00,\"Smith, John\",CLIENT\r\n"
              "02/02/26,00:20:00,\"Said \"\"hi\"\", left\",X\r\n"
              "02/03/26,00:30:00,\"He said \"\"no\"\"\",Y\r\n"
              "02/04/26,00:40:00,,Z\r\n");
    EXPECT_EQ(rig.panel_number(), "[none]");

    // Python's csv module reads the same texts back
    std::string read = python(
        "import csv,sys\n"
        "for row in csv.reader(open(sys.argv[1], newline=\"\")): print(\"|\".join(row))",
        rig.dir.file("OUT.CSV"));
    EXPECT_EQ(read,
              "01/15/90|01:02:03|Call back|NONE\n"
              "02/01/26|00:10:00|Smith, John|CLIENT\n"
              "02/02/26|00:20:00|Said \"hi\", left|X\n"
              "02/03/26|00:30:00|He said \"no\"|Y\n"
              "02/04/26|00:40:00||Z\n");
}

TEST(ReportsExport, FixedLengthRecords) {
    std::vector<rec> records = numbered(10);
    records[4].inactive = true;
    ExportRig rig;
    rig.database(records);
    active_status_all(rig);
    export_as(rig, EXPORT_FIXED, "out.txt");
    EXPECT_EQ(rig.run(), -1);
    std::string file = rig.dir.read("OUT.TXT");
    ASSERT_EQ(file.size(), 750u);
    EXPECT_EQ(file.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(file.substr(4 * 75, 75),
              std::string("01/01/26") + "00:00:00" + blank_padded("Record 5", 53) + "NONE  ");
}

TEST(ReportsExport, FixedLengthRecordsAcrossFullOutputBuffers) {
    // More records than one output buffer holds: every record whole and in order where the
    // buffer is written out and filled again.
    const int n = int(EXPORT_BUFFER_SIZE / 75) + 30;
    ExportRig rig;
    rig.database(numbered(n));
    export_as(rig, EXPORT_FIXED, "out.txt");
    EXPECT_EQ(rig.run(), -1);
    std::string file = rig.dir.read("OUT.TXT");
    ASSERT_EQ(file.size(), size_t(n) * 75);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(file.substr(size_t(i) * 75 + 16, 53), blank_padded(("Record " + std::to_string(i + 1)).c_str(), 53)) << i;
}

const std::vector<rec> DBF_RECORDS = {
    {"01/15/90", "01:02:03", "Call back", "NONE"},
    off("06/30/99", "00:10:00", "Inactive one", "OLD"),
    {"12/22/26", "23:59:59", "This year, \"quoted\"", "NEW"},
};

std::string dbase_bytes(const std::vector<rec>& records, uint32_t count) {
    std::string h(162, '\0');
    h[0] = 0x03;
    h[1] = char(126);                                   // 2026 - 1900
    h[2] = 12;
    h[3] = 22;
    h[4] = char(count & 0xFF);
    h[5] = char(count >> 8);
    h[8] = char(162);
    h[10] = 76;
    const char* names[] = {"DATE", "TIME", "NOTE", "CODE"};
    const char types[] = {'D', 'C', 'C', 'C'};
    const int lengths[] = {8, 8, 53, 6};
    for (int i = 0; i < 4; ++i) {
        size_t at = 32 + size_t(i) * 32;
        h.replace(at, 4, names[i]);
        h[at + 11] = types[i];
        if (types[i] == 'C')
            h.replace(at + 12, 4, "\x0F\x00\xF7\x4F", 4);
        h[at + 16] = char(lengths[i]);
    }
    h[160] = 0x0D;
    for (const rec& r : records) {
        std::string d = r.date;
        std::string century = std::stoi(d.substr(6)) >= 80 ? "19" : "20";
        h += std::string(r.inactive ? "*" : " ") + century + d.substr(6, 2) + d.substr(0, 2) + d.substr(3, 2) +
             r.time + blank_padded(r.note, 53) + blank_padded(r.code, 6);
    }
    return h;
}

const char* const DBFREAD_SCRIPT =
    "import sys, dbfread\n"
    "t = dbfread.DBF(sys.argv[1], load=True)\n"
    "for r in t.records: print(\"+\", r[\"DATE\"], r[\"TIME\"], r[\"NOTE\"], r[\"CODE\"], sep=\"|\")\n"
    "for r in t.deleted: print(\"*\", r[\"DATE\"], r[\"TIME\"], r[\"NOTE\"], r[\"CODE\"], sep=\"|\")\n";

const char* const DBF_SCRIPT =
    "import sys, dbf\n"
    "t = dbf.Table(sys.argv[1]); t.open()\n"
    "print(len(t))\n"
    "for r in t: print(\"*\" if dbf.is_deleted(r) else \"+\", r.date, r.time.strip(), r.note.strip(), r.code.strip(), sep=\"|\")\n";

TEST(ReportsExport, DbaseTable) {
    ExportRig rig;
    rig.database(DBF_RECORDS);
    active_status_all(rig);
    export_as(rig, EXPORT_DBASE, "out.dbf");
    EXPECT_EQ(rig.run(), -1);
    std::string file = rig.dir.read("OUT.DBF");
    ASSERT_EQ(file.size(), 390u);
    EXPECT_EQ(file, dbase_bytes(DBF_RECORDS, 3));
    EXPECT_EQ(file[162 + 76], '*');

    EXPECT_EQ(python(DBFREAD_SCRIPT, rig.dir.file("OUT.DBF")),
              "+|1990-01-15|01:02:03|Call back|NONE\n"
              "+|2026-12-22|23:59:59|This year, \"quoted\"|NEW\n"
              "*|1999-06-30|00:10:00|Inactive one|OLD\n");
    EXPECT_EQ(python(DBF_SCRIPT, rig.dir.file("OUT.DBF")),
              "3\n"
              "+|1990-01-15|01:02:03|Call back|NONE\n"
              "*|1999-06-30|00:10:00|Inactive one|OLD\n"
              "+|2026-12-22|23:59:59|This year, \"quoted\"|NEW\n");
}

TEST(ReportsExport, ManyRecordsGoOutEachOnceInOrderWithTheirCount) {
    // Records across three read-ahead buffers, inactive ones where the pass hands records on:
    // every selected record once and in order in each format, and a dBASE table's count. The
    // fixed-length formats carry TIME's eight bytes as the record holds them.
    const std::vector<rec>& all = pass_records();
    auto time_bytes = [](const rec& r) { return std::string(make_record(r).TIME, 8); };
    for (bool everyone : {false, true}) {
        std::vector<rec> selected;
        for (const rec& r : all)
            if (everyone || !r.inactive)
                selected.push_back(r);
        for (int format : {EXPORT_COMMA, EXPORT_FIXED, EXPORT_DBASE}) {
            SCOPED_TRACE(std::to_string(format) + (everyone ? " every record" : " the active ones"));
            ExportRig rig;
            rig.database(all);
            if (everyone)
                active_status_all(rig);
            export_as(rig, format, format == EXPORT_DBASE ? "out.dbf" : "out.txt");
            EXPECT_EQ(rig.run(), -1);
            std::string want = format == EXPORT_DBASE ? dbase_bytes({}, uint32_t(selected.size())) : "";
            for (const rec& r : selected) {
                const std::string date = r.date;
                if (format == EXPORT_COMMA)
                    want += date + "," + r.time + ",," + r.code + "\r\n";
                else if (format == EXPORT_FIXED)
                    want += date + time_bytes(r) + blank_padded("", 53) + blank_padded(r.code, 6);
                else
                    want += std::string(r.inactive ? "*" : " ") + "20" + date.substr(6, 2) + date.substr(0, 2) +
                            date.substr(3, 2) + time_bytes(r) + blank_padded("", 53) + blank_padded(r.code, 6);
            }
            const std::string got = rig.dir.read(format == EXPORT_DBASE ? "OUT.DBF" : "OUT.TXT");
            ASSERT_EQ(got.size(), want.size());
            EXPECT_TRUE(got == want);
        }
    }
}

TEST(ReportsExport, LibreOfficeReadsTheCommaDelimitedAndDbaseFiles) {
    if (!have_soffice())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: its read-back is not checked";
    ExportRig rig;
    rig.database(DBF_RECORDS);
    active_status_all(rig);
    export_as(rig, EXPORT_COMMA, "out.csv");
    export_as(rig, EXPORT_DBASE, "out.dbf");
    EXPECT_EQ(rig.run(), -1);

    std::string csv = libreoffice_cells(rig.dir.path(), "OUT.CSV", "--infilter=CSV:44,34,76,1");
    EXPECT_NE(csv.find("\tThis year, \"quoted\"\tNEW\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\tCall back\tNONE\n"), std::string::npos) << csv;

    std::string dbf = libreoffice_cells(rig.dir.path(), "OUT.DBF", "");
    if (dbf == "<failed>") {
        // is it the table, or LibreOffice without its dBase driver? A table made by python3-dbf
        python("import sys, dbf\n"
               "t = dbf.Table(sys.argv[1], \"NAME C(8)\", dbf_type=\"db3\"); t.open(dbf.READ_WRITE)\n"
               "t.append((\"X\",)); t.close()",
               rig.dir.file("REF.DBF"));
        if (libreoffice_cells(rig.dir.path(), "REF.DBF", "") == "<failed>")
            GTEST_SKIP() << "LibreOffice here cannot read dBase tables at all (no dBase driver: "
                            "Debian's libreoffice-base-drivers); the dBase read-back is not checked";
    }
    // the deleted (inactive) record is left out, as dBase programs do
    EXPECT_EQ(dbf,
              "DATE,D\tTIME,C,8\tNOTE,C,53\tCODE,C,6\n"
              "01/15/1990\t01:02:03\tCall back\tNONE\n"
              "12/22/2026\t23:59:59\tThis year, \"quoted\"\tNEW\n");
}

TEST(ReportsExport, AnExistingFile) {
    struct exists_case {
        uint16_t key;
        const char* content;        // of OUT.CSV afterwards
    };
    const std::string line = "01/01/26,00:00:00,Record 1,NONE\r\n";
    const exists_case cases[] = {
        {pc::KEY_F1, nullptr},      // Overwrite: the new line alone
        {pc::KEY_F2, "OLD\r\n"},    // Append: behind the old content
        {pc::KEY_ESC, "OLD\r\n"},   // Abort: as it was
    };
    for (const exists_case& c : cases) {
        ExportRig rig;
        rig.database(numbered(1));
        rig.dir.write("OUT.CSV", "OLD\r\n");
        export_as(rig, EXPORT_COMMA, "out.csv");
        rig.fe.call([&] {
            EXPECT_EQ(rig.line(23, 2, 22), "File currently exists!");
            EXPECT_EQ(rig.text(22, 26, 11), "    F1     ");
            EXPECT_EQ(rig.text(23, 26, 11), " Overwrite ");
            EXPECT_EQ(rig.text(23, 39, 8), " Append ");
            EXPECT_EQ(rig.text(23, 49, 10), " New Name ");
            EXPECT_EQ(rig.text(23, 61, 7), " Abort ");
            EXPECT_EQ(rig.attr(23, 61), ATTR_REVERSE);
        });
        rig.fe.key(c.key);
        EXPECT_EQ(rig.run(), -1);
        std::string expected = c.content ? c.content : "";
        if (c.key != pc::KEY_ESC)
            expected += line;
        EXPECT_EQ(rig.dir.read("OUT.CSV"), expected) << c.key;
        EXPECT_EQ(rig.text(22, 2, 6), "Either");
    }
}

TEST(ReportsExport, NewNameAsksAgainWithAnEmptyField) {
    ExportRig rig;
    rig.database(numbered(1));
    rig.dir.write("OUT.CSV", "OLD\r\n");
    export_as(rig, EXPORT_FIXED, "out.csv");
    rig.fe.key(pc::KEY_F3);
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(22, 2, 30), "Enter a filename (ESC aborts):");
        EXPECT_EQ(rig.text(22, 34, 43), std::string(43, ' '));
        EXPECT_EQ(rig.attr(22, 34), ATTR_REVERSE);
    });
    rig.fe.keys("other.txt").key(pc::KEY_ENTER);          // a new name: created
    export_as(rig, EXPORT_FIXED, "out.csv");
    rig.fe.key(pc::KEY_F3).key(pc::KEY_ESC);               // ESC at the new name ends it
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.dir.read("OUT.CSV"), "OLD\r\n");
    EXPECT_EQ(rig.dir.size("OTHER.TXT"), 75);
    EXPECT_EQ(rig.text(22, 2, 6), "Either");               // the dialogue lines are back
    EXPECT_EQ(rig.panel_number(), "[none]");
}

// A file that cannot be made or opened, as a new name, for Overwrite or for Append: the
// message, then the name is asked again and another name works.
TEST(ReportsExport, AFileThatCannotBeOpenedIsSaidAndTheNameAskedAgain) {
    struct open_case { const char* what; bool exists; uint16_t choice; pc::FileOp op; };
    const open_case cases[] = {
        {"a new file", false, 0, pc::FileOp::CREATE},
        {"Overwrite", true, pc::KEY_F1, pc::FileOp::CREATE},
        {"Append", true, pc::KEY_F2, pc::FileOp::OPEN},
    };
    for (const open_case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportRig rig;
        rig.database(numbered(1));
        if (c.exists)
            rig.dir.write("OUT.TXT", "OLD\r\n");
        rig.fe.keys("u").key(pc::KEY_F2).key(FORMAT_KEYS[EXPORT_FIXED]).keys("out.txt");
        if (c.exists)
            rig.fe.key(pc::KEY_ENTER);
        rig.fe.call([&] { rig.machine.inject_fault(c.op, 1); });
        rig.fe.key(c.exists ? c.choice : uint16_t(pc::KEY_ENTER));
        std::string message, prompt;
        rig.fe.call([&] { message = rig.line(22, 2); });
        rig.fe.key(pc::KEY_ENTER).call([&] { prompt = rig.line(22, 2, 30); });
        rig.fe.keys("other.txt").key(pc::KEY_ENTER);
        EXPECT_EQ(rig.run(), -1);
        EXPECT_EQ(message, "Can't open that file");
        EXPECT_EQ(prompt, "Enter a filename (ESC aborts):");
        EXPECT_EQ(rig.dir.size("OTHER.TXT"), 75);
        if (c.exists)
            EXPECT_EQ(rig.dir.read("OUT.TXT"), "OLD\r\n");
        else
            EXPECT_FALSE(rig.dir.exists("OUT.TXT"));
    }
}

TEST(ReportsExport, TheLogDatabaseIsNeverAnExportFile) {
    ExportRig rig;
    rig.database(numbered(2));
    const std::string before = rig.file();
    export_as(rig, EXPORT_FIXED, "chrontbp.l01");
    rig.fe.call([&] { EXPECT_EQ(rig.line(22, 2), "Can't export into the log database itself"); });
    rig.fe.key(pc::KEY_ENTER);
    rig.fe.call([&] { EXPECT_EQ(rig.line(22, 2, 30), "Enter a filename (ESC aborts):"); });
    rig.fe.key(pc::KEY_ESC);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.file(), before);
}

// Nor are the suite's other files beside it, under any name that reaches them: the file
// stays as it was, whether Overwrite or Append would have followed.
TEST(ReportsExport, TheSuitesOwnFilesAreNeverExportFiles) {
    struct own_case {
        const char* typed;
        const char* message;
    };
    const own_case cases[] = {
        {"chrontbp.w01", "Can't export into the clock program's work file"},
        {"work.lnk", "Can't export into the clock program's work file"},      // a second name
        {"work.sym", "Can't export into the clock program's work file"},      // a symbolic link
        {"ctlogp.f01", "Can't export into the form text file"},
        {"chrontbp.bak", "Can't export into the data base backup"},
    };
    for (const own_case& c : cases) {
        SCOPED_TRACE(c.typed);
        ExportRig rig;
        rig.database(numbered(2));
        rig.dir.write("CHRONTBP.W01", std::string(799, 'w'));
        std::filesystem::create_hard_link(rig.dir.file("CHRONTBP.W01"), rig.dir.file("WORK.LNK"));
        std::filesystem::create_symlink("CHRONTBP.W01", rig.dir.file("WORK.SYM"));
        rig.dir.write("CTLOGP.F01", "HEAD\r\n~FOOT\r\n~");
        rig.dir.write("CHRONTBP.BAK", rig.file());
        const std::string work = rig.dir.read("CHRONTBP.W01"), forms = rig.dir.read("CTLOGP.F01"),
                          backup = rig.dir.read("CHRONTBP.BAK");
        export_as(rig, EXPORT_COMMA, c.typed);
        rig.fe.call([&] { EXPECT_EQ(rig.line(22, 2), c.message); });
        rig.fe.key(pc::KEY_ENTER);
        rig.fe.call([&] { EXPECT_EQ(rig.line(22, 2, 30), "Enter a filename (ESC aborts):"); });
        rig.fe.key(pc::KEY_ESC);
        EXPECT_EQ(rig.run(), -1);
        EXPECT_EQ(rig.dir.read("CHRONTBP.W01"), work);
        EXPECT_EQ(rig.dir.read("CTLOGP.F01"), forms);
        EXPECT_EQ(rig.dir.read("CHRONTBP.BAK"), backup);
    }
}

// The same names before the suite has made those files (no clock program has saved its work
// yet, no zap made a backup): the export makes none of them, and leaves no file behind. The
// same name in another directory is an export file like any other.
TEST(ReportsExport, TheSuitesOwnFilesAreNotMadeBeforeTheSuiteMakesThem) {
    struct new_case {
        const char* typed;
        const char* message;     // nullptr: exported
        const char* left;        // the file the export leaves, or nullptr
    };
    const new_case cases[] = {
        {"chrontbp.w01", "Can't export into the clock program's work file", nullptr},
        {"CTLOGP.F01", "Can't export into the form text file", nullptr},
        {"./Chrontbp.Bak", "Can't export into the data base backup", nullptr},
        {"sub/chrontbp.w01", nullptr, "sub/CHRONTBP.W01"},
    };
    for (const new_case& c : cases) {
        SCOPED_TRACE(c.typed);
        ExportRig rig;
        rig.database(numbered(2));
        std::filesystem::create_directory(rig.dir.file("sub"));
        export_as(rig, EXPORT_COMMA, c.typed);
        if (c.message) {
            rig.fe.call([&] { EXPECT_EQ(rig.line(22, 2), c.message); });
            rig.fe.key(pc::KEY_ENTER);
            rig.fe.call([&] { EXPECT_EQ(rig.line(22, 2, 30), "Enter a filename (ESC aborts):"); });
            rig.fe.key(pc::KEY_ESC);
        }
        EXPECT_EQ(rig.run(), -1);
        int files = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(rig.dir.path()))
            files += e.is_regular_file();
        EXPECT_EQ(files, c.left ? 2 : 1);                  // the database, and the export if any
        if (c.left) {
            EXPECT_FALSE(rig.dir.read(c.left).empty());
        }
    }
}

TEST(ReportsExport, NothingSelectedTouchesNoFile) {
    ExportRig rig;
    rig.database({off("01/01/26")});
    rig.fe.keys("u").key(pc::KEY_F2);
    rig.fe.call([&] { EXPECT_EQ(rig.line(22, 2), "No matching records available"); });
    rig.fe.key(pc::KEY_ENTER).advance_ms(10);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.text(22, 2, 6), "Either");
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(rig.dir.path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);                                   // the database alone
}

TEST(ReportsExport, AppendToADbaseTableRaisesItsCount) {
    ExportRig rig;
    rig.database(DBF_RECORDS);
    export_as(rig, EXPORT_DBASE, "out.dbf");               // the two active records
    active_status_all(rig);
    export_as(rig, EXPORT_DBASE, "out.dbf");
    rig.fe.key(pc::KEY_F2);                                // append all three
    EXPECT_EQ(rig.run(), -1);
    std::string file = rig.dir.read("OUT.DBF");
    std::vector<rec> all = {DBF_RECORDS[0], DBF_RECORDS[2], DBF_RECORDS[0], DBF_RECORDS[1], DBF_RECORDS[2]};
    EXPECT_EQ(file, dbase_bytes(all, 5));
    EXPECT_EQ(python(DBFREAD_SCRIPT, rig.dir.file("OUT.DBF")),
              "+|1990-01-15|01:02:03|Call back|NONE\n"
              "+|2026-12-22|23:59:59|This year, \"quoted\"|NEW\n"
              "+|1990-01-15|01:02:03|Call back|NONE\n"
              "+|2026-12-22|23:59:59|This year, \"quoted\"|NEW\n"
              "*|1999-06-30|00:10:00|Inactive one|OLD\n");

    // a table whose records end in the end-of-file mark some programs write: the records go
    // where the mark was
    ExportRig marked;
    marked.database({DBF_RECORDS[0]});
    marked.dir.write("OUT.DBF", dbase_bytes({DBF_RECORDS[2]}, 1) + "\x1A");
    export_as(marked, EXPORT_DBASE, "out.dbf");
    marked.fe.key(pc::KEY_F2);
    EXPECT_EQ(marked.run(), -1);
    EXPECT_EQ(marked.dir.read("OUT.DBF"), dbase_bytes({DBF_RECORDS[2], DBF_RECORDS[0]}, 2));
}

TEST(ReportsExport, AppendRefusesAFileThatIsNotSuchATable) {
    std::string other_table = dbase_bytes({DBF_RECORDS[0]}, 1);
    other_table[32 + 16] = 10;                             // DATE of another length
    const std::string files[] = {"01/01/26,00:00:00,Record 1,NONE\r\n", other_table,
                                 dbase_bytes({DBF_RECORDS[0]}, 2)};   // counts a record more
    for (const std::string& before : files) {
        ExportRig rig;
        rig.database(numbered(1));
        rig.dir.write("OUT.DBF", before);
        export_as(rig, EXPORT_DBASE, "out.dbf");
        rig.fe.key(pc::KEY_F2);
        rig.fe.call([&] {
            EXPECT_EQ(rig.line(22, 2), "Can't append: that file is not a dBASE table of these four fields");
            EXPECT_EQ(rig.text(23, 65, 13), " Press ENTER ");
        });
        rig.fe.key(pc::KEY_ENTER);
        rig.fe.call([&] { EXPECT_EQ(rig.line(22, 2, 30), "Enter a filename (ESC aborts):"); });
        rig.fe.key(pc::KEY_ESC);
        EXPECT_EQ(rig.run(), -1);
        EXPECT_EQ(rig.dir.read("OUT.DBF"), before);
    }
}

TEST(ReportsExport, AWriteErrorRemovesANewFile) {
    for (pc::FileOp op : {pc::FileOp::WRITE, pc::FileOp::CLOSE}) {
        ExportRig rig;
        rig.database(numbered(3));
        rig.fe.keys("u").key(pc::KEY_F2).key(pc::KEY_F3).keys("out.dbf");
        rig.fe.call([&] { rig.machine.inject_fault(op, 1); });
        rig.fe.key(pc::KEY_ENTER);
        rig.fe.call([&] {
            EXPECT_EQ(rig.line(22, 2), "File I/O error! Attempting to delete corrupted export file...");
        });
        rig.fe.key(pc::KEY_ENTER);
        EXPECT_EQ(rig.run(), -1);
        EXPECT_FALSE(rig.dir.exists("OUT.DBF"));
        EXPECT_EQ(rig.text(22, 2, 6), "Either");
    }
}

TEST(ReportsExport, AFailedAppendLeavesTheOldContent) {
    struct append_case {
        int format;
        std::string before;
        int nth;                    // which write fails
        int short_bytes;            // what of it reaches the file
    };
    const std::string table = dbase_bytes({DBF_RECORDS[0], DBF_RECORDS[2]}, 2);
    const append_case cases[] = {
        {EXPORT_COMMA, "OLD LINE\r\n", 1, 20},
        {EXPORT_FIXED, "OLD RECORD", 1, -1},
        {EXPORT_DBASE, table, 1, 100},          // the first buffer of records, part written
        {EXPORT_DBASE, table, 2, -1},           // the second
        {EXPORT_DBASE, table, 3, 5},            // the header, torn
        {EXPORT_DBASE, table + "\x1A", 1, 3},   // over the end mark
        {EXPORT_DBASE, table + "\x1A", 3, -1},
    };
    for (const append_case& c : cases) {
        ExportRig rig;
        rig.database(numbered(int(EXPORT_BUFFER_SIZE / DBASE_RECORD_SIZE) + 1000));   // more than one buffer of output
        const char* name = c.format == EXPORT_DBASE ? "out.dbf" : "out.txt";
        rig.dir.write(c.format == EXPORT_DBASE ? "OUT.DBF" : "OUT.TXT", c.before);
        rig.fe.keys("u").key(pc::KEY_F2).key(FORMAT_KEYS[c.format]).keys(name).key(pc::KEY_ENTER);
        rig.fe.call([&] { rig.machine.inject_fault(pc::FileOp::WRITE, c.nth, c.short_bytes); });
        rig.fe.key(pc::KEY_F2);
        rig.fe.call([&] {
            EXPECT_EQ(rig.line(22, 2), "File I/O error! Restoring the export file to its prior content...");
        });
        rig.fe.key(pc::KEY_ENTER);
        EXPECT_EQ(rig.run(), -1);
        EXPECT_EQ(rig.dir.read(c.format == EXPORT_DBASE ? "OUT.DBF" : "OUT.TXT"), c.before)
            << c.format << " write " << c.nth;
    }
}

TEST(ReportsExport, AWriteThatFailsBehindTheEncodersUndoesTheExportAsAnyOther) {
    // Three buffers of output or more: from the second on, each buffer is handed over while
    // the one before is still being written. A failure met at a hand-over, or by the write
    // behind it (the file may grow no further than a limit), deletes the new file or cuts
    // the appended one back, with the same message as a failure of the one write.
    const int per_buffer = int(EXPORT_BUFFER_SIZE / FIXED_RECORD_SIZE);
    struct behind_case {
        const char* what;
        bool append;
        int records;
        int nth;                    // the write that an injected fault fails, or 0
        int short_bytes;
        rlim_t limit;               // the size the file may reach, or 0
    };
    const behind_case cases[] = {
        {"the second buffer, refused at its hand-over", false, per_buffer * 7 / 2, 2, 100, 0},
        {"the third buffer, appended", true, per_buffer * 7 / 2, 3, -1, 0},
        // the second buffer's write fails behind: heard of at the third's hand-over
        {"the file grows no further than 1.5 MB", false, per_buffer * 7 / 2, 0, -1, 3 << 19},
        {"the file grows no further than 1.5 MB, appended", true, per_buffer * 7 / 2, 0, -1, 3 << 19},
        // the third's: heard of at the end, before the last part is written
        {"the file grows no further than 2.5 MB", false, per_buffer * 7 / 2, 0, -1, 5 << 19},
    };
    const std::string before = "OLD RECORD\r\n";
    for (const behind_case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportRig rig;
        rig.database(numbered(c.records));
        if (c.append)
            rig.dir.write("OUT.TXT", before);
        rlimit unlimited{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
        auto sigxfsz = std::signal(SIGXFSZ, SIG_IGN);   // the write fails with EFBIG instead
        const rlimit limited{c.limit, unlimited.rlim_max};
        auto failing = [&] {
            if (c.nth)
                rig.machine.inject_fault(pc::FileOp::WRITE, c.nth, c.short_bytes);
            else
                setrlimit(RLIMIT_FSIZE, &limited);
        };
        rig.fe.keys("u").key(pc::KEY_F2).key(pc::KEY_F2).keys("out.txt");
        if (!c.append)
            rig.fe.call(failing);
        rig.fe.key(pc::KEY_ENTER);
        if (c.append) {
            rig.fe.call(failing);
            rig.fe.key(pc::KEY_F2);
        }
        rig.fe.call([&] {
            setrlimit(RLIMIT_FSIZE, &unlimited);
            EXPECT_EQ(rig.line(22, 2), c.append ? "File I/O error! Restoring the export file to its prior content..."
                                                : "File I/O error! Attempting to delete corrupted export file...");
        });
        rig.fe.key(pc::KEY_ENTER);
        EXPECT_EQ(rig.run(), -1);
        setrlimit(RLIMIT_FSIZE, &unlimited);
        std::signal(SIGXFSZ, sigxfsz);
        if (c.append)
            EXPECT_EQ(rig.dir.read("OUT.TXT"), before);
        else
            EXPECT_FALSE(rig.dir.exists("OUT.TXT"));
        EXPECT_EQ(rig.text(22, 2, 6), "Either");
    }
}

}  // namespace
