// Log databases made by the tests, and a rig that runs CTLOGP on them headless.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "logdb/logdb.h"
#include "logman/logman.h"
#include "pc/keys.h"
#include "tests/support/headless_run.h"

using namespace screen;
using namespace logdb;
using namespace logman;

namespace logman_test {

// The rig's clock starts on 12/22/26 at 09:00.
constexpr const char TODAY[] = "12/22/26";

struct rec {
    const char* date;
    const char* time = "00:00:00";
    const char* note = "";
    const char* code = "NONE";
    bool inactive = false;
};

// An inactive record.
inline rec off(const char* date, const char* time = "00:00:00", const char* note = "",
               const char* code = "NONE") {
    return rec{date, time, note, code, true};
}

inline void padded(char* field, const char* text, int width) {
    std::memset(field, ' ', size_t(width));
    std::memcpy(field, text, std::strlen(text));
    field[width] = 0;
}

inline log_record make_record(const rec& r) {
    log_record out;
    std::memset(&out, 0, sizeof out);
    std::memcpy(out.DATE, r.date, 8);
    std::memcpy(out.TIME, r.time, 8);
    padded(out.NOTE, r.note, 53);
    padded(out.CODE, r.code, 6);
    if (r.inactive)
        out.DATE[0] = char(out.DATE[0] | LOG_INACTIVE_MARK);
    return out;
}

struct header_values {
    const char* last_clock = "12/20/26";
    const char* last_manager = "00/00/00";
    const char* last_purge = "00/00/00";
    int32_t total = INT32_MIN;   // INT32_MIN: counted from the records
};

inline std::string database_bytes(const std::vector<rec>& records, header_values hv = {}) {
    log_header h;
    init_log_header(&h, hv.last_clock);
    std::memcpy(h.last_manager_date, hv.last_manager, 9);
    std::memcpy(h.last_purge_date, hv.last_purge, 9);
    std::memcpy(h.reserved, "RESERVED", 9);
    int32_t active = 0;
    for (const rec& r : records)
        active += r.inactive ? 0 : 1;
    h.total_count = hv.total != INT32_MIN ? hv.total : int32_t(records.size());
    h.active_count = active + (h.total_count - int32_t(records.size()));
    h.inactive_count = h.total_count - h.active_count;
    std::string bytes(reinterpret_cast<const char*>(&h), 79);
    for (const rec& r : records) {
        log_record lr = make_record(r);
        bytes.append(reinterpret_cast<const char*>(&lr), 79);
    }
    return bytes;
}

// The log manager's rig: a temporary installation directory with a database in it.
struct Rig : testing_support::HeadlessRig {
    explicit Rig(const testing_support::RigOptions& o = {}) : HeadlessRig(o) {}

    // A header that counts more records than are given gets them as zero bytes (a sparse
    // file), so that the file holds every record it counts.
    void database(const std::vector<rec>& records, header_values hv = {})
    {
        dir.write("CHRONTBP.L01", database_bytes(records, hv));
        if (hv.total != INT32_MIN && hv.total > int32_t(records.size()))
            std::filesystem::resize_file(dir.file("CHRONTBP.L01"), (uintmax_t(hv.total) + 1) * 79);
    }
    int run() { return HeadlessRig::run(ctlogp_main, {"CTLOGP"}); }

    std::string file() const { return dir.read("CHRONTBP.L01"); }
    log_header header() const
    {
        log_header h;
        std::memcpy(&h, file().data(), 79);
        return h;
    }
    log_record record(int n) const
    {
        log_record r;
        std::memcpy(&r, file().data() + size_t(n) * 79, 79);
        return r;
    }
    // Beeps so far: each starts with its 1000 Hz tone.
    int beeps() const
    {
        int n = 0;
        for (const auto& t : machine.speaker_log)
            n += t.on && t.hz >= 990 && t.hz <= 1010;
        return n;
    }
    // A row as text with its trailing blanks removed; by default up to column 78 (inside
    // the box lines).
    std::string line(int r, int col = 0, int len = -1) const
    {
        std::string s = text(r, col, len < 0 ? 79 - col : len);
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
    // The record panel's fields.
    std::string panel_number() const
    {
        std::string s = line(6, 50, 11);
        return s.empty() || s[0] != ' ' ? s : s.substr(1);
    }
    std::string panel_date() const { return text(9, 40, 8); }
    std::string panel_note() const { return line(13, 40, 39); }
    std::string panel_code() const { return text(15, 40, 6); }
};

// Active Status from its start-up value ACTIVE: one SPACE gives INACTIVE, two give ALL.
inline void active_status_inactive(Rig& rig) {
    rig.fe.keys("a").key(pc::KEY_SPACE).key(pc::KEY_ESC);
}
inline void active_status_all(Rig& rig) {
    rig.fe.keys("a").key(pc::KEY_SPACE).key(pc::KEY_SPACE).key(pc::KEY_ESC);
}

// Names of records for tests: record i of n dated in order from 01/01/26.
inline std::vector<rec> numbered(int n) {
    static std::deque<std::string> notes;   // the texts the records point at stay put
    std::vector<rec> out;
    for (int i = 1; i <= n; ++i) {
        notes.push_back("Record " + std::to_string(i));
        rec r{"01/01/26"};
        r.note = notes.back().c_str();
        out.push_back(r);
    }
    return out;
}

// Records across three read-ahead buffers for the passes: record i is timed i seconds (so
// that a record left out or taken twice changes the total), every 500th in another shape;
// dated 01/01/26 to the end of the first buffer and 01/02/26 behind it; every third of code
// X; inactive on either side of where a pass hands records on (the 1024th and 1025th, the
// first buffer's last and the second's first) and the very last.
constexpr int PASS_RECORDS = 2 * LOG_AHEAD_RECORDS + 5;

inline bool pass_inactive(int i) {
    return i == 1024 || i == 1025 || i == 1026 || i == LOG_AHEAD_RECORDS || i == LOG_AHEAD_RECORDS + 1 ||
           i == PASS_RECORDS;
}

inline const std::vector<rec>& pass_records() {
    static std::deque<std::string> times;
    static std::vector<rec> records;
    if (!records.empty())
        return records;
    for (int i = 1; i <= PASS_RECORDS; ++i) {
        char t[16];
        if (i % 500 == 0)
            std::snprintf(t, sizeof t, "%d:%d:%d", i / 3600, i / 60 % 60, i % 60);
        else
            std::snprintf(t, sizeof t, "%02d:%02d:%02d", i / 3600, i / 60 % 60, i % 60);
        times.push_back(t);
        rec r{i <= LOG_AHEAD_RECORDS ? "01/01/26" : "01/02/26", times.back().c_str()};
        r.code = i % 3 == 0 ? "X" : "NONE";
        r.inactive = pass_inactive(i);
        records.push_back(r);
    }
    return records;
}

// Text of the frame presented last, without the blanks around it.
inline std::string frame_text(const Rig& rig, int row, int col, int len) {
    std::string s;
    for (int i = 0; i < len; ++i)
        s += char(rig.fe.last_cells[size_t((row * 80 + col + i) * 2)]);
    const size_t from = s.find_first_not_of(' ');
    return from == std::string::npos ? std::string() : s.substr(from, s.find_last_not_of(' ') + 1 - from);
}

}  // namespace logman_test
