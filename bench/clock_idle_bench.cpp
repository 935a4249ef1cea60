// The cost of CHRONTBP's idle main screen: the program polls for a key and runs its
// refresh on every pass, in a pseudo terminal read by the e2e harness. Over
// CHRONOTAB_IDLE_SECONDS (default 10) seconds it measures the CPU time the program uses
// (/proc/<pid>/schedstat) and the bytes it sends to the terminal. Goals: under 1% of a core,
// and only the changing digits sent (the time, the Elapsed Time and, with a clock running,
// its time: well under 200 bytes a second).
//
// Arg 0: all clocks off; arg 1: Clock 1 running.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/e2e/support/pty_session.h"

namespace {

int64_t cpu_ns(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    f >> ns;
    return ns;
}

int64_t mono_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void BM_ClockIdle(benchmark::State& state) {
    const char* secs_env = std::getenv("CHRONOTAB_IDLE_SECONDS");
    const int seconds = secs_env && std::atoi(secs_env) > 0 ? std::atoi(secs_env) : 10;
    char dir[] = "/tmp/chronotab-clock-idle-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    for (auto _ : state) {
        e2e::PtyOptions options;
        options.env = e2e::base_environment(std::string(dir) + "/.state");
        e2e::set_env(options.env, "HVDIR", dir);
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
        s.pump(1500);   // past the start-up
        const size_t bytes0 = s.output().size();
        const int64_t cpu0 = cpu_ns(s.pid()), t0 = mono_ns();
        s.pump(seconds * 1000);
        const int64_t cpu1 = cpu_ns(s.pid()), t1 = mono_ns();
        const size_t bytes1 = s.output().size();
        const double elapsed = double(t1 - t0) / 1e9;
        state.counters["cpu_percent"] = 100.0 * double(cpu1 - cpu0) / double(t1 - t0);
        state.counters["bytes_per_second"] = double(bytes1 - bytes0) / elapsed;
        s.send("q");
        s.wait_exit();
    }
    std::string cleanup = std::string("rm -rf '") + dir + "'";
    [[maybe_unused]] int rc = std::system(cleanup.c_str());
}

BENCHMARK(BM_ClockIdle)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
