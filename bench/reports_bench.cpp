// CTLOGP's zap and export on a generated database of 2,000,000 records, every second one
// inactive, measured side by side with the shell's own tools on the same file:
//   BM_CpFile          `cp` of the database: the zap's yardstick
//   BM_CpSync          `cp` and `sync` of the copy: the same with the copy forced to the disk,
//                      as the zap forces its new file before the names change
//   BM_Zap             main menu Z and ENTER, from the ENTER to the next wait for a key (the
//                      new file flushed to the disk, the names changed, the database reopened)
//   BM_CatFile         `cat` of the database to /dev/null: the exports' yardstick
//   BM_CatCopy         `cat` of the database into a new file (what writing a file of that
//                      size costs), for comparison; each export also carries this figure
//   BM_Export/1..3     utility F2 with Comma Delimited, Fixed Length, dBASE, every record
//                      selected (Active Status ALL): from the ENTER after the file name to the
//                      next wait for a key
// Goals: the zap within 3 x cp, every export within 3 x cat. Each figure carries its
// yardstick, measured just before it, and the ratio (times_cp, times_cat, times_cat_copy).
// The files live in /tmp/chronotab-reports-bench (CHRONOTAB_BENCH_DIR to choose), removed at
// exit; CHRONOTAB_BENCH_RECORDS sets another size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/log_bench_support.h"
#include "logman/reports.h"
#include "pc/keys.h"

using namespace logdb;
using namespace logman;

