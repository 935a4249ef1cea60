// The cost of CHRONTBP's idle main screen: the program polls for a key and runs its
// refresh on every pass, in a pseudo terminal read by the e2e harness. Over
// CHRONOTAB_IDLE_SECONDS (default 10) seconds it measures the CPU time the program uses
// (/proc/<pid>/schedstat) and the bytes it sends to the terminal. Goals: under 1% of a core,
// and only the changing digits sent (the time, the Elapsed Time and, with a clock running,
// its time: well under 200 bytes a second).
//
// Arg 0: all clocks off; arg 1: Clock 1 running.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_support.h"
#include "tests/e2e/support/install_dir.h"
#include "tests/support/temp_dir.h"

namespace {

void BM_ClockIdle(benchmark::State& state) {
    const int seconds = bench::env_int("CHRONOTAB_IDLE_SECONDS", 10);
    testing_support::TempDir dir;
    for (auto _ : state) {
        e2e::PtyOptions options;
        options.env = e2e::install_environment(dir.path());
        e2e::set_env(options.env, "COMSPEC", "/bin/sh");
        e2e::PtySession s({std::string(CHRONOTAB_BIN_DIR) + "/CHRONTBP"}, options);
        if (!s.wait_for_text(0, "CHRONOTAB PERSONAL")) {
            state.SkipWithError("the program did not start");
            break;
        }
        if (state.range(0)) {
            s.send("1s\x1b");
            s.wait_for_text(4, "00:00:01", 3000);
        }
        const bench::IdleFigures idle = bench::idle_figures(s, seconds);
        state.counters["cpu_percent"] = idle.cpu_percent;
        state.counters["bytes_per_second"] = idle.bytes_per_second;
        s.send("q");
        s.wait_exit();
    }
}

BENCHMARK(BM_ClockIdle)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
