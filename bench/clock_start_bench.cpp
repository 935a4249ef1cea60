// The first frame of CHRONTBP in a pseudo terminal, beside the first output of /bin/echo in
// the same terminal: the time from the start of the child to the moment the terminal's
// screen first shows the panel's title (arg 1) or the echoed word (arg 0), read as the bytes
// come (the harness's buffer is looked at after every read, no pause between). Over
// CHRONOTAB_STARTS starts (default 21), alternating the two: median and 95th percentile in
// milliseconds. Goal: CHRONTBP's median under 5 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tests/e2e/support/install_dir.h"
#include "tests/support/temp_dir.h"

namespace {

using bench::mono_ns;

// Milliseconds from the start of argv in a pty to the first screen that shows text.
double first_frame_ms(const std::vector<std::string>& argv, const e2e::PtyOptions& options, const char* text) {
    const int64_t t0 = mono_ns(), deadline = t0 + 5000000000LL;
    e2e::PtySession s(argv, options);
    for (;;) {
        s.pump(0);
        for (int r = 0; r < 25; ++r)
            if (s.row_text(r).find(text) != std::string::npos)
                return double(mono_ns() - t0) / 1e6;
        if (mono_ns() > deadline)
            return -1;
    }
}

void BM_FirstFrame(benchmark::State& state) {
    const int starts = bench::env_int("CHRONOTAB_STARTS", 21);
    const bool clock = state.range(0) == 1;
    for (auto _ : state) {
        testing_support::TempDir dir;
        e2e::PtyOptions options = e2e::quiet_shell_install(dir.path());
        std::vector<double> ms;
        for (int i = 0; i < starts; ++i) {
            double t = clock ? first_frame_ms({std::string(CHRONOTAB_BIN_DIR) + "/CHRONTBP"}, options, "CHRONOTAB PERSONAL")
                             : first_frame_ms({"/bin/echo", "chronotab"}, options, "chronotab");
            if (t < 0) {
                state.SkipWithError("nothing came");
                return;
            }
            ms.push_back(t);
        }
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
    }
}

}  // namespace

BENCHMARK(BM_FirstFrame)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
