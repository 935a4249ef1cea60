/*
 * Builds the bytes of a log database in memory: one header, then a fixed-size record for each
 * fixture, in the order given.
 */
#include "tests/e2e/support/log_fixture.h"

#include <cstring>

#include "logdb/logdb.h"

using namespace logdb;

namespace e2e {

namespace {

std::string record_bytes(const FixtureRecord& f) {
    log_record r;
    std::memset(&r, ' ', sizeof r);
    std::memcpy(r.DATE, f.date, 9);
    // The high bit of the date's first character marks a record inactive: '1' (31h) becomes B1h.
    if (f.inactive)
        r.DATE[0] = char(r.DATE[0] | 0x80);
    std::memcpy(r.TIME, f.time, 9);
    std::memcpy(r.NOTE, f.note, std::strlen(f.note));
    r.NOTE[53] = 0;
    std::memcpy(r.CODE, f.code, std::strlen(f.code));
    r.CODE[6] = 0;
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

}  // namespace

std::string log_database(const std::vector<FixtureRecord>& records) {
    log_header h;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.title, "CHRONOTAB PERSONAL DATA BASE", 29);
    std::memcpy(h.last_clock_date, "12/20/26", 9);
    std::memcpy(h.last_manager_date, "00/00/00", 9);
    std::memcpy(h.last_purge_date, "00/00/00", 9);
    h.format_mark = 101;
    // The header goes in first with zero counts to hold its place; the loop counts in h, and the
    // final copy puts the totals over it.
    std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
    for (const FixtureRecord& f : records) {
        bytes += record_bytes(f);
        ++h.total_count;
        ++(f.inactive ? h.inactive_count : h.active_count);
    }
    std::memcpy(bytes.data(), &h, sizeof h);
    return bytes;
}

}  // namespace e2e
