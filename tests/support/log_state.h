// The log database as a reader sees it, for checks after a crash: the header and the records
// it counts, taken straight from the file.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "logdb/logdb.h"

using namespace logdb;

namespace testing_support {

struct LogState {
    bool exists = false;
    int64_t size = 0;
    int check = LOGDB_MISSING;              // log_check_header of the header, or LOGDB_MISSING
    log_header header{};
    std::vector<std::string> records;       // the counted records, 79 bytes each
    int32_t inactive_marks = 0;             // of the counted records

    // The counts equal the records and their marks.
    bool counts_match() const {
        return check == LOGDB_OK && header.total_count == int32_t(records.size()) &&
               header.inactive_count == inactive_marks &&
               header.active_count == int32_t(records.size()) - inactive_marks;
    }
};

inline LogState read_log_state(const std::string& host_path) {
    LogState s;
    std::ifstream in(host_path, std::ios::binary);
    if (!in)
        return s;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    s.exists = true;
    s.size = int64_t(bytes.size());
    if (bytes.size() < sizeof s.header) {
        s.check = LOGDB_SHORT;
        return s;
    }
    std::memcpy(&s.header, bytes.data(), sizeof s.header);
    s.check = log_check_header(&s.header, s.size);
    if (s.check != LOGDB_OK)
        return s;
    for (int32_t n = 1; n <= s.header.total_count; ++n) {
        s.records.push_back(bytes.substr(size_t(n) * LOG_RECORD_SIZE, LOG_RECORD_SIZE));
        s.inactive_marks += (uint8_t(s.records.back()[0]) & LOG_INACTIVE_MARK) != 0;
    }
    return s;
}

}  // namespace testing_support
