/*
 * Builds a log database of numbered records on disk and drives the log manager over it with a
 * queue of scripted steps. The program's own calls to the front end move the script on: reading
 * the clock or polling fires conditions that have come true, and a poll that may wait takes the
 * next key or call. An empty queue ends the run by an exception thrown out of the poll and caught
 * around the program.
 */
#include "bench/log_bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "logman/logman.h"
#include "pc/keys.h"

using namespace logdb;
using namespace logman;

namespace bench {

int32_t bench_records() {
    const char* n = std::getenv("CHRONOTAB_BENCH_RECORDS");
    return n ? std::atoi(n) : 2000000;
}

namespace {

void generate(const std::string& path, const LogShape& shape) {
    const int32_t records = shape.records;
    log_header h;
    init_log_header(&h, "12/20/26");
    h.total_count = records;
    // Agrees with the marks set below: of 5 records, 2 and 4 are inactive, so 2 and 3 are the
    // counts.
    h.inactive_count = shape.every_second_inactive ? records / 2 : 0;
    h.active_count = records - h.inactive_count;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(&h, sizeof h, 1, f);
    std::vector<log_record> block(4096);
    for (int32_t n = 1; n <= records;) {
        size_t k = 0;
        for (; k < block.size() && n <= records; ++k, ++n) {
            log_record& r = block[k];
            std::memset(&r, ' ', sizeof r);
            char date[9], time[16];
            // Record 250,000 gets year 1995, month 5, day 17; days stop at 28, so they exist in
            // every month.
            format_date_text(date, 1990 + (n / 50000) % 40, 1 + n % 12, 1 + n % 28);
            std::snprintf(time, sizeof time, "%02d:%02d:%02d", n % 24, n % 60, (n * 7) % 60);
            std::memcpy(r.DATE, date, 9);
            std::memcpy(r.TIME, time, 8);
            r.TIME[8] = 0;
            char note[54];
            if (shape.comma_notes && n % 10 == 0)
                std::snprintf(note, sizeof note, "Timing %d, quoted", n);
            else
                std::snprintf(note, sizeof note, "Generated timing number %d", n);
            // Copied without its terminator, so the blanks from memset pad the field up to the
            // zero in its last byte.
            std::memcpy(r.NOTE, note, std::strlen(note));
            r.NOTE[53] = 0;
            std::memcpy(r.CODE, n % 3 ? "ABC   " : "NONE  ", 7);
            if (shape.every_second_inactive && n % 2 == 0)
                r.DATE[0] = char(r.DATE[0] | LOG_INACTIVE_MARK);
        }
        std::fwrite(block.data(), sizeof(log_record), k, f);
    }
    std::fclose(f);
}

void shell(const std::string& command) {
    [[maybe_unused]] int rc = std::system(command.c_str());
}

}  // namespace

BenchFiles::BenchFiles(const char* default_dir, const LogShape& shape) {
    const char* chosen = std::getenv("CHRONOTAB_BENCH_DIR");
    dir = chosen ? chosen : default_dir;
    shell("mkdir -p '" + dir + "/hv'");
    master = dir + "/master.L01";
    work = dir + "/hv";
    generate(master, shape);
}

// Removes the whole directory, with the run's state and anything it held before.
BenchFiles::~BenchFiles() { shell("rm -rf '" + dir + "'"); }

void BenchFiles::fresh_copy() const {
    shell("cp '" + master + "' '" + database() + "' && sync '" + database() + "'");
}

BenchFront& BenchFront::key(uint16_t k) {
    steps.push_back({k, {}, {}, nullptr});
    return *this;
}

BenchFront& BenchFront::key_at(uint16_t k, clock_type::time_point* stamp) {
    steps.push_back({k, {}, {}, stamp});
    return *this;
}

BenchFront& BenchFront::keys(const char* text) {
    for (; *text; ++text)
        key(pc::ascii_key(*text));
    return *this;
}

BenchFront& BenchFront::call(std::function<void()> fn) {
    steps.push_back({0, std::move(fn), {}, nullptr});
    return *this;
}

BenchFront& BenchFront::when(std::function<bool()> done, std::function<void()> fn) {
    steps.push_back({0, std::move(fn), std::move(done), nullptr});
    return *this;
}

// Looks only at the front step, so a condition behind a key waits until that key is taken. The
// step leaves the queue before fn runs, so fn can add steps or read the clock without firing it
// again.
void BenchFront::take_when() {
    while (!steps.empty() && steps.front().done && steps.front().done()) {
        step s = std::move(steps.front());
        steps.pop_front();
        s.fn();
    }
}

int64_t BenchFront::now_us() {
    take_when();
    // Skipped sleeps are added: after a 500,000 us sleep the program sees half a second gone
    // though no real time passed.
    return base_ + std::chrono::duration_cast<std::chrono::microseconds>(clock_type::now() - start_).count() + slept_;
}

bool BenchFront::poll_input(pc::InputEvent& ev, int64_t wait_us) {
    take_when();
    // A poll that does not wait gets no key, so keys go in only when the program is idle.
    if (wait_us <= 0)
        return false;
    if (steps.empty())
        throw pc::host::ScriptEnd{};
    if (steps.front().done) {
        // the program waits for a key before the awaited screen came: the script is wrong
        if (++waits_ > 100000)
            throw pc::host::ScriptEnd{};
        return false;
    }
    step s = std::move(steps.front());
    steps.pop_front();
    // A call uses up this wait without an event; the next step comes with the next waiting poll.
    if (s.fn) {
        s.fn();
        return false;
    }
    if (s.stamp)
        *s.stamp = clock_type::now();
    ev = pc::InputEvent{pc::InputEvent::KEY, s.key, 0, {}};
    return true;
}

// Each cell is two bytes with the character first, so row 23, column 65 starts at (23 * 80 + 65) *
// 2 = 3810. Needs a live machine.
bool screen_shows(int row, int column, const char* text) {
    const uint8_t* v = pc::machine().video + (row * 80 + column) * 2;
    for (int i = 0; text[i]; ++i)
        if (v[i * 2] != uint8_t(text[i]))
            return false;
    return true;
}

void run_ctlogp(const BenchFiles& files, const std::function<void(BenchFront&)>& script) {
    BenchFront fe;
    pc::MachineConfig config;
    config.state_dir = files.dir + "/state";
    config.rate_limit_polls = true;
    config.environment = {"HVDIR=" + files.work};
    pc::Machine machine(fe, config);
    script(fe);
    try {
        pc::run_program(ctlogp_main, {"CTLOGP"});
    } catch (const pc::host::ScriptEnd&) {
    }
}

}  // namespace bench
