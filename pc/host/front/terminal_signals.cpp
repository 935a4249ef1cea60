#include "pc/host/front/terminal_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace pc::host {

void end_by_signal(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
}

void write_all_raw(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                struct pollfd pfd = {fd, POLLOUT, 0};
                if (::poll(&pfd, 1, 1000) > 0) continue;
            }
            return;
        }
        p += w;
        n -= size_t(w);
    }
}

namespace terminal_signals {
namespace {

// What a signal handler needs to put the terminal back: the descriptor, the termios found
// at start and the bytes that undo our modes. `armed` is cleared before the bytes change
// and set after.
struct Emergency {
    std::atomic<int> armed{0};
    int fd = -1;
    struct termios saved {};
    char seq[160] = {};
    std::atomic<int> len{0};
};
Emergency g_emergency;

std::atomic<int> g_winch{0}, g_tstp{0}, g_cont{0};
int g_wake[2] = {-1, -1};                 // self-pipe: a signal wakes the poll

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// Asked to end (a closed terminal, a logout, a shutdown, kill): a program that ends itself
// when asked (set_end_by_program) is only told; otherwise as a fatal signal.
constexpr int END_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
std::atomic<int> g_end_by_program{0};
std::atomic<int> g_end_signal{0};
constexpr int OTHER_SIGNALS[] = {SIGWINCH, SIGTSTP, SIGCONT};
struct sigaction g_old_actions[NSIG];
bool g_installed[NSIG];

static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need lock-free flags");

std::atomic<int>& flag(Noted what) {
    switch (what) {
    case Noted::RESIZE: return g_winch;
    case Noted::STOP: return g_tstp;
    case Noted::CONTINUE: break;
    }
    return g_cont;
}

void wake() {
    if (g_wake[1] >= 0) {
        char b = 0;
        [[maybe_unused]] ssize_t w = ::write(g_wake[1], &b, 1);
    }
}

// Async-signal-safe: write, tcsetattr, sigaction, sigprocmask and raise only.
void emergency_restore() {
    if (!g_emergency.armed.exchange(0)) return;
    const int len = g_emergency.len.load();
    if (len > 0) {
        write_all_raw(g_emergency.fd, "\x18", 1);   // CAN: abandon a sequence cut off midway
        write_all_raw(g_emergency.fd, g_emergency.seq, size_t(len));
    }
    ::tcsetattr(g_emergency.fd, TCSANOW, &g_emergency.saved);
}

void on_fatal_signal(int sig) {
    const int saved_errno = errno;
    emergency_restore();
    end_by_signal(sig);
    errno = saved_errno;
}

void on_end_signal(int sig) {
    const int saved_errno = errno;
    if (g_end_by_program.load()) {
        // The first request is noted; more of them (the hang-up that follows the end of the
        // terminal's session, a shutdown's second round) find the end under way.
        int none = 0;
        g_end_signal.compare_exchange_strong(none, sig);
        wake();
        errno = saved_errno;
        return;
    }
    errno = saved_errno;
    on_fatal_signal(sig);   // no program end to wait for
}

void on_other_signal(int sig) {
    const int saved_errno = errno;
    if (sig == SIGWINCH) g_winch.store(1);
    if (sig == SIGTSTP) g_tstp.store(1);
    if (sig == SIGCONT) g_cont.store(1);
    wake();
    errno = saved_errno;
}

void install(int sig, void (*handler)(int)) {
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    // A signal the program was started to ignore (nohup, a background job) stays ignored.
    if (old.sa_handler == SIG_IGN && sig != SIGWINCH && sig != SIGTSTP && sig != SIGCONT) return;
    struct sigaction act {};
    act.sa_handler = handler;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    ::sigaction(sig, &act, &g_old_actions[sig]);
    g_installed[sig] = true;
}

}  // namespace

void take_signals(int fd, const termios& saved) {
    g_emergency.saved = saved;
    g_emergency.fd = fd;
    g_emergency.len.store(0);
    if (::pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
    for (int sig : FATAL_SIGNALS) install(sig, on_fatal_signal);
    for (int sig : END_SIGNALS) install(sig, on_end_signal);
    for (int sig : OTHER_SIGNALS) install(sig, on_other_signal);
}

void give_back_signals() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!g_installed[sig]) continue;
        ::sigaction(sig, &g_old_actions[sig], nullptr);
        g_installed[sig] = false;
    }
    for (int& f : g_wake) {
        if (f >= 0) ::close(f);
        f = -1;
    }
}

const termios& saved_modes() { return g_emergency.saved; }

void set_restore(std::string_view bytes, bool armed) {
    g_emergency.armed.store(0);
    const size_t n = std::min(bytes.size(), sizeof g_emergency.seq);
    std::memcpy(g_emergency.seq, bytes.data(), n);
    g_emergency.len.store(int(n));
    g_emergency.armed.store(armed ? 1 : 0);
}

void disarm() { g_emergency.armed.store(0); }

bool take_noted(Noted what) { return flag(what).exchange(0) != 0; }
bool noted(Noted what) { return flag(what).load() != 0; }
void note(Noted what) { flag(what).store(1); }

void stop_until_continued() {
    struct sigaction dfl {}, ours {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGTSTP, &dfl, &ours);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    // Stops here until SIGCONT, unless one came while the keyboard was given back.
    if (!g_cont.load()) ::raise(SIGTSTP);
    ::sigaction(SIGTSTP, &ours, nullptr);
}

int wake_fd() { return g_wake[0]; }

void drain_wake() {
    if (g_wake[0] < 0) return;
    char buf[64];
    while (::read(g_wake[0], buf, sizeof buf) > 0) {
    }
}

void set_end_by_program(bool on) { g_end_by_program.store(on ? 1 : 0); }
bool end_by_program() { return g_end_by_program.load() != 0; }
int end_signal() { return g_end_signal.load(); }

void note_end(int sig) {
    int none = 0;
    g_end_signal.compare_exchange_strong(none, sig);
}

}  // namespace terminal_signals
}  // namespace pc::host
