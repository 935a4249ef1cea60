// A log database (CHRONTBP.L01) for a test to start from, laid out byte for byte: the header
// as the clock program leaves it on 12/20/26 (no manager write, no zap), its counts those of
// the records, then the records.
//
//   dir.write("CHRONTBP.L01", e2e::log_database({{"12/01/26", "01:00:00", "Planning", "ABC   "},
//                                                 {"12/02/26", "00:30:00", "Calls", "NONE  ", true}}));
#pragma once
#include <string>
#include <vector>

namespace e2e {

struct FixtureRecord {
    const char* date;        // MM/DD/YY
    const char* time;        // HH:MM:SS
    const char* note;        // up to 53 characters, padded with spaces
    const char* code;        // up to 6 characters, padded with spaces
    bool inactive = false;   // the inactive mark on the date's first byte
};

std::string log_database(const std::vector<FixtureRecord>& records);

}  // namespace e2e
