// What the benchmarks share: the clocks, figures of a process from /proc, the shell's tools
// as yardsticks, and the idle figures of a program in a pseudo terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "tests/e2e/support/pty_session.h"

namespace bench {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0);
int64_t mono_ns();   // CLOCK_MONOTONIC

// The environment variable's value if it is a number above 0, else fallback.
int env_int(const char* name, int fallback);

// The CPU time the process has used (/proc/<pid>/schedstat), in nanoseconds; -1 if unknown.
int64_t cpu_ns(int pid);
// The number after "field" (with its colon, e.g. "VmHWM:") in /proc/<pid>/status; -1 if none.
long status_number(int pid, const char* field);

// The wall time of a shell command (a message on stderr if it fails).
double shell_seconds(const std::string& command);
// `cat file > /dev/null`: reading the file once.
double cat_seconds(const std::string& file);
// The same work in this process, without starting a program (which at 10,000 records costs
// more than the work): reading `from` in cat's 128 KiB blocks, writing them to `to` when it
// is given (`cat from > to`), and forcing `to` to the disk when sync is set (`cp from to &&
// sync to`).
double floor_seconds(const std::string& from, const std::string& to = "", bool sync = false);

// A pass and its floor over every iteration of a benchmark: the ratio of their sums, so that
// a repetition's ratio takes each of its pairs and not only the last.
struct PairedTimes {
    double pass = 0, floor = 0;
    int pairs = 0;
    void add(double pass_seconds, double floor_seconds) {
        pass += pass_seconds;
        floor += floor_seconds;
        ++pairs;
    }
    double ratio() const { return floor > 0 ? pass / floor : 0; }
    double floor_ms() const { return pairs > 0 ? floor / pairs * 1000 : 0; }
};

// What a program does while it waits: after 1.5 s of start-up, over `seconds` seconds, its
// CPU time in % of one core, the bytes it writes to the terminal and its voluntary context
// switches, each a second.
struct IdleFigures {
    double cpu_percent, bytes_per_second, wakeups_per_second;
};
IdleFigures idle_figures(e2e::PtySession& s, int seconds);

}  // namespace bench
