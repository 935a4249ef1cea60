// chronotab import timewarrior FILE: the intervals that Timewarrior's `export` prints, filed as
// log records in one append (all of them or none), so that a user who switches keeps their
// history. Each interval becomes a record a day it covers (split at local midnight, as the
// clock program files a day's time on its day); the note is the annotation, or the tags when
// there is none; the code is the first tag, as the code entry takes it. What does not fit a
// field is cut to its width, and the summary says how often that happened.
#include <nlohmann/json.hpp>

#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "pc/dos_clock.h"
#include "pc/cp437.h"

namespace cli {
using namespace logdb;

namespace {

using nlohmann::json;

constexpr int64_t MAX_RECORD_SECONDS = 24 * 3600 - 1;   // a time text holds up to 23:59:59

struct import_counts {
    int64_t intervals = 0, records = 0, open = 0, split = 0, notes_cut = 0, codes_cut = 0;
};

// Timewarrior's UTC form 20261222T091500Z as seconds since 1970; false for anything else.
bool parse_utc(const std::string& text, int64_t* seconds) {
    if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z')
        return false;
    int v[6] = {};
    static constexpr int AT[6] = {0, 4, 6, 9, 11, 13}, WIDTH[6] = {4, 2, 2, 2, 2, 2};
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < WIDTH[f]; ++i) {
            char c = text[size_t(AT[f] + i)];
            if (c < '0' || c > '9')
                return false;
            v[f] = v[f] * 10 + (c - '0');
        }
    if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 60)
        return false;
    *seconds = pc::days_from_civil(v[0], unsigned(v[1]), unsigned(v[2])) * 86400 + v[3] * 3600 + v[4] * 60 + v[5];
    return true;
}

// The local calendar day of a moment, and the moment its next day begins.
bool local_day(int64_t at, int* year, int* month, int* day, int64_t* next_midnight) {
    std::time_t t = std::time_t(at);
    const std::tm* now = std::localtime(&t);
    if (!now)
        return false;
    std::tm local = *now;
    *year = local.tm_year + 1900, *month = local.tm_mon + 1, *day = local.tm_mday;
    std::tm next{};
    next.tm_year = local.tm_year, next.tm_mon = local.tm_mon, next.tm_mday = local.tm_mday + 1;
    next.tm_isdst = -1;
    std::time_t midnight = std::mktime(&next);
    if (midnight == std::time_t(-1) || int64_t(midnight) <= at)
        return false;
    *next_midnight = int64_t(midnight);
    return true;
}

// A text into a fixed field of width characters padded with blanks; true when it was cut.
bool put_field(const std::string& utf8, char* field, int width, bool as_code) {
    std::string bytes = pc::utf8_to_cp437(utf8);
    std::string kept;
    for (char c : bytes) {
        uint8_t b = uint8_t(c);
        if (as_code) {
            if (c == ' ' || b < 0x20)
                continue;                              // a code holds no blanks
            kept += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        } else {
            kept += b < 0x20 || b == 0x7F ? ' ' : c;   // a note holds no control characters
        }
    }
    bool cut = kept.size() > size_t(width);
    if (cut)
        kept.resize(size_t(width));
    std::memset(field, ' ', size_t(width));
    std::memcpy(field, kept.data(), kept.size());
    field[width] = 0;
    return cut;
}

// Seconds (0 to 23:59:59) as a time text.
void put_time(char* field, int64_t seconds) {
    int parts[3] = {int(seconds / 3600 % 24), int(seconds / 60 % 60), int(seconds % 60)};
    for (int i = 0; i < 3; ++i) {
        field[3 * i] = char('0' + parts[i] / 10);
        field[3 * i + 1] = char('0' + parts[i] % 10);
        field[3 * i + 2] = i < 2 ? ':' : 0;
    }
}

