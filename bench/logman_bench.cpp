// CTLOGP on a generated database of 2,000,000 records, measured side by side with reading
// the file once (`cat file > /dev/null`):
//   BM_CatFile             the yardstick
//   BM_DisplayTotals       utility F1 over every record, and over a date range of one year
//                          (in process, polls as on the terminal)
//   BM_MassTag             browse F9, F1: every record tagged (up to 300,000 records, the
//                          most that tags are kept for)
//   BM_InactivateAll       utility F3 over every record, and over a date range of one year
//                          (a fresh copy of the file each time)
//   BM_StartUp             ctlogp_main from its entry to its first wait for a key
//   BM_TerminalTotals      the real CTLOGP in a pseudo terminal: start-up until the counters
//                          show, Display Totals until ("Matching Records: " + std::to_string(RECORDS)), and the
//                          process's peak memory (VmHWM)
// Goals: totals and inactivate-all within 3 x cat; start-up under 50 ms; memory well under
// 64 MB. The database is made once in /tmp (CHRONOTAB_BENCH_DIR to choose) and removed at exit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/log_bench_support.h"
#include "logman/logman.h"
#include "pc/keys.h"
#include "tests/e2e/support/pty_session.h"

using namespace screen;
using namespace logdb;
using namespace logman;

namespace {

using bench::BenchFront;
using bench::clock_type;
using bench::seconds_since;

const int32_t RECORDS = bench::bench_records();

const bench::BenchFiles& files() {
    static const bench::BenchFiles f("/tmp/chronotab-logman-bench", {.records = RECORDS});
    return f;
}

double cat_seconds() { return bench::cat_seconds(files().database()); }

// The figures of a pass that only reads the file: its last time against cat's, and its
// times against reading the file in process, each beside it.
void read_pass_counters(benchmark::State& state, double took, double cat, const bench::PairedTimes& reads) {
    state.counters["cat_ms"] = cat * 1000;
    state.counters["times_cat"] = took / cat;
    state.counters["read_ms"] = reads.floor_ms();
    state.counters["times_read"] = reads.ratio();
}

void BM_CatFile(benchmark::State& state) {
    files().fresh_copy();
    for (auto _ : state)
        state.SetIterationTime(cat_seconds());
}

// The Date(s) criterion 01/01/95-12/31/95: the 50,000 records 250,000 to 299,999 of the
// generated file.
void one_year(BenchFront& fe) {
    fe.keys("d").key(pc::KEY_F1).keys("010195");
    fe.keys("d").key(pc::KEY_F2).keys("123195");
}

// Arg 0: every record selected. Arg 1: a date range of one year (the whole file is read).
void BM_DisplayTotals(benchmark::State& state) {
    files().fresh_copy();
    double cat = 0, read = 0, took = 0;
    bench::PairedTimes reads;
    std::string shown;
    for (auto _ : state) {
        cat = cat_seconds();
        took = 0;
        clock_type::time_point t0;
        bench::run_ctlogp(files(), [&](BenchFront& fe) {
            if (RECORDS > LOG_TAG_LIMIT)
                fe.key(pc::KEY_ENTER);          // no tags for so many: that message first
            if (state.range(0) == 1)
                one_year(fe);
            fe.keys("u").key_at(pc::KEY_F1, &t0);
            fe.when([] { return bench::screen_shows(23, 65, " Press ENTER "); }, [&] {
                took = seconds_since(t0);
                char line[41] = {};
                for (int c = 0; c < 40; ++c)
                    line[c] = char(pc::machine().video[23 * 160 + (2 + c) * 2]);
                shown = line;
            });
        });
        state.SetIterationTime(took);
        read = bench::floor_seconds(files().database());
        reads.add(took, read);
    }
    read_pass_counters(state, took, cat, reads);
    state.SetLabel(shown);
}

// Browse F9, F1: every record tagged. Tags exist only up to LOG_TAG_LIMIT records: beyond,
// the benchmark is skipped.
void BM_MassTag(benchmark::State& state) {
    if (RECORDS > LOG_TAG_LIMIT) {
        state.SkipWithError("no tags for more than 300,000 records");
        return;
    }
    files().fresh_copy();
    double cat = 0, read = 0, took = 0;
    bench::PairedTimes reads;
    int32_t tagged = 0;
    for (auto _ : state) {
        cat = cat_seconds();
        took = 0;
        clock_type::time_point t0;
        bench::run_ctlogp(files(), [&](BenchFront& fe) {
            fe.keys("b").key(pc::KEY_F9).key_at(pc::KEY_F1, &t0);
            // the browse labels are back when the pass is done
            fe.when([] { return bench::screen_shows(23, 2, "Forward"); }, [&] {
                took = seconds_since(t0);
                tagged = lm.tag_count;
            });
        });
        state.SetIterationTime(took);
        read = bench::floor_seconds(files().database());
        reads.add(took, read);
    }
    read_pass_counters(state, took, cat, reads);
    state.counters["tagged"] = tagged;
}

// Arg 0: every record selected. Arg 1: a date range of one year: the whole file is read,
// the selected records rewritten.
void BM_InactivateAll(benchmark::State& state) {
    double ratio = 0, cat = 0, cp_sync = 0, ratio_sync = 0, copy_sync = 0;
    bench::PairedTimes copies;
    int32_t inactive = 0;
    for (auto _ : state) {
        state.PauseTiming();
        files().fresh_copy();
        cat = cat_seconds();
        // the floor of a pass that rewrites the file: a copy of it forced to the disk
        const std::string copy = files().dir + "/copy.L01";
        std::system("sync");
        cp_sync = bench::shell_seconds("cp '" + files().database() + "' '" + copy + "' && sync '" + copy + "'");
        std::remove(copy.c_str());
        std::system("sync");
        copy_sync = bench::floor_seconds(files().database(), copy, true);
        std::remove(copy.c_str());
        std::system("sync");
        state.ResumeTiming();
        clock_type::time_point t0;
        double took = 0;
        bench::run_ctlogp(files(), [&](BenchFront& fe) {
            if (RECORDS > LOG_TAG_LIMIT)
                fe.key(pc::KEY_ENTER);
            if (state.range(0) == 1)
                one_year(fe);
            fe.keys("u").key(pc::KEY_F3);
            fe.key_at(pc::KEY_ENTER, &t0);
            fe.when([] { return bench::screen_shows(22, 2, "Either press"); }, [&] {
                took = seconds_since(t0);
                inactive = lm.db.header.inactive_count;
            });
        });
        state.SetIterationTime(took);
        ratio = took / cat;
        ratio_sync = took / cp_sync;
        copies.add(took, copy_sync);
    }
    state.counters["cat_ms"] = cat * 1000;
    state.counters["times_cat"] = ratio;
    state.counters["inactivated"] = inactive;
    state.counters["cp_sync_ms"] = cp_sync * 1000;
    state.counters["times_cp_sync"] = ratio_sync;
    state.counters["copy_sync_ms"] = copies.floor_ms();
    state.counters["times_copy_sync"] = copies.ratio();
}

void BM_StartUp(benchmark::State& state) {
    files().fresh_copy();
    for (auto _ : state) {
        clock_type::time_point t0 = clock_type::now();
        double took = 0;
        bench::run_ctlogp(files(), [&](BenchFront& fe) {
            // 2,000,000 records are past the tag limit: the message is the first wait
            fe.call([&] { took = seconds_since(t0); });
        });
        state.SetIterationTime(took);
    }
}

void BM_TerminalTotals(benchmark::State& state) {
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
        peak = bench::status_number(s.pid(), "VmHWM:");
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
BENCHMARK(BM_MassTag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InactivateAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(0)->Arg(1);
BENCHMARK(BM_StartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TerminalTotals)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
