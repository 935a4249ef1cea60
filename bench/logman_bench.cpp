// CTLOGP on a generated database of 2,000,000 records, measured side by side with reading
// the file once (`cat file > /dev/null`):
//   BM_CatFile             the yardstick
//   BM_DisplayTotals       utility F1 over every record, and over a date range of one year
//                          (in process, polls as on the terminal)
//   BM_InactivateAll       utility F3 over every record, and over a date range of one year
//                          (a fresh copy of the file each time)
//   BM_StartUp             ctlogp_main from its entry to its first wait for a key
//   BM_TerminalTotals      the real CTLOGP in a pseudo terminal: start-up until the counters
//                          show, Display Totals until ("Matching Records: " + std::to_string(RECORDS)), and the
//                          process's peak memory (VmHWM)
// Goals: totals and inactivate-all within 3 x cat; start-up under 50 ms; memory well under
// 64 MB. The database is made once in /tmp (CHRONOTAB_BENCH_DIR to choose) and removed at exit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "logman/logman.h"
#include "pc/host/headless.h"
#include "pc/keys.h"
#include "pc/machine.h"
#include "tests/e2e/support/pty_session.h"

namespace {

// CHRONOTAB_BENCH_RECORDS sets another size (for trying the benchmark quickly).
const int32_t RECORDS = std::getenv("CHRONOTAB_BENCH_RECORDS") ? std::atoi(std::getenv("CHRONOTAB_BENCH_RECORDS")) : 2000000;

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0)
{
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

struct bench_files {
    std::string dir;
    std::string master;      // the generated database, never written
    std::string work;        // HVDIR: the database the program opens
    bench_files()
    {
        const char* chosen = std::getenv("CHRONOTAB_BENCH_DIR");
        dir = chosen ? chosen : "/tmp/chronotab-logman-bench";
        std::system(("mkdir -p '" + dir + "/hv'").c_str());
        master = dir + "/master.L01";
        work = dir + "/hv";
        generate();
        fresh_copy();
    }
    ~bench_files() { std::system(("rm -rf '" + dir + "'").c_str()); }

    void generate()
    {
        log_header h;
        init_log_header(&h, "12/20/26");
        h.total_count = h.active_count = RECORDS;
        FILE* f = std::fopen(master.c_str(), "wb");
        std::fwrite(&h, sizeof h, 1, f);
        std::vector<log_record> block(4096);
        for (int32_t n = 1; n <= RECORDS;) {
            size_t k = 0;
            for (; k < block.size() && n <= RECORDS; ++k, ++n) {
                log_record& r = block[k];
                std::memset(&r, ' ', sizeof r);
                char date[9], time[16];
                format_date_text(date, 1990 + (n / 50000) % 40, 1 + n % 12, 1 + n % 28);
                std::snprintf(time, sizeof time, "%02d:%02d:%02d", n % 24, n % 60, (n * 7) % 60);
                std::memcpy(r.DATE, date, 9);
                std::memcpy(r.TIME, time, 8);
                r.TIME[8] = 0;
                char note[54];
                std::snprintf(note, sizeof note, "Generated timing number %d", n);
                std::memcpy(r.NOTE, note, std::strlen(note));
                r.NOTE[53] = 0;
                std::memcpy(r.CODE, n % 3 ? "ABC   " : "NONE  ", 7);
            }
            std::fwrite(block.data(), sizeof(log_record), k, f);
        }
        std::fclose(f);
    }
    // The copy is on the disk before a run begins, so that a run's commit writes only what
    // the run changed.
    void fresh_copy()
    {
        std::system(("cp '" + master + "' '" + work + "/CHRONTBP.L01' && sync '" + work + "/CHRONTBP.L01'").c_str());
    }
    std::string database() const { return work + "/CHRONTBP.L01"; }
};

bench_files& files()
{
    static bench_files f;
    return f;
}

double cat_seconds()
{
    auto t0 = clock_type::now();
    std::system(("cat '" + files().database() + "' > /dev/null").c_str());
    return seconds_since(t0);
}

// A scripted front end on the real clock, so that the machine limits busy polls as it does
// on the terminal: keys and calls are taken when the program waits idle, timed waits (the
// beeps) pass at once.
class BenchFront : public pc::FrontEnd {
public:
    struct step {
        uint16_t key;
        std::function<void()> fn;
    };
    std::deque<step> steps;
    BenchFront& key(uint16_t k) { steps.push_back({k, {}}); return *this; }
    BenchFront& keys(const char* text)
    {
        for (; *text; ++text)
            key(pc::ascii_key(*text));
        return *this;
    }
    BenchFront& call(std::function<void()> fn) { steps.push_back({0, std::move(fn)}); return *this; }

    int64_t now_us() override
    {
        return base_ + std::chrono::duration_cast<std::chrono::microseconds>(clock_type::now() - start_).count() + slept_;
    }
    bool poll_input(pc::InputEvent& ev, int64_t wait_us) override
    {
        if (wait_us <= 0)
            return false;
        if (steps.empty())
            throw pc::host::ScriptEnd{};
        step s = std::move(steps.front());
        steps.pop_front();
        if (s.fn) {
            s.fn();
            return false;
        }
        ev = pc::InputEvent{pc::InputEvent::KEY, s.key, 0, {}};
        return true;
    }
    void sleep_us(int64_t us) override { slept_ += us; }
    void present(const pc::Frame&) override {}
    void bell() override {}

private:
    int64_t base_ = pc::host::local_time_us(2026, 12, 22, 9);
    clock_type::time_point start_ = clock_type::now();
    int64_t slept_ = 0;
};

// Runs the log manager in process on that front end; `script` adds the keys and the time
// stamps.
template <typename Script>
void run_in_process(Script script)
{
    BenchFront fe;
    pc::MachineConfig config;
    config.state_dir = files().dir + "/state";
    config.rate_limit_polls = true;
    config.environment = {"HVDIR=" + files().work};
    pc::Machine machine(fe, config);
    script(fe);
    try {
        pc::run_program(ctlogp_main, {"CTLOGP"});
    } catch (const pc::host::ScriptEnd&) {
    }
}

void BM_CatFile(benchmark::State& state)
{
    files();
    for (auto _ : state)
        state.SetIterationTime(cat_seconds());
}

// The Date(s) criterion 01/01/95-12/31/95: the 50,000 records 250,000 to 299,999 of the
// generated file.
void one_year(BenchFront& fe)
{
    fe.keys("d").key(pc::KEY_F1).keys("010195");
    fe.keys("d").key(pc::KEY_F2).keys("123195");
}

// Arg 0: every record selected. Arg 1: a date range of one year (the whole file is read).
void BM_DisplayTotals(benchmark::State& state)
{
    files().fresh_copy();
    double ratio = 0, cat = 0;
    std::string shown;
    for (auto _ : state) {
        cat = cat_seconds();
        clock_type::time_point t0;
        double took = 0;
        run_in_process([&](BenchFront& fe) {
            if (RECORDS > LOG_TAG_LIMIT)
                fe.key(pc::KEY_ENTER);          // no tags for so many: that message first
            if (state.range(0) == 1)
                one_year(fe);
            fe.call([&] { t0 = clock_type::now(); });
            fe.keys("u").key(pc::KEY_F1);
            fe.call([&] {
                took = seconds_since(t0);
                char line[41] = {};
                for (int c = 0; c < 40; ++c)
                    line[c] = char(pc::machine().video[23 * 160 + (2 + c) * 2]);
                shown = line;
            });
        });
        state.SetIterationTime(took);
        ratio = took / cat;
    }
    state.counters["cat_ms"] = cat * 1000;
    state.counters["times_cat"] = ratio;
    state.SetLabel(shown);
}

// Arg 0: every record selected. Arg 1: a date range of one year: the whole file is read,
// the selected records rewritten.
void BM_InactivateAll(benchmark::State& state)
{
    double ratio = 0, cat = 0;
    int32_t inactive = 0;
    for (auto _ : state) {
        state.PauseTiming();
        files().fresh_copy();
        cat = cat_seconds();
        state.ResumeTiming();
        clock_type::time_point t0;
        double took = 0;
        run_in_process([&](BenchFront& fe) {
            if (RECORDS > LOG_TAG_LIMIT)
                fe.key(pc::KEY_ENTER);
            if (state.range(0) == 1)
                one_year(fe);
            fe.keys("u").key(pc::KEY_F3);
            fe.call([&] { t0 = clock_type::now(); });
            fe.key(pc::KEY_ENTER);
            fe.call([&] {
                took = seconds_since(t0);
                inactive = lm.db.header.inactive_count;
            });
        });
        state.SetIterationTime(took);
        ratio = took / cat;
    }
    state.counters["cat_ms"] = cat * 1000;
    state.counters["times_cat"] = ratio;
    state.counters["inactivated"] = inactive;
}

void BM_StartUp(benchmark::State& state)
{
    files().fresh_copy();
    for (auto _ : state) {
        clock_type::time_point t0 = clock_type::now();
        double took = 0;
        run_in_process([&](BenchFront& fe) {
            // 2,000,000 records are past the tag limit: the message is the first wait
            fe.call([&] { took = seconds_since(t0); });
        });
        state.SetIterationTime(took);
    }
}

long peak_kb(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

void BM_TerminalTotals(benchmark::State& state)
{
    files().fresh_copy();
    double start_ms = 0, totals_ms = 0, cat = 0;
    long peak = 0;
    for (auto _ : state) {
        cat = cat_seconds();
        e2e::PtyOptions o;
        o.env = e2e::base_environment(files().dir + "/state");
        e2e::set_env(o.env, "HVDIR", files().work);
        auto t0 = clock_type::now();
        e2e::PtySession s({std::string(CHRONOTAB_BIN_DIR) + "/CTLOGP"}, o);
        // past the tag limit the start-up ends on the tagging message, the counters after it
        bool up = RECORDS > LOG_TAG_LIMIT ? s.wait_for_text(22, "Insufficient memory for Tagging", 10000)
                                          : s.wait_for_text(3, "Total Records: " + std::to_string(RECORDS), 10000);
        if (!up) {
            state.SkipWithError("CTLOGP did not start");
            break;
        }
        start_ms = seconds_since(t0) * 1000;
        if (RECORDS > LOG_TAG_LIMIT) {
            s.send("\r");
            s.wait_for_text(3, "Total Records: " + std::to_string(RECORDS), 5000);
        }
        s.send("u");
        s.wait_for_text(23, "Display Totals", 5000);
        auto t1 = clock_type::now();
        s.send("\x1bOP");
        if (!s.wait_for_text(23, ("Matching Records: " + std::to_string(RECORDS)), 60000)) {
            state.SkipWithError("the totals did not finish");
            break;
        }
        totals_ms = seconds_since(t1) * 1000;
        peak = peak_kb(s.pid());
        state.SetIterationTime(totals_ms / 1000);
        s.send("\r");
        s.wait_for_text(22, "Either press", 5000);
        s.send("q");
        s.wait_exit(5000);
    }
    state.counters["startup_ms"] = start_ms;
    state.counters["cat_ms"] = cat * 1000;
    state.counters["times_cat"] = totals_ms / (cat * 1000);
    state.counters["peak_MB"] = double(peak) / 1024;
}

}  // namespace

BENCHMARK(BM_CatFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DisplayTotals)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(0)->Arg(1);
BENCHMARK(BM_InactivateAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(0)->Arg(1);
BENCHMARK(BM_StartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TerminalTotals)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
