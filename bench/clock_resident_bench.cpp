// The cost of CHRONTBP's resident session, in a pseudo terminal read by the e2e harness.
//
// BM_ResidentIdle: after TSR the interactive shell waits at its prompt (arg 0) or runs `cat`
// (arg 1; no idle interrupt then). Over CHRONOTAB_IDLE_SECONDS (default 10) seconds: the CPU
// time of the clock program (/proc/<pid>/schedstat) in % of a core, and the bytes it writes
// to the terminal. Goal: under 1% and nothing sent while nothing changes.
//
// BM_KeyEcho: the time from a key written to the terminal until the shell's echo of it is on
// the terminal's screen, for keys typed at the prompt (a letter, then Backspace, over and
// over; CHRONOTAB_KEYS keys, default 400). Arg 0: the same shell straight in the pty (the
// baseline); arg 1: the shell under the resident clock program on a legacy terminal; arg 2:
// the same on a kitty terminal, keys sent as kitty press and release events. The added
// latency per key is the difference of the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tests/e2e/support/install_dir.h"
#include "tests/support/temp_dir.h"

namespace {

using bench::mono_ns;
using e2e::trimmed;

// An installation directory whose command interpreter is bash without start-up files.
struct Install {
    testing_support::TempDir dir;
    e2e::PtyOptions options;
    std::string shell;
    explicit Install(bool kitty) : options(e2e::quiet_shell_install(dir.path())), shell(dir.file("shell")) {
        options.kitty = kitty;
    }
};

// The row of the shell's prompt ("$" alone), or -1: the resident shell's first line names
// the hotkey, its prompt comes below.
int prompt_row(e2e::PtySession& s) {
    for (int row = 0; row < 25; ++row)
        if (trimmed(s.row_text(row)) == "$") return row;
    return -1;
}

bool resident_prompt(e2e::PtySession& s) {
    return s.wait_for_text(0, "CHRONOTAB PERSONAL") && (s.send("t"), true) &&
           s.wait_until([&] { return prompt_row(s) >= 0; });
}

void BM_ResidentIdle(benchmark::State& state) {
    const int seconds = bench::env_int("CHRONOTAB_IDLE_SECONDS", 10);
    for (auto _ : state) {
        Install in(true);
        e2e::PtySession s({std::string(CHRONOTAB_BIN_DIR) + "/CHRONTBP"}, in.options);
        if (!resident_prompt(s)) {
            state.SkipWithError("no resident prompt");
            break;
        }
        if (state.range(0)) {
            const int row = prompt_row(s);
            s.send("cat\r");
            s.wait_for_text(row, "$ cat");
        }
        const bench::IdleFigures idle = bench::idle_figures(s, seconds);
        state.counters["cpu_percent"] = idle.cpu_percent;
        state.counters["bytes_per_second"] = idle.bytes_per_second;
        if (state.range(0)) s.send("\x04");
        s.send("exit\r");
        s.wait_exit();
    }
}

void BM_KeyEcho(benchmark::State& state) {
    const int keys = bench::env_int("CHRONOTAB_KEYS", 400);
    const int mode = int(state.range(0));
    for (auto _ : state) {
        Install in(mode == 2);
        std::vector<std::string> argv = mode == 0 ? std::vector<std::string>{in.shell, "-i"}
                                                  : std::vector<std::string>{std::string(CHRONOTAB_BIN_DIR) + "/CHRONTBP"};
        e2e::PtySession s(argv, in.options);
        bool ready = mode == 0 ? s.wait_until([&] { return prompt_row(s) >= 0; }) : resident_prompt(s);
        if (!ready) {
            state.SkipWithError("no prompt");
            break;
        }
        s.pump(500);
        const int row = prompt_row(s);
        // A kitty terminal with "all keys as escape codes" and event types sends these.
        const std::string letter = mode == 2 ? "\x1b[120u\x1b[120;1:3u" : "x";
        const std::string backspace = mode == 2 ? "\x1b[127u\x1b[127;1:3u" : "\x7f";
        std::vector<double> us;
        bool timed_out = false;
        for (int i = 0; i < keys && !timed_out; ++i) {
            const bool add = i % 2 == 0;
            const std::string want = add ? "$ x" : "$";
            const int64_t t0 = mono_ns(), deadline = t0 + 2000000000;
            s.send(add ? letter : backspace);
            for (;;) {
                s.pump(0);
                if (trimmed(s.row_text(row)) == want) break;
                if (mono_ns() > deadline) {
                    timed_out = true;
                    break;
                }
            }
            us.push_back(double(mono_ns() - t0) / 1000.0);
        }
        if (timed_out) {
            state.SkipWithError("an echo did not come");
            break;
        }
        std::sort(us.begin(), us.end());
        state.counters["median_us"] = us[us.size() / 2];
        state.counters["p95_us"] = us[us.size() * 95 / 100];
        state.counters["max_us"] = us.back();
        s.send(mode == 2 ? "\x1b[101u\x1b[120u\x1b[105u\x1b[116u\x1b[13u" : "exit\r");
        s.wait_exit();
    }
}

BENCHMARK(BM_ResidentIdle)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_KeyEcho)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
