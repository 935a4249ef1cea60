/*
 * Runs a program on a pseudo terminal, plays the terminal's side of it and records how it ended.
 * The constructor forks a session leader, which forks the program and later ends the way the
 * program ended, so the status reap collects from the leader stands for the program's. Output is
 * taken in by pump alone: it appends the bytes to output_, feeds them to vt_ and sends the
 * emulator's answers back, or holds them. The waiting methods are loops around pump with a
 * deadline on the monotonic clock. The destructor stops what still runs, and only then gathers the
 * sanitizer reports.
 */
#include "tests/e2e/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {
namespace {

// Read from the monotonic clock, so a change of the system's date can't stretch or cut a deadline.
// 2 s and 345678901 ns give 2345.
int64_t now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

std::vector<std::string> base_environment(const std::string& state_dir) {
    std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8"};
    const char* path = std::getenv("PATH");
    // getenv returns null for an unset name, and a std::string can't be made from null, hence the
    // fallbacks here and for HOME.
    env.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
    const char* home = std::getenv("HOME");
    env.push_back(std::string("HOME=") + (home ? home : "/"));
    env.push_back("XDG_STATE_HOME=" + state_dir);
    return env;
}

void set_env(std::vector<std::string>& env, const std::string& name, const std::string& value) {
    for (std::string& e : env) {
        // The comparison takes in the "=", so PATH matches "PATH=/bin" but not "PATHS=x". Only the
        // first match is replaced.
        if (e.compare(0, name.size() + 1, name + "=") == 0) {
            e = name + "=" + value;
            return;
        }
    }
    env.push_back(name + "=" + value);
}

PtySession::PtySession(const std::vector<std::string>& argv, const PtyOptions& options)
    : vt_(options.rows, options.cols), argv0_(argv.empty() ? "" : argv[0]) {
    // Set before the feed below, since the emulator handles kitty sequences only while this is on.
    // The earlier screen goes straight to vt_, so output_ holds the program's own bytes alone.
    vt_.set_kitty(options.kitty);
    vt_.feed(options.screen_before);
    struct winsize ws {};
    ws.ws_row = uint16_t(options.rows);
    ws.ws_col = uint16_t(options.cols);
    // Everything the child needs is made before the fork: it only calls exec afterwards.
    std::vector<std::string> args = argv, env = options.env;
    // A sanitized program stops at its first finding with SANITIZER_EXIT_CODE. AddressSanitizer
    // writes its findings into files here; UndefinedBehaviorSanitizer (which takes no log
    // file beside it) onto the screen, where output_ keeps them. Children inherit the setting.
    char dir_template[] = "/tmp/chronotab-sanitizer-XXXXXX";
    // mkdtemp fills in the X's in place. If it fails, sanitizer_dir_ stays empty, ASAN_OPTIONS
    // keeps what the caller gave, and sanitizer_reports looks at no files.
    if (mkdtemp(dir_template)) {
        sanitizer_dir_ = dir_template;
        set_env(env, "ASAN_OPTIONS", "detect_leaks=1:exitcode=" + std::to_string(SANITIZER_EXIT_CODE) +
                                         ":log_path=" + sanitizer_dir_ + "/report");
    }
    set_env(env, "UBSAN_OPTIONS",
            "halt_on_error=1:print_stacktrace=1:exitcode=" + std::to_string(SANITIZER_EXIT_CODE));
    // These arrays point into the strings of args and env, so neither vector may change from here
    // to the exec. execve needs the null at the end of each.
    std::vector<char*> cargv, cenv;
    for (std::string& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (std::string& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    const std::string cwd = options.cwd;

    // The program runs as a job of a small stand-in shell: the session leader on the pty
    // forks it into its own foreground process group and waits for it, so the group is not
    // orphaned and stopping (Ctrl-Z, SIGTSTP) works as under a real shell.
    int pid_pipe[2];
    // On failure both process ids stay -1 and started() is false. Close-on-exec keeps the pipe out
    // of the program.
    if (pipe2(pid_pipe, O_CLOEXEC) != 0) return;
    leader_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (leader_ == 0) {
        // If this fork fails, job is -1: the test reads that as pid_, and the leader's waitpid
        // finds no child and ends it with 125.
        const pid_t job = fork();
        if (job == 0) {
            // tcsetpgrp called from a background group raises SIGTTOU, which would stop the job
            // here, so it is ignored for that call. The default comes back afterwards because an
            // ignored signal stays ignored across exec.
            setpgid(0, 0);
            ::signal(SIGTTOU, SIG_IGN);
            tcsetpgrp(0, getpid());
            ::signal(SIGTTOU, SIG_DFL);
            if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
            execve(cargv[0], cargv.data(), cenv.data());
            // Reached only if execve failed; 126 above means the working directory could not be
            // entered. _exit skips the exit handlers and buffered output copied from the test
            // process.
            _exit(127);
        }
        [[maybe_unused]] ssize_t w = write(pid_pipe[1], &job, sizeof job);
        // The leader may soon end itself with the program's signal and should leave no core of its
        // own. Set after the fork, so the program keeps its limit.
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        for (;;) {
            int status = 0;
            // Without WUNTRACED a stopped program doesn't end this wait; the leader stays until
            // the program really ends.
            const pid_t r = waitpid(job, &status, 0);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) _exit(125);
            if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
            if (WIFSIGNALED(status)) {
                // End the same way, so the test sees the signal.
                ::signal(WTERMSIG(status), SIG_DFL);
                kill(getpid(), WTERMSIG(status));
                // Reached if the signal did not end the leader; the code still names it, 139 for
                // signal 11.
                _exit(128 + WTERMSIG(status));
            }
        }
    }
    // Closed before the read: with the test's own write end open, a leader that died before
    // writing would leave the read waiting forever.
    close(pid_pipe[1]);
    if (leader_ > 0 && read(pid_pipe[0], &pid_, sizeof pid_) != ssize_t(sizeof pid_)) pid_ = -1;
    close(pid_pipe[0]);
    if (leader_ < 0) return;
    // pump reads until nothing is left, which needs a read that returns EAGAIN rather than waits.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    const char* name = ptsname(master_);
    // O_NOCTTY keeps this terminal from becoming the test process's controlling one.
    if (name) slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
}

PtySession::~PtySession() {
    if (leader_ > 0 && !exited_) {
        if (pid_ > 0) kill(pid_, SIGKILL);
        kill(leader_, SIGKILL);
        // Waits for the killed leader so no zombie stays. If it had already ended by itself, this
        // picks up its real code, and a sanitizer's exit code is still reported below.
        reap(true);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    const std::string reports = sanitizer_reports();
    if (!reports.empty()) ADD_FAILURE() << "sanitizer findings in " << argv0_ << ":\n" << reports;
    if (!sanitizer_dir_.empty()) {
        // The error_code form doesn't throw for a failed removal, which matters inside a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(sanitizer_dir_, ignored);
    }
}

std::string PtySession::sanitizer_reports() const {
    std::string out;
    const size_t ub = output_.find("runtime error: ");
    if (ub != std::string::npos) {
        // Goes back to the start of the line with the finding and takes up to 2000 bytes from
        // there, enough for the stack trace after it.
        const size_t from = output_.rfind('\n', ub);
        out += "on the screen:\n" + output_.substr(from == std::string::npos ? 0 : from + 1, 2000) + "\n";
    }
    if (exited_ && exit_code_ == SANITIZER_EXIT_CODE)
        out += "exit code " + std::to_string(exit_code_) + ": a sanitizer stopped the program\n";
    if (sanitizer_dir_.empty()) return out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(sanitizer_dir_, ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        out += entry.path().filename().string() + ":\n" + text.str();
    }
    return out;
}

void PtySession::send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                // The terminal's input queue is full. Reading the program's output meanwhile lets
                // a program that is itself blocked on writing go on and read. Any other error
                // drops the rest of the bytes.
                pump(10);
                continue;
            }
            return;
        }
        bytes.remove_prefix(size_t(n));
    }
}

