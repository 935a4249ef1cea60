// Appends timings to a log database, as the clock program (or the log manager) does, many
// times over: the test runs two of these at once on one file.
//
//   logdb_appender PATH clock|manager COUNT CODE STATE_DIR
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "logdb/logdb.h"
#include "pc/host/front/headless.h"
#include "pc/machine.h"

using namespace logdb;

namespace {

void fill_entry(log_entry* e, const char* code, int i) {
    std::memset(e, ' ', sizeof *e);
    std::memcpy(e->TIME, "00:00:01", 9);
    char note[64];
    std::snprintf(note, sizeof note, "%s %d", code, i);
    std::memcpy(e->NOTE, note, std::strlen(note));
    e->NOTE[53] = 0;
    std::memcpy(e->CODE, code, std::strlen(code) < 6 ? std::strlen(code) : 6);
    e->CODE[6] = 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6)
        return 2;
    const char* path = argv[1];
    bool manager = std::strcmp(argv[2], "manager") == 0;
    int count = std::atoi(argv[3]);
    const char* code = argv[4];
    pc::host::Headless fe(pc::host::local_time_us(2026, 12, 22, 9));
    pc::MachineConfig config;
    config.state_dir = argv[5];
    pc::Machine machine(fe, config);

    static log_db db;
    if (manager && log_open(&db, path) != LOGDB_OK)
        return 3;
    for (int i = 0; i < count; ++i) {
        log_entry e;
        fill_entry(&e, code, i);
        if (!manager) {
            if (log_append_timings(path, "12/22/26", &e, 1, nullptr) != LOGDB_OK)
                return 4;
            continue;
        }
        log_record r;
        std::memcpy(r.DATE, "12/22/26", 9);
        std::memcpy(r.TIME, &e, sizeof e);
        if (log_append_record(&db, &r, "12/22/26") != LOGDB_OK)
            return 5;
        if (i % 2 == 1 && log_write_header(&db, 0, "12/22/26") != LOGDB_OK)
            return 6;
    }
    if (manager)
        (void)log_close(&db);
    return 0;
}
