// The log manager's benchmarks: a generated database in a directory of its own, and CTLOGP
// run in process on a scripted front end.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "bench/bench_support.h"
#include "pc/host/front/headless.h"
#include "pc/machine.h"

namespace bench {

// CHRONOTAB_BENCH_RECORDS, else 2,000,000.
int32_t bench_records();

// Record n (from 1) of a generated database: a date that moves on a year every 50,000
// records, times and notes made from n, every third code "NONE  ".
struct LogShape {
    int32_t records;
    bool every_second_inactive = false;   // records 2, 4, ... carry the inactive mark
    bool comma_notes = false;             // every tenth note holds a comma
};

// The directory CHRONOTAB_BENCH_DIR (else default_dir) with master.L01, generated at once and
// never written, and hv/, the installation directory (HVDIR) whose CHRONTBP.L01 the program
// opens. All of it is removed at the end.
struct BenchFiles {
    std::string dir, master, work;
    BenchFiles(const char* default_dir, const LogShape& shape);
    ~BenchFiles();
    BenchFiles(const BenchFiles&) = delete;
    BenchFiles& operator=(const BenchFiles&) = delete;
    std::string database() const { return work + "/CHRONTBP.L01"; }
    // The database a fresh copy of the master, on the disk before a run begins, so that a
    // run's commit writes only what the run changed.
    void fresh_copy() const;
};

// A scripted front end on the real clock, so that the machine limits busy polls as it does
// on the terminal: keys and calls are taken when the program waits idle, timed waits (the
// beeps) pass at once.
class BenchFront : public pc::FrontEnd {
public:
    struct step {
        uint16_t key;
        std::function<void()> fn;
        std::function<bool()> done;       // a step taken the moment this holds
        clock_type::time_point* stamp;    // the moment the key was delivered
    };
    std::deque<step> steps;
    BenchFront& key(uint16_t k);
    BenchFront& keys(const char* text);
    BenchFront& call(std::function<void()> fn);
    // The key, with the moment it reached the program.
    BenchFront& key_at(uint16_t k, clock_type::time_point* stamp);
    // fn at the moment done() first holds: looked at whenever the machine reads the clock or
    // asks for input, so a pass's end is seen as it is shown, not a pump step or two later.
    BenchFront& when(std::function<bool()> done, std::function<void()> fn);

    int64_t now_us() override;
    bool poll_input(pc::InputEvent& ev, int64_t wait_us) override;
    void sleep_us(int64_t us) override { slept_ += us; }
    void present(const pc::Frame&) override {}
    void bell() override {}

private:
    void take_when();
    int64_t base_ = pc::host::local_time_us(2026, 12, 22, 9);
    clock_type::time_point start_ = clock_type::now();
    int64_t slept_ = 0;
    int waits_ = 0;
};

// Runs the log manager in process on that front end, on the files' database (its state in
// dir/state); `script` adds the keys and the time stamps, the run ends with them.
void run_ctlogp(const BenchFiles& files, const std::function<void(BenchFront&)>& script);

// Whether the screen shows text at row, column.
bool screen_shows(int row, int column, const char* text);

}  // namespace bench
