// The `chronotab` command line: status, report, export and import beside the panels. It reads
// and writes the same files through the same locks as the clock program and the log manager,
// never the screen, so it can run while a resident clock program owns the terminal.
//
// Messages go to standard error as "chronotab: ...", results to standard output. Exit codes:
// 0 done, 1 the files said no (missing, locked, not a database, a failed write), 2 the command
// line was wrong.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "logdb/logdb.h"

namespace logman {
struct selection;
}

namespace cli {

// How a subcommand ended: the program's exit code.
enum cli_exit : int { CLI_OK = 0, CLI_FAILED = 1, CLI_USAGE = 2 };

// The entry the thin main runs on a machine without a screen.
int chronotab_cli_main(int argc, char** argv);

// --- what the subcommands share (command_line.cpp) -----------------------------------------

// "chronotab: " and the message on standard error; returns code.
cli_exit cli_error(cli_exit code, const std::string& message);
// A date typed on the command line: ISO 8601 (2026-12-22) or the suite's own MM/DD/YY, the
// year in the suite's window (1980 to 2079). False, with why, for anything else.
bool parse_date_argument(const std::string& text, char out[9], std::string* why);
// ISO 8601 (YYYY-MM-DD) of a date text; "" for the no-date text or one that is not a date.
std::string iso_date(const char* date_text);
// A code as the log manager's code criterion takes it: upper case, blanks dropped, at most 6
// characters, padded with blanks.
bool parse_code_argument(const std::string& text, char out[7], std::string* why);
// The installation directory's file name: HVDIR followed by name ("\CHRONTBP.L01").
bool installation_path(const char* name, std::string* path);
// A DOS path of the installation directory as the user's file system names it.
std::string shown_path(const std::string& dos_path);
// Total seconds as the suite writes a total: hours (not taken modulo 24), minutes, seconds.
std::string hms_text(int64_t seconds);
// A field of a record (up to its zero byte, at most width) as UTF-8, blanks at its end cut.
std::string field_text(const char* field, int width);
// Text as JSON writes a string (with its quotes).
std::string json_string(const std::string& utf8);

// The criteria of report and export as the log manager works them out (tags count for
// nothing here); false, with the message said, for a bad date or code.
bool build_selection(const std::string& from, const std::string& to, const std::string& code, int active,
                     logman::selection* out, char code_text[7]);
// Opens the log database for a pass; false, with the message said, when it cannot be.
bool open_database(logdb::log_db* db, std::string* path);
// Takes the database's lock as every writer does, waiting while another program holds it
// (and saying so on standard error, so that a script that seems to hang tells why).
logdb::log_status lock_database(logdb::log_db* db);

// A pass over the records that meet the criteria, under the database's lock and in record
// order: take gets each as the file holds it (the inactive mark on DATE), its number and its
// mark, and returns false to end the pass. LOGDB_OK, or the failure of a read or the lock.
logdb::log_status pass_selected(logdb::log_db* db, const logman::selection& sel, const char* code,
                  const std::function<bool(const logdb::log_record& record, int32_t number, bool inactive)>& take);

// --- the subcommands ------------------------------------------------------------------------

struct status_options {
    std::string format = "text";       // text, short, json, waybar
};
[[nodiscard]] cli_exit run_status(const status_options& options);

struct report_options {
    std::string from, to, code;        // empty: any
    int active = 1;                    // 0 all, 1 active, 2 inactive (as the log manager)
    std::string by;                    // "", "day" or "code"
    std::string format = "table";      // table, csv, json
};
[[nodiscard]] cli_exit run_report(const report_options& options);

struct export_options {
    std::string format;                // csv, fixed, dbf, json
    std::string file;                  // a new file
    std::string from, to, code;
    int active = 1;
};
[[nodiscard]] cli_exit run_export(const export_options& options);

struct import_options {
    std::string source;                // "timewarrior"
    std::string file;                  // "-": standard input
};
[[nodiscard]] cli_exit run_import(const import_options& options);

}  // namespace cli
