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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "logman/reports.h"
#include "pc/host/headless.h"
#include "pc/keys.h"
#include "pc/machine.h"

namespace {

const int32_t RECORDS =
    std::getenv("CHRONOTAB_BENCH_RECORDS") ? std::atoi(std::getenv("CHRONOTAB_BENCH_RECORDS")) : 2000000;

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0)
{
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

double shell_seconds(const std::string& command)
{
    auto t0 = clock_type::now();
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    return seconds_since(t0);
}

struct bench_files {
    std::string dir, master, work;
    bench_files()
    {
        const char* chosen = std::getenv("CHRONOTAB_BENCH_DIR");
        dir = chosen ? chosen : "/tmp/chronotab-reports-bench";
        std::system(("mkdir -p '" + dir + "/hv'").c_str());
        master = dir + "/master.L01";
        work = dir + "/hv";
        generate();
    }
    ~bench_files() { std::system(("rm -rf '" + dir + "'").c_str()); }

    void generate()
    {
        log_header h;
        init_log_header(&h, "12/20/26");
        h.total_count = RECORDS;
        h.inactive_count = RECORDS / 2;
        h.active_count = RECORDS - h.inactive_count;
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
                // every tenth note holds a comma, so the Comma Delimited quoting is exercised
                std::snprintf(note, sizeof note, n % 10 ? "Generated timing number %d" : "Timing %d, quoted", n);
                std::memcpy(r.NOTE, note, std::strlen(note));
                r.NOTE[53] = 0;
                std::memcpy(r.CODE, n % 3 ? "ABC   " : "NONE  ", 7);
                if (n % 2 == 0)
                    r.DATE[0] = char(r.DATE[0] | LOG_INACTIVE_MARK);
            }
            std::fwrite(block.data(), sizeof(log_record), k, f);
        }
        std::fclose(f);
    }
    std::string database() const { return work + "/CHRONTBP.L01"; }
    void fresh_copy() const { std::system(("cp '" + master + "' '" + database() + "' && sync").c_str()); }
    std::string export_file() const { return work + "/OUT.EXP"; }
};

bench_files& files()
{
    static bench_files f;
    return f;
}

// A scripted front end on the real clock, so the machine limits busy polls as it does on
// the terminal: keys and calls are taken when the program waits, timed waits pass at once.
class BenchFront : public pc::FrontEnd {
public:
    struct step {
        uint16_t key;
        std::function<void()> fn;
    };
    std::deque<step> steps;
    BenchFront& key(uint16_t k)
    {
        steps.push_back({k, {}});
        return *this;
    }
    BenchFront& keys(const char* text)
    {
        for (; *text; ++text)
            key(pc::ascii_key(*text));
        return *this;
    }
    BenchFront& call(std::function<void()> fn)
    {
        steps.push_back({0, std::move(fn)});
        return *this;
    }
    int64_t now_us() override
    {
        return base_ + std::chrono::duration_cast<std::chrono::microseconds>(clock_type::now() - start_).count() +
               slept_;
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

void run_in_process(const std::function<void(BenchFront&)>& script)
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

// 2,000,000 records are past the tag limit: start-up shows the tagging message (ENTER).
void past_start_up(BenchFront& fe)
{
    if (RECORDS > LOG_TAG_LIMIT)
        fe.key(pc::KEY_ENTER);
    if (RECORDS > LOG_NEARLY_FULL)
        fe.key(pc::KEY_ENTER);
}

// The yardsticks write a new file, as the zap and the export do (not over an old one, whose
// blocks would have to be freed first).
double copy_seconds(const char* tool)
{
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

void BM_CpFile(benchmark::State& state)
{
    files().fresh_copy();
    for (auto _ : state)
        state.SetIterationTime(copy_seconds("cp"));
}

// cp followed by `sync` of the copy: the copy forced to the disk, as the zap forces its new
// file (the rename's directory flush writes the file's data first).
void BM_CpSync(benchmark::State& state)
{
    files().fresh_copy();
    for (auto _ : state)
        state.SetIterationTime(copy_seconds("cp+sync"));
}

void BM_Zap(benchmark::State& state)
{
    double cp = 0, cp_sync = 0, took = 0;
    int32_t total = 0;
    for (auto _ : state) {
        files().fresh_copy();
        cp = copy_seconds("cp");
        cp_sync = copy_seconds("cp+sync");
        std::system("sync");
        clock_type::time_point t0;
        run_in_process([&](BenchFront& fe) {
            past_start_up(fe);
            fe.keys("z");
            fe.call([&] { t0 = clock_type::now(); });
            fe.key(pc::KEY_ENTER);
            fe.call([&] {
                took = seconds_since(t0);
                total = lm.db.header.total_count;
            });
        });
        state.SetIterationTime(took);
    }
    state.counters["cp_ms"] = cp * 1000;
    state.counters["times_cp"] = took / cp;
    state.counters["cp_sync_ms"] = cp_sync * 1000;
    state.counters["times_cp_sync"] = took / cp_sync;
    state.counters["records_kept"] = total;
}

void BM_CatFile(benchmark::State& state)
{
    files().fresh_copy();
    for (auto _ : state)
        state.SetIterationTime(shell_seconds("cat '" + files().database() + "' > /dev/null"));
}

void BM_CatCopy(benchmark::State& state)
{
    files().fresh_copy();
    for (auto _ : state)
        state.SetIterationTime(copy_seconds("cat"));
}

void BM_Export(benchmark::State& state)
{
    const int format = int(state.range(0));
    const uint16_t format_key = format == EXPORT_COMMA ? pc::KEY_F1 : format == EXPORT_FIXED ? pc::KEY_F2 : pc::KEY_F3;
    files().fresh_copy();
    const std::string name = files().export_file();
    double cat = 0, cat_copy = 0, took = 0;
    long size = 0;
    for (auto _ : state) {
        std::remove(name.c_str());
        cat = shell_seconds("cat '" + files().database() + "' > /dev/null");
        cat_copy = copy_seconds("cat");
        std::system("sync");
        clock_type::time_point t0;
        run_in_process([&](BenchFront& fe) {
            past_start_up(fe);
            fe.keys("a").key(pc::KEY_SPACE).key(pc::KEY_SPACE).key(pc::KEY_ESC);   // Active Status ALL
            fe.keys("u").key(pc::KEY_F2).key(format_key).keys(name.c_str());
            fe.call([&] { t0 = clock_type::now(); });
            fe.key(pc::KEY_ENTER);
            fe.call([&] { took = seconds_since(t0); });
        });
        state.SetIterationTime(took);
        if (FILE* f = std::fopen(name.c_str(), "rb")) {
            std::fseek(f, 0, SEEK_END);
            size = std::ftell(f);
            std::fclose(f);
        }
    }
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
