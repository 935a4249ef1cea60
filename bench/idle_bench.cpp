// The cost of an idle program: kit_probe /T waits for a key in its polling loop and redraws
// its time field once a second, in a pseudo terminal read by the e2e harness. After the
// start-up the benchmark measures, over CHRONOTAB_IDLE_SECONDS (default 10) seconds, the
// CPU time the program uses (/proc/<pid>/schedstat, in nanoseconds) and the bytes it sends
// to the terminal. Goals: under 1% of a core, under 200 bytes a second.
//
// Counters: cpu_percent, bytes_per_second, wakeups_per_second (voluntary context switches).
// Arg 0: the probe's screen with its blinking samples (87h, F0h); arg 1: drawn steady (/S),
// so only the time field changes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/temp_dir.h"

namespace {

void BM_IdleProbe(benchmark::State& state) {
    const int seconds = bench::env_int("CHRONOTAB_IDLE_SECONDS", 10);
    testing_support::TempDir state_dir;
    for (auto _ : state) {
        e2e::PtyOptions options;
        options.env = e2e::base_environment(state_dir.path());
        std::vector<std::string> argv = {KIT_PROBE, state.range(0) ? "/TS" : "/T"};
        e2e::PtySession s(argv, options);
        if (!s.wait_for_text(22, "Time: ")) {
            state.SkipWithError("the probe did not start");
            break;
        }
        const bench::IdleFigures idle = bench::idle_figures(s, seconds);
        state.counters["cpu_percent"] = idle.cpu_percent;
        state.counters["bytes_per_second"] = idle.bytes_per_second;
        state.counters["wakeups_per_second"] = idle.wakeups_per_second;
        s.send("\x1b");
        s.wait_exit();
    }
}

BENCHMARK(BM_IdleProbe)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
