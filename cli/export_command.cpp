// chronotab export: the selected records into a new file, by the log manager's encoders
// (Comma Delimited, Fixed Length, dBASE III) or as JSON. The file must not exist yet, so an
// export never writes over the log database, the work file, the form texts or anything else;
// a failed export leaves no file behind.
#include <cctype>
#include <cstring>
#include <string>

#include "cli/cli.h"
#include "logman/reports.h"
#include "pc/dos_files.h"

namespace cli {
using namespace logman;
using namespace logdb;

namespace {

export_file out;

// The installation directory's own files, which an export never makes even when they are
// not there yet (a work file made of CSV would stop the clock panel).
const char* const SUITE_FILES[] = {"\\CHRONTBP.L01", "\\CHRONTBP.W01", "\\CHRONTBP.BAK", "\\CHRONTBP.$$A",
                                   "\\CTLOGP.F01"};

bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i])))
            return false;
    return true;
}

bool suite_file(const std::string& file) {
    std::string target = pc::host_path(file.c_str());
    for (const char* name : SUITE_FILES) {
        std::string own;
        if (installation_path(name, &own) && same_name(target, pc::host_path(own.c_str())))
            return true;
    }
    return false;
}

// One record as a JSON object on a line of its own (the first without the comma before it).
void write_json_record(const log_record& record, int32_t number, bool inactive, bool first) {
    int32_t seconds = 0, minutes = 0, hours = 0;
    bool plain = add_elapsed(record.TIME, &hours, &minutes, &seconds);
    std::string iso = iso_date(record.DATE);
    std::string line = first ? "\n  " : ",\n  ";
    line += "{\"record\": " + std::to_string(number) + ", \"date\": " + (iso.empty() ? "null" : json_string(iso)) +
            ", \"time\": " + json_string(field_text(record.TIME, 8)) +
            ", \"seconds\": " + (plain ? std::to_string(int64_t(hours) * 3600 + minutes * 60 + seconds) : "null") +
            ", \"note\": " + json_string(field_text(record.NOTE, 53)) +
            ", \"code\": " + json_string(field_text(record.CODE, 6)) + ", \"active\": " + (inactive ? "false" : "true") +
            "}";
    export_put(&out, line.data(), uint32_t(line.size()));
}

}  // namespace

cli_exit run_export(const export_options& options) {
    selection sel;
    char code[7] = "      ";
    if (!build_selection(options.from, options.to, options.code, options.active, &sel, code))
        return CLI_USAGE;
    if (options.file.size() >= sizeof out.name)
        return cli_error(CLI_USAGE, "the file name " + options.file + " is longer than " +
                                        std::to_string(sizeof out.name - 1) + " characters");
    static log_db db;
    std::string path;
    if (!open_database(&db, &path))
        return CLI_FAILED;

    if (suite_file(options.file)) {
        (void)log_close(&db);
        return cli_error(CLI_FAILED, options.file + " is one of the suite's own files: export writes a new file only");
    }
    std::strcpy(out.name, options.file.c_str());
    int rc = pc::dos_create_new(out.name, 0, &out.handle);
    if (rc == pc::DOSERR_FILE_EXISTS) {
        (void)log_close(&db);
        return cli_error(CLI_FAILED, options.file + " exists already: export writes a new file only");
    }
    if (rc != pc::DOS_OK) {
        (void)log_close(&db);
        return cli_error(CLI_FAILED, "cannot make " + options.file);
    }
    out.used = 0;
    out.failed = false;
    bool dbase = options.format == "dbf", json = options.format == "json";
    if (dbase)
        put_dbase_header(0, &out);
    if (json)
        export_put(&out, "[", 1);

    // The pass holds the lock, as the report's does.
    uint32_t count = 0;
    rc = pass_selected(&db, sel, code, [&](const log_record& record, int32_t n, bool inactive) {
        if (options.format == "csv")
            write_record<encode_comma_record, COMMA_RECORD_ROOM>(&record, &out);
        else if (options.format == "fixed")
            write_record<encode_fixed_record, FIXED_RECORD_SIZE>(&record, &out);
        else if (dbase)
            write_record<encode_dbase_record, DBASE_RECORD_SIZE>(&record, &out);
        else
            write_json_record(record, n, inactive, count == 0);
        ++count;
        return !out.failed;
    });
    (void)log_close(&db);
    if (json)
        export_put(&out, count ? "\n]\n" : "]\n", count ? 3 : 2);
    export_finish(&out);
    if (dbase && !out.failed)
        write_dbase_header(count, &out);
    bool closed = pc::dos_close(out.handle) == pc::DOS_OK;
    if (rc != LOGDB_OK || out.failed || !closed) {
        pc::dos_delete(out.name);
        return cli_error(CLI_FAILED, rc != LOGDB_OK ? "cannot read " + shown_path(path) + "; no file was made"
                                                    : "cannot write " + options.file + "; no file was made");
    }
    std::fprintf(stderr, "chronotab: %u records exported to %s\n", unsigned(count), options.file.c_str());
    return CLI_OK;
}

}  // namespace cli
