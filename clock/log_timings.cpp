// Filing timings: the clocks' log entries go to the log database, then the clocks reset.
#include <cstring>

#include "clock/clock.h"
#include "pc/keys.h"
#include "screen/screen.h"

namespace {

void report_file_error(const char* message, const char* path) {
    clear_dialogue();
    put_text(message, 0x87, 23, 2);
    put_path(path, 0x01, 23, 24, 64);
    put_text(" Press ENTER ", 0x70, 23, 65);
    wait_enter(true);
}

}  // namespace

void report_write_error(const char* path) {
    report_file_error("Error writing to file", path);
}

void log_clocks(int index) {
    uint8_t saved[160];
    save_dialogue(saved, true);
    put_text("Writing:", 0x07, 23, 2);
    put_path(clk.log_path, 0x0F, 23, 11, 78);

    int first = index < 0 ? 0 : index;
    int last = index < 0 ? CLOCK_COUNT - 1 : index;
    log_entry entries[CLOCK_COUNT];
    int k = 0;
    for (int i = first; i <= last; ++i)
        if (!clock_off(clk.clocks[i]))
            std::memcpy(&entries[k++], clk.clocks[i].time_text, sizeof(log_entry));
    char date[9];
    if (clk.now_date_text[0])
        std::memcpy(date, clk.now_date_text, sizeof date);
    else
        today_date_text(date);   // nothing shown yet
    // All or nothing: a failed log leaves the database as it was.
    int rc = log_append_timings(clk.log_path, date, entries, k, nullptr);
    if (rc != LOGDB_OK) {
        // A file of that name that is not a log database is left as it is.
        if (rc == LOGDB_FOREIGN)
            report_file_error("Not a CHRONOTAB file", clk.log_path);
        else
            report_write_error(clk.log_path);
        terminate(1);
    }
    for (int i = first; i <= last; ++i)
        reset_clock(i);
    if (!save_work_file())
        terminate(1);
    restore_dialogue(saved);
}