void PtySession::hold_replies(bool hold) {
    hold_replies_ = hold;
    if (hold) return;
    std::string replies;
    // The flag is already cleared and the store emptied, so answers that arise while send pumps go
    // straight out.
    replies.swap(held_replies_);
    send(replies);
}

std::string PtySession::keypad(std::string_view keys) {
    std::string out;
    for (char k : keys) out += vt_.keypad(k);
    return out;
}

void PtySession::pump(int timeout_ms) {
    const int64_t end = now_ms() + timeout_ms;
    if (master_ < 0) {
        // With the terminal closed there is nothing to read, but the time still passes, so loops
        // with a deadline don't spin.
        if (timeout_ms > 0) poll(nullptr, 0, timeout_ms);
        return;
    }
    for (;;) {
        char buf[8192];
        // The deadline is looked at only once a read finds nothing, so pump(0) drains what is
        // there. Output doesn't end the call early: a longer timeout is used up in full.
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            output_.append(buf, size_t(n));
            vt_.feed(std::string_view(buf, size_t(n)));
            const std::string replies = vt_.take_replies();
            if (hold_replies_)
                held_replies_ += replies;
            else if (!replies.empty())
                send(replies);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const int64_t left = end - now_ms();
        if (left <= 0 || (n < 0 && errno != EAGAIN)) return;
        struct pollfd pfd = {master_, POLLIN, 0};
        poll(&pfd, 1, int(left));
    }
}

void PtySession::settle() {
    // What the program wrote just before reaches the pty's reader a moment later (the kernel
    // hands it on in its own time): read on while more comes, until 2 ms pass without any.
    const int64_t end = now_ms() + 100;
    for (;;) {
        struct pollfd pfd = {master_, POLLIN, 0};
        // The 100 ms limit ends this for a program that writes without pause.
        if (poll(&pfd, 1, 2) <= 0 || !(pfd.revents & POLLIN) || now_ms() > end) return;
        pump(0);
    }
}

