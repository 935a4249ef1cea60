// The command line's words, and what the subcommands share: dates, codes, paths, messages.
#include <CLI/CLI.hpp>

#include <climits>
#include <cstring>
#include <string>

#include "cli/cli.h"
#include "logman/logman.h"
#include "pc/dos_clock.h"
#include "pc/dos_files.h"
#include "pc/dos_process.h"
#include "pc/cp437.h"

namespace cli {
using namespace logman;
using namespace logdb;

namespace {

// The caller must already know that from + count lies inside text, since no length is tested here.
// parse_date_argument ensures it by comparing text.size() first in the same && chain.
bool all_digits(const std::string& text, size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// Works only on characters that all_digits has accepted, because anything else would still be
// folded into the value. For "2026" the value grows 2, 20, 202, 2026; the callers ask for at most
// four digits, so the int cannot overflow.
int number_at(const std::string& text, size_t from, size_t count) {
    int value = 0;
    for (size_t i = from; i < from + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// month must be 1 to 12, as it indexes DAYS directly. The century rule makes 2000 a leap year and
// 1900 not one, so February has 29 days in 2000 and 28 in 1900.
int days_in_month(int year, int month) {
    static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

// The selection options report and export share.
void add_selection_options(CLI::App* command, std::string* from, std::string* to, std::string* code, int* active) {
    // The options write through these pointers when app.parse runs, not here, so the strings and
    // the int must outlive the parse. chronotab_cli_main keeps them in its own option structs for
    // that reason.
    command->add_option("--from", *from, "first date (YYYY-MM-DD or MM/DD/YY)");
    command->add_option("--to", *to, "last date (YYYY-MM-DD or MM/DD/YY)");
    command->add_option("--code", *code, "only records with this code");
    auto* group = command->add_option_group("status", "records by status (active by default)");
    group->add_flag_callback("--active", [active] { *active = 1; }, "active records");
    group->add_flag_callback("--inactive", [active] { *active = 2; }, "inactive records");
    group->add_flag_callback("--all", [active] { *active = 0; }, "active and inactive records");
    // At most one of the three flags may be given: "--active --all" is a usage error instead of
    // the last one winning. With none of them, *active keeps the value the options struct began
    // with, 1.
    group->require_option(0, 1);
}

}  // namespace

cli_exit cli_error(cli_exit code, const std::string& message) {
    std::fprintf(stderr, "chronotab: %s\n", message.c_str());
    return code;
}

// The separators and the length pick the form, then the digits are read at fixed places, so
// "2026-1-5" is refused for want of its zeros. out is written only on success, and why only on
// failure.
bool parse_date_argument(const std::string& text, char out[9], std::string* why) {
    int year = 0, month = 0, day = 0;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-' && all_digits(text, 0, 4) && all_digits(text, 5, 2) &&
        all_digits(text, 8, 2)) {
        year = number_at(text, 0, 4), month = number_at(text, 5, 2), day = number_at(text, 8, 2);
    } else if (text.size() == 8 && text[2] == '/' && text[5] == '/' && all_digits(text, 0, 2) &&
               all_digits(text, 3, 2) && all_digits(text, 6, 2)) {
        // The year is widened to four digits here, before the calendar check, because whether
        // February has a 29th depends on the full year.
        month = number_at(text, 0, 2), day = number_at(text, 3, 2), year = window_year(number_at(text, 6, 2));
    } else {
        *why = "'" + text + "' is not a date: write YYYY-MM-DD or MM/DD/YY";
        return false;
    }
    // The order of the tests matters: month is proved to be 1 to 12 before days_in_month uses it
    // as an index. 2027-02-29 stops here, while 2028-02-29 passes.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) {
        *why = "'" + text + "' is not a day of the calendar";
        return false;
    }
    if (year < 1980 || year > 2079) {
        *why = "'" + text + "' is outside the years the log keeps (1980 to 2079)";
        return false;
    }
    format_date_text(out, year, month, day);
    return true;
}

// The key holds the date as the decimal number YYYYMMDD: 20261222 gives 2026 by / 10000, 12 by /
// 100 % 100 and 22 by % 100. A negative key means there is no date to show.
std::string iso_date(const char* date_text) {
    int32_t key = date_order_key(date_text);
    if (key < 0)
        return "";
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", int(key / 10000), int(key / 100 % 100), int(key % 100));
    return out;
}

// Blanks go wherever they stand and only a to z are raised, so "ab 1" becomes "AB1" and is stored
// as "AB1" with three blanks and a zero byte. Text that is empty or all blanks is refused.
bool parse_code_argument(const std::string& text, char out[7], std::string* why) {
    std::string code;
    for (char c : text)
        if (c != ' ')
            code += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    if (code.empty() || code.size() > 6) {
        *why = "'" + text + "' is not a code: 1 to 6 characters";
        return false;
    }
    std::string bytes = pc::utf8_to_cp437(code);
    // The length is tested again on the converted bytes, since these are what memcpy puts into the
    // 7 bytes of out.
    if (bytes.size() > 6) {
        *why = "'" + text + "' is not a code: 1 to 6 characters";
        return false;
    }
    std::memset(out, ' ', 6);
    std::memcpy(out, bytes.data(), bytes.size());
    out[6] = 0;
    return true;
}

// An empty HVDIR counts as unset, so a bare "\CHRONTBP.L01" is never built. The message is already
// printed when this returns false, and *path is then left as it was.
bool installation_path(const char* name, std::string* path) {
    const char* hvdir = pc::dos_getenv("HVDIR");
    if (!hvdir || !*hvdir) {
        cli_error(CLI_FAILED, "HVDIR is not set: it names the installation directory that holds the suite's files");
        return false;
    }
    if (std::strlen(hvdir) > size_t(HVDIR_LIMIT)) {
        cli_error(CLI_FAILED, "Environment variable too long: HVDIR is longer than 64 characters");
        return false;
    }
    *path = std::string(hvdir) + name;
    return true;
}

std::string shown_path(const std::string& dos_path) {
    return pc::host_path(dos_path.c_str());
}

// Only minutes and seconds are reduced modulo 60; the hours field grows past two digits when it
// must. 3725 gives 01:02:05 and 360000 gives 100:00:00.
std::string hms_text(int64_t seconds) {
    char out[32];
    std::snprintf(out, sizeof out, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return out;
}

std::string field_text(const char* field, int width) {
    int n = 0;
    while (n < width && field[n])
        ++n;
    // Trailing blanks are cut after the zero byte has been found, so the padding of a fixed-width
    // field goes while blanks inside the text stay. A field of blanks alone gives an empty string.
    while (n > 0 && field[n - 1] == ' ')
        --n;
    std::string out;
    for (int i = 0; i < n; ++i) {
        char bytes[4];
        int length = pc::utf8_encode(pc::cp437_to_unicode(uint8_t(field[i])), bytes);
        out.append(bytes, size_t(length));
    }
    return out;
}

std::string json_string(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            // The cast matters where char is signed: the bytes of a multi-byte UTF-8 character
            // would be negative, pass as below 0x20 and be escaped one by one. With it they are
            // copied unchanged.
            if (uint8_t(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(uint8_t(c)));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// An empty string means that criterion was not given. code_text is written only when a code is, so
// the caller fills it beforehand, as run_export does with six blanks.
bool build_selection(const std::string& from, const std::string& to, const std::string& code, int active,
                     selection* out, char code_text[7]) {
    std::string why;
    char start[9], end[9];
    if ((!from.empty() && !parse_date_argument(from, start, &why)) ||
        (!to.empty() && !parse_date_argument(to, end, &why)) ||
        (!code.empty() && !parse_code_argument(code, code_text, &why))) {
        cli_error(CLI_USAGE, why);
        return false;
    }
    *out = selection{};
    out->date_all = from.empty() && to.empty();
    // A missing end of the range becomes the lowest or highest int32_t, which leaves that side
    // open and lets the start and end comparison below work unchanged. start and end are read only
    // if parse_date_argument filled them.
    out->start_key = from.empty() ? INT32_MIN : date_order_key(start);
    out->end_key = to.empty() ? INT32_MAX : date_order_key(end);
    if (out->start_key > out->end_key) {
        cli_error(CLI_USAGE, "the first date " + from + " is later than the last date " + to);
        return false;
    }
    out->code_all = code.empty();
    out->tag = 0;
    out->active = active;
    // True only when no criterion narrows the pass; since active is 1 by default, leaving out
    // every option does not set it, but --all alone does.
    out->all = out->date_all && out->code_all && active == 0;
    return true;
}

// On success the database stays open and the caller must close it. *path is filled before the open
// is tried, so it can also serve later messages, as in run_export.
bool open_database(log_db* db, std::string* path) {
    if (!installation_path(LOG_FILE_NAME, path))
        return false;
    log_status rc = log_open(db, path->c_str());
    if (rc == LOGDB_OK)
        return true;
    std::string where = shown_path(*path);
    if (rc == LOGDB_MISSING)
        cli_error(CLI_FAILED, "there is no log database at " + where +
                                  " yet: file a timing from the clock panel (chrontbp) to make one");
    else if (rc == LOGDB_SHORT || rc == LOGDB_FOREIGN)
        cli_error(CLI_FAILED, where + " is not a Chronotab log database");
    else
        cli_error(CLI_FAILED, "cannot open " + where);
    return false;
}

log_status lock_database(log_db* db) {
    // This attempt only finds out whether to print the waiting message. The lock is given back at
    // once because log_lock below takes it for the pass; the code handed to cli_error is ignored.
    if (pc::dos_try_lock(db->handle) == pc::DOS_OK)
        pc::dos_unlock(db->handle);
    else
        cli_error(CLI_OK, "waiting for the log database: another program is writing it");
    return log_lock(db);
}

log_status pass_selected(log_db* db, const selection& sel, const char* code,
                  const std::function<bool(const log_record& record, int32_t number, bool inactive)>& take) {
    log_status rc = lock_database(db);
    for (int32_t n = 1; rc == LOGDB_OK && n <= db->header.total_count; ++n) {
        const log_record* record = log_record_at(db, n, &rc);
        if (!record) {
            if (rc == LOGDB_END)
                rc = LOGDB_OK;                   // the header counts more than the file holds
            break;
        }
        // the date's order ignores the inactive mark: the record is taken as it lies
        bool inactive = (uint8_t(record->DATE[0]) & LOG_INACTIVE_MARK) != 0;
        // When take returns false the pass ends but rc stays LOGDB_OK, so a caller that stops for
        // its own failure must remember it, as run_export does with out.failed.
        if (selection_matches(sel, code, *record, inactive, -1) && !take(*record, n, inactive))
            break;
    }
    (void)log_unlock(db);
    return rc;
}

int chronotab_cli_main(int argc, char** argv) {
    CLI::App app{"Chronotab from the command line: the clocks' status, totals, export and import, beside "
                 "the panels.",
                 "chronotab"};
    app.require_subcommand(1, 1);
    app.fallthrough(false);

    status_options status;
    auto* status_command = app.add_subcommand("status", "the running and paused clocks from the work file");
    status_command->add_option("--format", status.format, "text, short, json or waybar")
        ->check(CLI::IsMember({"text", "short", "json", "waybar"}));

    report_options report;
    auto* report_command = app.add_subcommand("report", "totals of the log database's records, as Display Totals");
    add_selection_options(report_command, &report.from, &report.to, &report.code, &report.active);
    report_command->add_option("--by", report.by, "one total a day or a code")->check(CLI::IsMember({"day", "code"}));
    report_command->add_option("--format", report.format, "table, csv or json")
        ->check(CLI::IsMember({"table", "csv", "json"}));

    export_options exporting;
    auto* export_command = app.add_subcommand("export", "the records into a new file, as the log manager exports them");
    add_selection_options(export_command, &exporting.from, &exporting.to, &exporting.code, &exporting.active);
    export_command->add_option("--format", exporting.format, "csv, fixed, dbf or json")
        ->required()
        ->check(CLI::IsMember({"csv", "fixed", "dbf", "json"}));
    export_command->add_option("FILE", exporting.file, "the file to make (it must not exist)")->required();

    import_options importing;
    auto* import_command = app.add_subcommand("import", "another time tracker's export, filed as log records");
    import_command->add_option("SOURCE", importing.source, "timewarrior")
        ->required()
        ->check(CLI::IsMember({"timewarrior"}));
    import_command->add_option("FILE", importing.file, "the JSON its export printed (- for standard input)")
        ->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // exit prints the help or the error text and returns 0 for a help request, which is no
        // failure. The library's various other codes are all folded into CLI_USAGE.
        int code = app.exit(e);
        return code == 0 ? CLI_OK : CLI_USAGE;
    }
    if (*status_command)
        return run_status(status);
    if (*report_command)
        return run_report(report);
    if (*export_command)
        return run_export(exporting);
    // No test is needed for import: exactly one subcommand is required, so once the other three
    // are ruled out it is the one that was given.
    return run_import(importing);
}

}  // namespace cli
