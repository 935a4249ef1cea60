// chronotab report: the totals of Display Totals over the selected records, in all or one a
// day or a code, as a table, CSV or JSON.
#include <cstring>
#include <map>
#include <string>

#include "cli/cli.h"
#include "logman/logman.h"

namespace cli {
using namespace logman;
using namespace logdb;

namespace {

// Sums of one group or of the whole report. Once an addition fails, overflow stays set and the
// hours, minutes and seconds no longer count, so each printer has to look at the flag or use
// text() instead of the bare sums.
struct total {
    int64_t records = 0;
    int32_t hours = 0, minutes = 0, seconds = 0;
    bool overflow = false;                       // more hours than the sums can hold
    void add(const log_record& record)
    {
        // Counted before the overflow test, so the number of records stays right even when the
        // time can no longer be summed.
        ++records;
        if (!overflow && !add_elapsed(record.TIME, &hours, &minutes, &seconds))
            overflow = true;
    }
    // Widened before the multiplication: 1,000,000 hours are 3,600,000,000 seconds, more than 32
    // bits hold.
    int64_t in_seconds() const { return int64_t(hours) * 3600 + minutes * 60 + seconds; }
    std::string text() const { return overflow ? "[greater than 2,000,000,000 hours]" : hms_text(in_seconds()); }
};

// The map's key only sorts; the name kept here is what the printers show.
struct group {
    std::string name;                            // the day (ISO 8601) or the code
    total sum;
};

std::string code_name(const char* code) {
    std::string name = field_text(code, 6);
    return name.empty() ? "(none)" : name;
}

// With an empty by there are no groups and no name column: the loop prints nothing and the last
// line is the whole result. Widths are minimums, so the long overflow text runs past its column
// uncut.
void print_table(const std::map<std::string, group>& groups, const total& all, const std::string& by) {
    const char* heading = by == "day" ? "DATE" : "CODE";
    if (!by.empty())
        std::printf("%-10s  %9s  %12s\n", heading, "RECORDS", "TOTAL");
    else
        std::printf("%9s  %12s\n", "RECORDS", "TOTAL");
    for (const auto& [key, g] : groups)
        std::printf("%-10s  %9lld  %12s\n", g.name.c_str(), static_cast<long long>(g.sum.records), g.sum.text().c_str());
    if (!by.empty())
        std::printf("%-10s  %9lld  %12s\n", "TOTAL", static_cast<long long>(all.records), all.text().c_str());
    else
        std::printf("%9lld  %12s\n", static_cast<long long>(all.records), all.text().c_str());
}

// Quotes a field only when it holds a comma, a quote or a line end, and doubles the quotes inside:
// A"B becomes "A""B".
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Grouped output has no totals row, so a reader can add up the column without counting anything
// twice; all is printed only when nothing is grouped.
void print_csv(const std::map<std::string, group>& groups, const total& all, const std::string& by) {
    if (!by.empty())
        std::printf("%s,", by == "day" ? "date" : "code");
    std::printf("records,seconds,total\n");
    auto line = [&](const std::string* name, const total& t) {
        if (name)
            std::printf("%s,", csv_field(*name).c_str());
        // An overflowed sum leaves the seconds column empty but keeps its comma, so the columns
        // still match the heading. Its text holds commas itself and has to go through csv_field.
        if (t.overflow)
            std::printf("%lld,,%s\n", static_cast<long long>(t.records), csv_field(t.text()).c_str());
        else
            std::printf("%lld,%lld,%s\n", static_cast<long long>(t.records), static_cast<long long>(t.in_seconds()),
                        t.text().c_str());
    };
    if (by.empty()) {
        line(nullptr, all);
        return;
    }
    for (const auto& [key, g] : groups)
        line(&g.name, g.sum);
}

// Gives members without braces, because the same text goes into each group's object and into the
// outermost one.
std::string json_total(const total& t) {
    std::string seconds = t.overflow ? "null" : std::to_string(t.in_seconds());
    return "\"records\": " + std::to_string(t.records) + ", \"seconds\": " + seconds +
           ", \"total\": " + json_string(t.text()) + (t.overflow ? ", \"overflow\": true" : "");
}

void print_json(const std::map<std::string, group>& groups, const total& all, const std::string& by) {
    std::string out = "{";
    if (!by.empty()) {
        // The plural is made from by itself: "day" gives the list "days", whose entries each have
        // a "day" member.
        out += "\"" + by + "s\": [";
        bool first = true;
        for (const auto& [key, g] : groups) {
            out += first ? "\n  " : ",\n  ";
            first = false;
            out += "{\"" + by + "\": " + json_string(g.name) + ", " + json_total(g.sum) + "}";
        }
        out += groups.empty() ? "],\n " : "\n ],\n ";
    }
    out += json_total(all) + "}\n";
    std::fputs(out.c_str(), stdout);
}

}  // namespace

// Nothing is printed until the pass has ended well, so a failed read leaves an error and no
// partial totals on standard output.
cli_exit run_report(const report_options& options) {
    selection sel;
    char code[7] = "      ";
    if (!build_selection(options.from, options.to, options.code, options.active, &sel, code))
        return CLI_USAGE;
    static log_db db;
    std::string path;
    if (!open_database(&db, &path))
        return CLI_FAILED;

    // The pass holds the lock, so that no record is rewritten under it and the count it
    // reads up to is the one the records were committed with.
    std::map<std::string, group> groups;
    total all;
    log_status rc = pass_selected(&db, sel, code, [&](const log_record& record, int32_t, bool) {
        all.add(record);
        if (options.by.empty())
            return true;
        std::string key, name;
        if (options.by == "day") {
            char order[16];
            // The map compares keys as text, so the number is padded to 11 digits: without the
            // zeros 10 would sort before 9.
            std::snprintf(order, sizeof order, "%011d", int(date_order_key(record.DATE)) + 1);
            key = order;
            name = iso_date(record.DATE);
            if (name.empty())
                name = "(none)";
        } else {
            // Grouped by the raw six bytes; two codes that differ in any byte stay apart, even if
            // their shown names were alike.
            key = std::string(record.CODE, 6);
            name = code_name(record.CODE);
        }
        // The first record of a key creates its group with zero sums.
        group& g = groups[key];
        g.name = name;
        g.sum.add(record);
        return true;
    });
    (void)log_close(&db);
    if (rc != LOGDB_OK)
        return cli_error(CLI_FAILED, "cannot read " + shown_path(path));

    if (options.format == "csv")
        print_csv(groups, all, options.by);
    else if (options.format == "json")
        print_json(groups, all, options.by);
    else
        print_table(groups, all, options.by);
    return CLI_OK;
}

}  // namespace cli