namespace {

using bench::BenchFront;
using bench::clock_type;
using bench::seconds_since;
using bench::shell_seconds;

const int32_t RECORDS = bench::bench_records();

// Every second record inactive; every tenth note holds a comma, so the Comma Delimited
// quoting is exercised.
const bench::BenchFiles& files() {
    static const bench::BenchFiles f("/tmp/chronotab-reports-bench",
                                     {.records = RECORDS, .every_second_inactive = true, .comma_notes = true});
    return f;
}

// 2,000,000 records are past the tag limit: start-up shows the tagging message (ENTER).
void past_start_up(BenchFront& fe) {
    if (RECORDS > LOG_TAG_LIMIT)
        fe.key(pc::KEY_ENTER);
    if (RECORDS > LOG_NEARLY_FULL)
        fe.key(pc::KEY_ENTER);
}

// The yardsticks write a new file, as the zap and the export do (not over an old one, whose
// blocks would have to be freed first).
double copy_seconds(const char* tool) {
    const std::string copy = files().dir + "/copy.L01";
    std::remove(copy.c_str());
    std::system("sync");
    std::string t = tool;
    std::string command = t == "cat" ? "cat '" + files().database() + "' > '" + copy + "'"
                                     : "cp '" + files().database() + "' '" + copy + "'";
    if (t == "cp+sync")
        command += " && sync '" + copy + "'";
    double took = shell_seconds(command);
    std::remove(copy.c_str());
    return took;
}

void BM_CpFile(benchmark::State& state) {
    files().fresh_copy();
    for (auto _ : state)
        state.SetIterationTime(copy_seconds("cp"));
}

// cp followed by `sync` of the copy: the copy forced to the disk, as the zap forces its new
// file (the rename's directory flush writes the file's data first).
void BM_CpSync(benchmark::State& state) {
    files().fresh_copy();
    for (auto _ : state)
        state.SetIterationTime(copy_seconds("cp+sync"));
}

void BM_Zap(benchmark::State& state) {
    double cp = 0, cp_sync = 0, copy_sync = 0, took = 0;
    bench::PairedTimes copies;
    int32_t total = 0;
    for (auto _ : state) {
        files().fresh_copy();
        cp = copy_seconds("cp");
        cp_sync = copy_seconds("cp+sync");
        const std::string copy = files().dir + "/copy.L01";
        std::system("sync");
        copy_sync = bench::floor_seconds(files().database(), copy, true);
        std::remove(copy.c_str());
        std::system("sync");
        clock_type::time_point t0;
        bench::run_ctlogp(files(), [&](BenchFront& fe) {
            past_start_up(fe);
            fe.keys("z");
            fe.key_at(pc::KEY_ENTER, &t0);
            // the database opened again: the menu, or past the tag limit its message first
            fe.when([] { return bench::screen_shows(22, 2, "Either press") ||
                                bench::screen_shows(22, 2, "Insufficient memory for Tagging"); }, [&] {
                took = seconds_since(t0);
                total = lm.db.header.total_count;
            });
        });
        state.SetIterationTime(took);
        copies.add(took, copy_sync);
    }
    state.counters["cp_ms"] = cp * 1000;
    state.counters["times_cp"] = took / cp;
    state.counters["cp_sync_ms"] = cp_sync * 1000;
    state.counters["times_cp_sync"] = took / cp_sync;
    state.counters["copy_sync_ms"] = copies.floor_ms();
    state.counters["times_copy_sync"] = copies.ratio();
    state.counters["records_kept"] = total;
}

void BM_CatFile(benchmark::State& state) {
    files().fresh_copy();
    for (auto _ : state)
        state.SetIterationTime(bench::cat_seconds(files().database()));
}

void BM_CatCopy(benchmark::State& state) {
    files().fresh_copy();
    for (auto _ : state)
        state.SetIterationTime(copy_seconds("cat"));
}

void BM_Export(benchmark::State& state) {
    const int format = int(state.range(0));
    const uint16_t format_key = format == EXPORT_COMMA ? pc::KEY_F1 : format == EXPORT_FIXED ? pc::KEY_F2 : pc::KEY_F3;
    files().fresh_copy();
    const std::string name = files().work + "/OUT.EXP";
    double cat = 0, cat_copy = 0, took = 0, out_copy = 0, out_write = 0;
    bench::PairedTimes writes;
    long size = 0;
    for (auto _ : state) {
        std::remove(name.c_str());
        cat = bench::cat_seconds(files().database());
        cat_copy = copy_seconds("cat");
        std::system("sync");
        clock_type::time_point t0;
        bench::run_ctlogp(files(), [&](BenchFront& fe) {
            past_start_up(fe);
            fe.keys("a").key(pc::KEY_SPACE).key(pc::KEY_SPACE).key(pc::KEY_ESC);   // Active Status ALL
            fe.keys("u").key(pc::KEY_F2).key(format_key).keys(name.c_str());
            fe.key_at(pc::KEY_ENTER, &t0);
            fe.when([] { return bench::screen_shows(22, 2, "Either press"); }, [&] { took = seconds_since(t0); });
        });
        state.SetIterationTime(took);
        if (FILE* f = std::fopen(name.c_str(), "rb")) {
            std::fseek(f, 0, SEEK_END);
            size = std::ftell(f);
            std::fclose(f);
        }
        // the floor of this export: writing a file of its own output's size
        const std::string again = files().work + "/OUT.NEW";
        std::system("sync");
        out_copy = bench::shell_seconds("cat '" + name + "' > '" + again + "'");
        std::remove(again.c_str());
        std::system("sync");
        out_write = bench::floor_seconds(name, again);
        writes.add(took, out_write);
        std::remove(again.c_str());
    }
    state.counters["out_write_ms"] = writes.floor_ms();
    state.counters["times_out_write"] = writes.ratio();
    state.counters["out_copy_ms"] = out_copy * 1000;
    state.counters["times_out_copy"] = took / out_copy;
    state.counters["cat_ms"] = cat * 1000;
    state.counters["times_cat"] = took / cat;
    state.counters["cat_copy_ms"] = cat_copy * 1000;
    state.counters["times_cat_copy"] = took / cat_copy;
    state.counters["file_MB"] = double(size) / 1e6;
    std::remove(name.c_str());
}

}  // namespace

BENCHMARK(BM_CpFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CpSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Zap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CatFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CatCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Export)->Arg(EXPORT_COMMA)->Arg(EXPORT_FIXED)->Arg(EXPORT_DBASE)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
