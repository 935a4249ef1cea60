/*
 * Times pieces of work and reads a process's load, so that a benchmark can set a program beside a
 * yardstick. Durations come from monotonic clocks, process figures from text files under /proc.
 * The idle figures join the two: counters are sampled before and after a wait, and their
 * differences divided by the time that really passed.
 */
#include "bench/bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <vector>

#include "pc/host/os/host_os.h"

namespace bench {

double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

int64_t mono_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// atoi gives 0 for text that is no number, so "abc", "0" and "-5" yield fallback, while "12x"
// counts as 12.
int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// If the file cannot be opened, the extraction leaves ns untouched and the -1 comes back.
int64_t cpu_ns(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    f >> ns;
    return ns;
}

long status_number(int pid, const char* field) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    const std::string prefix = field;
    std::string line;
    // The match must begin the line, so "voluntary_ctxt_switches:" does not hit
    // "nonvoluntary_ctxt_switches:"; strtol then skips the blanks and stops at a unit such as kB.
    while (std::getline(f, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

double shell_seconds(const std::string& command) {
    auto t0 = clock_type::now();
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    return seconds_since(t0);
}

double cat_seconds(const std::string& file) {
    return shell_seconds("cat '" + file + "' > /dev/null");
}

double floor_seconds(const std::string& from, const std::string& to, bool sync) {
    // Allocated before the clock starts and kept between calls, so the allocation is not timed.
    static std::vector<char> block(128 * 1024);   // cat's and cp's own block
    auto t0 = clock_type::now();
    int in = -1, out = -1;
    if (pc::host::file_open(from, pc::host::ACCESS_READ, pc::host::OpenHow::EXISTING, &in) != 0)
        return -1;
    if (!to.empty() && pc::host::file_open(to, pc::host::ACCESS_WRITE, pc::host::OpenHow::CREATE_EMPTY, &out) != 0) {
        pc::host::file_close(in);
        return -1;
    }
    for (;;) {
        size_t got = 0, written = 0;
        if (pc::host::file_read(in, block.data(), block.size(), &got) != 0 || got == 0)
            break;
        if (out >= 0)
            pc::host::file_write(out, block.data(), got, &written);
    }
    if (out >= 0 && sync)
        pc::host::file_sync(out);
    if (out >= 0)
        pc::host::file_close(out);
    pc::host::file_close(in);
    return seconds_since(t0);
}

IdleFigures idle_figures(e2e::PtySession& s, int seconds) {
    s.pump(1500);   // past the start-up
    const size_t bytes0 = s.output().size();
    const int64_t cpu0 = cpu_ns(s.pid()), t0 = mono_ns();
    const long wake0 = status_number(s.pid(), "voluntary_ctxt_switches:");
    s.pump(seconds * 1000);
    const int64_t cpu1 = cpu_ns(s.pid()), t1 = mono_ns();
    const long wake1 = status_number(s.pid(), "voluntary_ctxt_switches:");
    const size_t bytes1 = s.output().size();
    const double elapsed = double(t1 - t0) / 1e9;
    // 50,000,000 ns of CPU time in 10 s gives 0.5 %.
    return {100.0 * double(cpu1 - cpu0) / double(t1 - t0), double(bytes1 - bytes0) / elapsed,
            double(wake1 - wake0) / elapsed};
}

}  // namespace bench
