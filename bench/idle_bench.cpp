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

#include <cstdio>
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

long voluntary_switches(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::strtol(line.c_str() + 24, nullptr, 10);
    return -1;
}

int64_t mono_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void BM_IdleProbe(benchmark::State& state) {
    const char* secs_env = std::getenv("CHRONOTAB_IDLE_SECONDS");
    const int seconds = secs_env && std::atoi(secs_env) > 0 ? std::atoi(secs_env) : 10;
    char state_dir[] = "/tmp/chronotab-idle-XXXXXX";
    if (!mkdtemp(state_dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    for (auto _ : state) {
        e2e::PtyOptions options;
        options.env = e2e::base_environment(state_dir);
        std::vector<std::string> argv = {KIT_PROBE, state.range(0) ? "/TS" : "/T"};
        e2e::PtySession s(argv, options);
        if (!s.wait_for_text(22, "Time: ")) {
            state.SkipWithError("the probe did not start");
            break;
        }
        s.pump(1500);   // past the start-up
        const size_t bytes0 = s.output().size();
        const int64_t cpu0 = cpu_ns(s.pid()), t0 = mono_ns();
        const long wake0 = voluntary_switches(s.pid());
        s.pump(seconds * 1000);
        const int64_t cpu1 = cpu_ns(s.pid()), t1 = mono_ns();
        const long wake1 = voluntary_switches(s.pid());
        const size_t bytes1 = s.output().size();
        const double elapsed = double(t1 - t0) / 1e9;
        state.counters["cpu_percent"] = 100.0 * double(cpu1 - cpu0) / double(t1 - t0);
        state.counters["bytes_per_second"] = double(bytes1 - bytes0) / elapsed;
        state.counters["wakeups_per_second"] = double(wake1 - wake0) / elapsed;
        s.send("\x1b");
        s.wait_exit();
    }
    std::string cleanup = std::string("rm -rf '") + state_dir + "'";
    [[maybe_unused]] int rc = std::system(cleanup.c_str());
}

BENCHMARK(BM_IdleProbe)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