// One interval as records; false with why for an interval that is not one.
bool interval_records(const json& interval, std::vector<log_record>* out, import_counts* counts, std::string* why) {
    if (!interval.is_object() || !interval.contains("start") || !interval["start"].is_string()) {
        *why = "it has no start";
        return false;
    }
    if (!interval.contains("end")) {
        ++counts->open;                                // still being tracked
        return true;
    }
    int64_t start = 0, end = 0;
    if (!parse_utc(interval["start"].get<std::string>(), &start) || !interval["end"].is_string() ||
        !parse_utc(interval["end"].get<std::string>(), &end)) {
        *why = "its start or end is not a time as Timewarrior writes it (20261222T091500Z)";
        return false;
    }
    if (end < start) {
        *why = "it ends before it starts";
        return false;
    }
    std::vector<std::string> tags;
    if (interval.contains("tags")) {
        if (!interval["tags"].is_array()) {
            *why = "its tags are not a list";
            return false;
        }
        for (const json& tag : interval["tags"])
            if (tag.is_string())
                tags.push_back(tag.get<std::string>());
    }
    std::string note;
    if (interval.contains("annotation") && interval["annotation"].is_string())
        note = interval["annotation"].get<std::string>();
    if (note.empty())
        for (const std::string& tag : tags)
            note += (note.empty() ? "" : " ") + tag;

    log_record record{};
    bool note_cut = put_field(note, record.NOTE, 53, false);
    bool code_cut = false;
    if (tags.empty() || tags[0].find_first_not_of(' ') == std::string::npos)
        std::memcpy(record.CODE, "NONE  ", 7);
    else
        code_cut = put_field(tags[0], record.CODE, 6, true);
    counts->notes_cut += note_cut;
    counts->codes_cut += code_cut;

    size_t first = out->size();
    int64_t at = start;
    do {
        int year = 0, month = 0, day = 0;
        int64_t midnight = 0;
        if (!local_day(at, &year, &month, &day, &midnight) || year < 1980 || year > 2079) {
            *why = "it lies outside the years the log keeps (1980 to 2079)";
            return false;
        }
        int64_t piece_end = end < midnight ? end : midnight;
        int64_t seconds = piece_end - at;
        if (seconds > MAX_RECORD_SECONDS) {             // a day of 25 hours, at the clock change
            seconds = MAX_RECORD_SECONDS;
            piece_end = at + seconds;
        }
        format_date_text(record.DATE, year, month, day);
        put_time(record.TIME, seconds);
        out->push_back(record);
        at = piece_end;
    } while (at < end);
    ++counts->intervals;
    if (out->size() - first > 1)
        ++counts->split;
    return true;
}

// "1 interval", "2 intervals".
std::string counted(int64_t n, const std::string& thing) {
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

bool read_source(const std::string& file, std::string* text) {
    if (file == "-") {
        text->assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return !std::cin.bad();
    }
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

cli_exit run_import(const import_options& options) {
    std::string text;
    if (!read_source(options.file, &text))
        return cli_error(CLI_FAILED, "cannot read " + options.file);
    json intervals = json::parse(text, nullptr, false);
    if (intervals.is_discarded() || !intervals.is_array())
        return cli_error(CLI_FAILED, options.file + " is not what `timew export` prints (a JSON list of intervals)");

    std::vector<log_record> records;
    import_counts counts;
    for (size_t i = 0; i < intervals.size(); ++i) {
        std::string why;
        if (!interval_records(intervals[i], &records, &counts, &why))
            return cli_error(CLI_FAILED, "interval " + std::to_string(i + 1) + " of " + options.file + ": " + why +
                                             "; nothing was imported");
    }

    std::string path;
    if (!installation_path(LOG_FILE_NAME, &path))
        return CLI_FAILED;
    char today[9];
    today_date_text(today);
    // A database that is not there yet is made as the clock program makes it.
    static log_db db;
    log_status rc = log_open(&db, path.c_str());
    if (rc == LOGDB_MISSING) {
        int created = 0;
        rc = log_append_timings(path.c_str(), today, nullptr, 0, &created);
        if (rc == LOGDB_OK)
            rc = log_open(&db, path.c_str());
    }
    if (rc == LOGDB_FOREIGN || rc == LOGDB_SHORT)
        return cli_error(CLI_FAILED, shown_path(path) + " is not a Chronotab log database; nothing was imported");
    if (rc != LOGDB_OK)
        return cli_error(CLI_FAILED, "cannot write " + shown_path(path) + "; nothing was imported");
    rc = lock_database(&db);
    if (rc == LOGDB_OK && int64_t(db.header.total_count) + int64_t(records.size()) > INT32_MAX)
        rc = LOGDB_FULL;
    if (rc == LOGDB_OK && !records.empty())
        rc = log_append_records(&db, records.data(), int32_t(records.size()), today);
    (void)log_unlock(&db);
    (void)log_close(&db);
    if (rc == LOGDB_FULL)
        return cli_error(CLI_FAILED, "the log database cannot hold so many records; nothing was imported");
    if (rc != LOGDB_OK)
        return cli_error(CLI_FAILED, "cannot write " + shown_path(path) + "; nothing was imported");

    std::printf("Imported %s as %s into %s.\n", counted(counts.intervals, "interval").c_str(),
                counted(int64_t(records.size()), "record").c_str(), shown_path(path).c_str());
    if (counts.split)
        std::printf("%s over midnight %s filed as a record a day.\n", counted(counts.split, "interval").c_str(),
                    counts.split == 1 ? "was" : "were");
    if (counts.open)
        std::printf("%s (still being tracked) %s left out.\n", counted(counts.open, "open interval").c_str(),
                    counts.open == 1 ? "was" : "were");
    if (counts.notes_cut)
        std::printf("%s %s cut to 53 characters.\n", counted(counts.notes_cut, "note").c_str(),
                    counts.notes_cut == 1 ? "was" : "were");
    if (counts.codes_cut)
        std::printf("%s %s cut to 6 characters.\n", counted(counts.codes_cut, "code").c_str(),
                    counts.codes_cut == 1 ? "was" : "were");
    return CLI_OK;
}

}  // namespace cli