bool PtySession::wait_until(const std::function<bool()>& cond, int timeout_ms) {
    // Woken by the program's output, or by its end through a pidfd: the condition is looked
    // at as soon as something came, not on a fixed beat.
    const int64_t end = now_ms() + timeout_ms;
    // A pidfd turns readable when its process ends. If it can't be opened, the 20 ms limit on the
    // poll below still brings the loop round, as it does for conditions that depend on neither
    // output nor exit.
    int exit_fd = leader_ > 0 && !exited_ ? int(syscall(SYS_pidfd_open, leader_, 0)) : -1;
    bool met = false;
    for (;;) {
        pump(0);
        if (cond()) {
            met = true;
            break;
        }
        const int64_t left = end - now_ms();
        if (left <= 0) break;
        struct pollfd pfd[2] = {{master_, POLLIN, 0}, {exit_fd, POLLIN, 0}};
        poll(pfd, exit_fd >= 0 ? 2 : 1, int(std::min<int64_t>(left, 20)));
    }
    if (exit_fd >= 0) close(exit_fd);
    // The condition may hold halfway through a redraw; the rest is read before the test looks at
    // the screen.
    if (met) settle();
    return met;
}

bool PtySession::wait_for_text(int row, std::string_view text, int timeout_ms) {
    return wait_until(
        [&] {
            if (row >= 0) return vt_.row_text(row).find(text) != std::string::npos;
            for (int r = 0; r < vt_.rows(); ++r)
                if (vt_.row_text(r).find(text) != std::string::npos) return true;
            return false;
        },
        timeout_ms);
}

void PtySession::reap(bool wait) {
    if (leader_ <= 0 || exited_) return;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(leader_, &status, wait ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    // Zero means still running. The status can be collected only once, hence the check of exited_
    // at the top.
    if (r != leader_) return;
    exited_ = true;
    if (WIFEXITED(status)) {
        exit_code_ = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        exit_signal_ = WTERMSIG(status);
        exit_code_ = 128 + exit_signal_;
    }
}

bool PtySession::wait_exit(int timeout_ms) {
    const int64_t end = now_ms() + timeout_ms;
    // The program itself, besides the session leader that waits for it: a hang-up of the
    // terminal ends the leader at once, while the program may still be saving its files.
    const int program_fd = pid_ > 0 && !exited_ ? int(syscall(SYS_pidfd_open, pid_, 0)) : -1;
    bool done = wait_until(
        [&] {
            reap(false);
            return exited_;
        },
        timeout_ms);
    if (done && program_fd >= 0) {
        struct pollfd pfd = {program_fd, POLLIN, 0};
        // Gets only what is left of the timeout; with none left it still checks once.
        done = poll(&pfd, 1, int(std::max<int64_t>(end - now_ms(), 0))) > 0;
    }
    if (program_fd >= 0) close(program_fd);
    if (master_ >= 0) settle();   // what it wrote last
    return done;
}

void PtySession::resize(int rows, int cols) {
    struct winsize ws {};
    ws.ws_row = uint16_t(rows);
    ws.ws_col = uint16_t(cols);
    // The emulator changes first, so what the program draws on SIGWINCH meets the new size.
    vt_.resize(rows, cols);
    ioctl(master_, TIOCSWINSZ, &ws);
}

void PtySession::close_terminal() {
    if (master_ >= 0) close(master_);
    // -1 turns pump into a plain wait and keeps the destructor from closing the descriptor again.
    master_ = -1;
}

void PtySession::signal(int sig) {
    // Goes to the program's process alone, not to its group as Ctrl-C at a terminal would.
    if (pid_ > 0 && !exited_) kill(pid_, sig);
}

bool PtySession::termios_sane() const {
    struct termios t {};
    if (slave_ < 0 || tcgetattr(slave_, &t) != 0) return false;
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG) && (t.c_oflag & OPOST);
}

std::string PtySession::unread_input() {
    pump(50);   // what the terminal still answers goes in first
    std::string got;
    struct termios saved {};
    if (slave_ < 0 || tcgetattr(slave_, &saved) != 0) return got;
    struct termios raw = saved;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    // In canonical mode a read would give only finished lines; with VMIN and VTIME 0 it returns at
    // once with whatever is queued. TCSANOW keeps the queue, which TCSAFLUSH would discard.
    tcsetattr(slave_, TCSANOW, &raw);
    char buf[512];
    for (;;) {
        const ssize_t n = read(slave_, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    tcsetattr(slave_, TCSANOW, &saved);
    return got;
}

std::vector<std::string> PtySession::lines() const {
    std::vector<std::string> rows;
    for (int r = 0; r < vt_.rows(); ++r) {
        std::string text = vt_.row_text(r);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        // Blank rows in the middle stay as empty strings, so an index here is still the screen
        // row.
        rows.push_back(text);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

std::string PtySession::dump() const {
    std::string s = "screen:\n";
    for (int r = 0; r < vt_.rows(); ++r) s += "|" + vt_.row_text(r) + "|\n";
    return s;
}

}  // namespace e2e
