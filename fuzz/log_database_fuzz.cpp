// The log database's reader and writers over any file: the bytes are the file "CHRONTBP.L01"
// of an installation directory, then the clock's append, the log manager's open (which takes
// counts off the marks from the records), its passes over the records in both directions, a
// change of marks and an append run on it. Each result is checked against the bytes:
//   - a file that is not a log database (log_check_header) is refused and left byte for byte;
//   - a log database gets the new records right behind the records its header counts, and
//     afterwards is exactly (total_count + 1) * 79 bytes, the old records unchanged;
//   - after the log manager's open the counts add up, and once a change of marks was made they
//     equal the marks.
//
// The first input byte steers the run: bits 0-1 the timings the clock files (0 to 3), bit 2
// whether the log manager runs, bit 3 whether it inactivates (else reactivates) its record,
// bits 4-7 which record (1 to 16). The rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "logdb/logdb.h"
#include "pc/host/front/headless.h"
#include "pc/machine.h"

using namespace logdb;

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "log database fuzz: %s\n", what);
        std::abort();
    }
}

struct place {
    std::string dir, file, dos_path;
    pc::host::Headless fe{pc::host::local_time_us(2026, 12, 22, 9)};
    pc::Machine machine{fe, pc::MachineConfig{}};
    place()
    {
        // memory, where the file layer's flushes to the disk cost nothing, when there is one
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        // a name of its own, so that fuzzers running at once never share the file
        std::random_device random;
        dir = (base / ("chronotab-logdb-fuzz-" + std::to_string(random()) + "-" + std::to_string(random())))
                  .string();
        std::filesystem::create_directories(dir);
        file = dir + "/CHRONTBP.L01";
        dos_path = dir + LOG_FILE_NAME;
    }
};

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_all(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

log_header header_of(const std::string& bytes) {
    log_header h;
    std::memcpy(&h, bytes.data(), sizeof h);
    return h;
}

// A database as every writer must leave it: a header of a log database and nothing behind
// the records it counts.
void check_whole(const std::string& bytes, const char* what) {
    check(bytes.size() >= 79, what);
    log_header h = header_of(bytes);
    check(log_check_header(&h, int64_t(bytes.size())) == LOGDB_OK, what);
    check(int64_t(bytes.size()) == (int64_t(h.total_count) + 1) * 79, what);
}

int32_t marks_of(const std::string& bytes, int32_t total) {
    int32_t inactive = 0;
    for (int32_t n = 1; n <= total; ++n)
        inactive += (uint8_t(bytes[size_t(n) * 79]) & LOG_INACTIVE_MARK) != 0;
    return inactive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static place* p = [] {
        auto* made = new place;
        static std::string dir = made->dir;
        std::atexit([] { std::filesystem::remove_all(dir); });
        return made;
    }();
    if (size < 1 || size > 64 * 1024)
        return 0;
    uint8_t steer = data[0];
    write_all(p->file, data + 1, size - 1);
    std::string before = read_all(p->file);
    log_header old{};
    int old_check = before.size() < 79 ? LOGDB_SHORT : LOGDB_OK;
    if (old_check == LOGDB_OK) {
        old = header_of(before);
        old_check = log_check_header(&old, int64_t(before.size()));
    }

    // The clock files up to three timings.
    int timings = steer & 3;
    log_entry entries[3];
    for (int i = 0; i < timings; ++i) {
        std::memset(&entries[i], ' ', sizeof entries[i]);
        std::memcpy(entries[i].TIME, "00:00:0", 7);
        entries[i].TIME[7] = char('1' + i);
        entries[i].TIME[8] = 0;
        entries[i].NOTE[53] = 0;
        std::memcpy(entries[i].CODE, "FUZZ  ", 7);
    }
    log_status rc = log_append_timings(p->dos_path.c_str(), "12/22/26", entries, timings, nullptr);
    std::string after = read_all(p->file);
    bool torn_creation = before.size() < 79 && (before.empty() || std::memcmp(before.data(), LOG_TITLE,
                                                before.size() < 29 ? before.size() : 29) == 0);
    if (old_check == LOGDB_OK || torn_creation) {
        check(rc == LOGDB_OK, "a log database takes the timings");
        if (timings == 0 && old_check == LOGDB_OK)
            check(after == before, "a log of no timings writes nothing");
        else
            check_whole(after, "the database after the clock's append");
        int32_t counted = old_check == LOGDB_OK ? old.total_count : 0;
        check(header_of(after).total_count == counted + timings, "the header counts the new timings");
        if (old_check == LOGDB_OK)
            check(after.compare(79, size_t(counted) * 79, before, 79, size_t(counted) * 79) == 0,
                  "the counted records are unchanged");
        for (int i = 0; i < timings; ++i)
            check(std::memcmp(after.data() + size_t(counted + 1 + i) * 79 + 9, &entries[i], 70) == 0,
                  "a timing right behind the counted records");
    } else {
        check(rc != LOGDB_OK, "a file that is not a log database is refused");
        check(after == before, "a refused file is left as it was");
        return 0;
    }
    if (!(steer & 4))
        return 0;

    // The log manager.
    static log_db db;
    rc = log_open(&db, p->dos_path.c_str());
    check(rc == LOGDB_OK, "the log manager opens what the clock wrote");
    int64_t total = db.header.total_count;
    check(db.header.active_count + int64_t(db.header.inactive_count) == total, "the counts add up once opened");
    std::string opened = read_all(p->file);
    log_record r;
    int32_t inactive = 0;
    for (int32_t n = 1; n <= total; ++n) {
        check(log_read_record(&db, n, &r) == LOGDB_OK, "a counted record reads forward");
        check(std::memcmp(&r, opened.data() + size_t(n) * 79, 79) == 0, "forward: the record's bytes");
        inactive += record_inactive(&r);
    }
    check(inactive == marks_of(opened, int32_t(total)), "the marks read");
    // Counts that add up but are off the marks (left by an older writer) are found only when
    // a change cannot take them.
    bool counts_were_marks = db.header.inactive_count == inactive;
    if (int64_t(opened.size()) < (total + 2) * 79)
        check(log_read_record(&db, int32_t(total) + 1, &r) == LOGDB_END, "no record behind the records");
    for (int32_t n = int32_t(total); n >= 1; --n) {
        check(log_read_record(&db, n, &r) == LOGDB_OK, "a counted record reads backward");
        check(std::memcmp(&r, opened.data() + size_t(n) * 79, 79) == 0, "backward: the record's bytes");
    }

    int32_t n = 1 + (steer >> 4);
    if (n <= total) {
        check(log_read_record(&db, n, &r) == LOGDB_OK, "the record to change");
        bool to_inactive = (steer & 8) != 0;
        if (record_inactive(&r) != to_inactive) {
            int delta = to_inactive ? -1 : +1;
            set_record_inactive(&r, to_inactive);
            check(log_lock(&db) == LOGDB_OK, "the lock");
            check(log_announce_marks(&db, delta) == LOGDB_OK, "the announced change");
            check(log_write_record(&db, n, &r) == LOGDB_OK, "the record's rewrite");
            check(log_write_header(&db, delta, "12/24/26") == LOGDB_OK, "the header's write");
            (void)log_unlock(&db);
            std::string changed = read_all(p->file);
            check(changed.size() == opened.size(), "a change of marks keeps the file's length");
            log_header h = header_of(changed);
            check(log_check_header(&h, int64_t(changed.size())) == LOGDB_OK, "a log database after a change");
            check(h.active_count + int64_t(h.inactive_count) == h.total_count, "the counts add up after a change");
            check(!counts_were_marks || h.inactive_count == marks_of(changed, h.total_count),
                  "the counts equal the marks after a change");
        }
    }
    log_record made;
    std::memset(&made, ' ', sizeof made);
    std::memcpy(made.DATE, "12/24/26", 9);
    made.TIME[8] = made.NOTE[53] = made.CODE[6] = 0;
    if (total < LOG_MAX_RECORDS) {
        check(log_append_record(&db, &made, "12/24/26") == LOGDB_OK, "the log manager's append");
        std::string appended = read_all(p->file);
        check_whole(appended, "the database after the log manager's append");
        check(header_of(appended).total_count == total + 1, "the new record counted");
    }
    (void)log_close(&db);
    return 0;
}
