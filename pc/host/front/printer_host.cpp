/*
 * Sends finished print jobs from the emulated PC to CUPS, a file or a command, and answers whether
 * that destination is ready or cannot be used at all. Each of missing(), ready() and submit()
 * parses CHRONOTAB_PRINTER afresh, then branches on the resulting kind. The CUPS and command paths
 * go through run_with_input(), which feeds a child process and gathers its output; file jobs are
 * written directly. Only ready() remembers its answer between calls, and submit() does not consult
 * it.
 */
#include "pc/host/front/printer_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/dos_files.h"
#include "pc/host/os/host_os.h"

namespace pc::host {

namespace {

// One ready() call can start three lpstat processes (-d, -p and -a), so its answer is reused for
// this long.
constexpr long long STATUS_KEPT_MS = 500;

// Runs of blanks give no empty words. Quotes have no special meaning: prog "a b" becomes the three
// words prog, "a and b".
std::vector<std::string> split_blanks(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// A variable set to nothing counts as unset, so cups_destination() moves on to its next source.
const char* host_env(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

// The child's environment: the host's, in the C locale so lpstat's words can be read.
std::vector<std::string> child_environment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        // The host's LC_ALL is dropped so that the one added below is the only entry; with two, it
        // would be unsettled which one a program reads.
        if (std::strncmp(*e, "LC_ALL=", 7) == 0 || std::strncmp(*e, "LANG=", 5) == 0 ||
            std::strncmp(*e, "LANGUAGE=", 9) == 0 || std::strncmp(*e, "LC_MESSAGES=", 12) == 0)
            continue;
        env.push_back(*e);
    }
    env.push_back("LC_ALL=C");
    return env;
}

// Follows the rules of the exec search: a name with a slash is taken as a path, any other is
// looked for in each PATH directory.
bool program_found(const std::string& name) {
    if (name.empty()) return false;
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The <= lets an empty last entry be seen. With "/bin:" the second pass starts at 5, equal to
    // the size, and yields an empty name, which stands for the current directory.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty()) dir = ".";
        std::string full = dir + "/" + name;
        struct stat st{};
        // Directories commonly pass X_OK as well, so the regular file test is needed.
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Opens without O_CREAT, so merely asking for the status leaves no empty file behind. Only when
// the file does not exist does the answer depend on its directory being writable and searchable.
bool file_appendable(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    if (errno != ENOENT) return false;
    std::string dir = ".";
    size_t slash = path.rfind('/');
    // "/out.prn" has its slash at 0 and needs "/", since the part before the slash would be empty;
    // "out.prn" keeps "."; "a/out.prn" gives "a".
    if (slash == 0) dir = "/";
    else if (slash != std::string::npos) dir = path.substr(0, slash);
    return access(dir.c_str(), W_OK | X_OK) == 0;
}

int append_to_file(const std::string& path, const std::string& bytes, std::string* err) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        *err = path + ": " + std::strerror(errno);
        return DOSERR_WRITE_FAULT;
    }
    size_t done = 0;
    // write() may take only part of the bytes, so the loop goes on from where it stopped. A
    // failure midway leaves the earlier part of the job in the file.
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *err = path + ": " + std::strerror(errno);
            close(fd);
            return DOSERR_WRITE_FAULT;
        }
        done += size_t(n);
    }
    // Some file systems report a delayed write error only at close, so its result decides whether
    // the job counts as written.
    if (close(fd) != 0) {
        *err = path + ": " + std::strerror(errno);
        return DOSERR_WRITE_FAULT;
    }
    return 0;
}

// The first line of text that begins with the prefix, or "".
std::string line_starting(const std::string& text, const std::string& prefix) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        if (text.compare(pos, prefix.size(), prefix) == 0) return text.substr(pos, end - pos);
        pos = end + 1;
    }
    return "";
}

}  // namespace

// Serves all three pipes from one poll loop, then collects the exit status. It blocks until the
// child has closed its output pipes and ended; there is no time limit.
int run_with_input(const std::vector<std::string>& argv, const std::string& input,
                   std::string* out, std::string* err) {
    if (argv.empty()) return -1;
    int in_pipe[2], out_pipe[2], err_pipe[2];
    // Close-on-exec keeps the child from holding its own copy of the input's write end, which
    // would stop it from ever seeing end of input. The dup2 copies on 0, 1 and 2 do not inherit
    // the flag.
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return -1;
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        close(in_pipe[0]); close(in_pipe[1]);
        return -1;
    }
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(in_pipe[0]); close(in_pipe[1]); close(out_pipe[0]); close(out_pipe[1]);
        return -1;
    }
    // Built before the fork, because allocating memory in the child is not async-signal-safe. The
    // pointer arrays refer to the strings in argv and env, which must stay unchanged until the
    // exec.
    std::vector<std::string> env = child_environment();
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        return -1;
    }
    if (pid == 0) {
        // In the child only async-signal-safe calls until exec.
        setpgid(0, 0);   // out of the terminal's foreground group: no keyboard signals
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        sigset_t none;
        // The signal mask and ignored signals both survive exec, so the child clears them here or
        // the program would start with the host's choices.
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        execvpe(args[0], args.data(), envp.data());
        const char msg[] = "cannot start the program\n";
        ssize_t ignored = write(2, msg, sizeof msg - 1);
        (void)ignored;
        // _exit skips the exit handlers and stdio buffers copied from the parent, which must not
        // run or be flushed twice.
        _exit(127);
    }
    // The parent must let go of the child's ends: while it held a write end of the output pipes,
    // read() would never report end of file and the loop below would not finish.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    // A child that stops reading must not kill us with SIGPIPE.
    sigset_t pipe_set, old_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipe_set, &old_set);

    // With a blocking write, a large job could deadlock: the parent stuck on a full input pipe
    // while the child is stuck on a full output pipe that nobody reads.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    int fds_open = 3;
    int in_fd = in_pipe[1], out_fd = out_pipe[0], err_fd = err_pipe[0];
    // With nothing to send, the write end is closed at once so that the child sees end of input.
    if (input.empty()) {
        close(in_fd);
        in_fd = -1;
        --fds_open;
    }
    char buf[4096];
    while (fds_open > 0) {
        pollfd p[3];
        int n = 0;
        // The set is rebuilt on each pass from the descriptors still open, so n equals fds_open
        // and is at least 1.
        if (in_fd >= 0) p[n++] = {in_fd, POLLOUT, 0};
        if (out_fd >= 0) p[n++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) p[n++] = {err_fd, POLLIN, 0};
        if (poll(p, nfds_t(n), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (!p[i].revents) continue;
            if (p[i].fd == in_fd) {
                ssize_t w = write(in_fd, input.data() + written, input.size() - written);
                if (w > 0) written += size_t(w);
                // Closing is what tells the child that the job is complete. An error such as EPIPE
                // also ends the writing, but leaves written short of the size, which is checked
                // after the wait.
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                    close(in_fd);
                    in_fd = -1;
                    --fds_open;
                }
            } else {
                // A hang-up also sets revents and leads here; read() then returns what is left and
                // finally 0.
                ssize_t r = read(p[i].fd, buf, sizeof buf);
                if (r > 0) {
                    std::string* sink = p[i].fd == out_fd ? out : err;
                    // Output without a sink is still read and thrown away, or the child could
                    // block on a full pipe.
                    if (sink) sink->append(buf, size_t(r));
                } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                    close(p[i].fd);
                    if (p[i].fd == out_fd) out_fd = -1; else err_fd = -1;
                    --fds_open;
                }
            }
        }
    }
    // After a normal end all three are -1. Descriptors remain only when poll() failed, and must be
    // closed before the wait so that the child is not left waiting on them.
    for (int fd : {in_fd, out_fd, err_fd})
        if (fd >= 0) close(fd);

    // Drop a SIGPIPE raised by our writes before the old mask comes back.
    timespec zero{};
    while (sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
    }
    sigprocmask(SIG_SETMASK, &old_set, nullptr);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (!WIFEXITED(status)) return -1;
    // A child that exits with 0 without taking the whole job must not count as success: the result
    // is then -1, while a non-zero status is passed on.
    if (written != input.size()) return WEXITSTATUS(status) ? WEXITSTATUS(status) : -1;
    return WEXITSTATUS(status);
}

// Matching is exact and case-sensitive. "lp:" gives LP with an empty destination, the same as
// "lp", but "file:" alone (size 5) and "command:" followed only by blanks are INVALID.
PrinterSetting parse_printer_setting(const char* value) {
    PrinterSetting s;
    std::string v = value ? value : "";
    auto after = [&](const char* prefix) { return v.substr(std::strlen(prefix)); };
    if (v.empty() || v == "lp") {
        s.kind = PrinterSetting::LP;
    } else if (v.rfind("lp:", 0) == 0) {
        s.kind = PrinterSetting::LP;
        s.destination = after("lp:");
    } else if (v == "raw") {
        s.kind = PrinterSetting::RAW;
    } else if (v.rfind("raw:", 0) == 0) {
        s.kind = PrinterSetting::RAW;
        s.destination = after("raw:");
    } else if (v.rfind("file:", 0) == 0 && v.size() > 5) {
        s.kind = PrinterSetting::FILE;
        s.path = after("file:");
    } else if (v.rfind("command:", 0) == 0 && !split_blanks(after("command:")).empty()) {
        s.kind = PrinterSetting::COMMAND;
        s.command = after("command:");
    } else {
        s.kind = PrinterSetting::INVALID;
    }
    return s;
}

std::string cups_destination(const PrinterSetting& setting) {
    if (!setting.destination.empty()) return setting.destination;
    if (const char* d = host_env("LPDEST")) return d;
    if (const char* d = host_env("PRINTER")) return d;
    std::string out;
    if (run_with_input({"lpstat", "-d"}, "", &out, nullptr) < 0) return "";
    const std::string prefix = "system default destination: ";
    std::string line = line_starting(out, prefix);
    if (line.empty()) return "";
    std::string name = line.substr(prefix.size());
    while (!name.empty() && (name.back() == ' ' || name.back() == '\r')) name.pop_back();
    return name;
}

bool cups_destination_ready(const std::string& destination) {
    if (destination.empty()) return false;
    // The exit code of lpstat says nothing about either state: read its words.
    std::string out;
    if (run_with_input({"lpstat", "-p", destination}, "", &out, nullptr) < 0) return false;
    // The blank after the name keeps "office" from matching a line about "office2".
    std::string line = line_starting(out, "printer " + destination + " ");
    if (line.empty() || line.find("disabled") != std::string::npos ||
        line.find("enabled") == std::string::npos)
        return false;
    out.clear();
    if (run_with_input({"lpstat", "-a", destination}, "", &out, nullptr) < 0) return false;
    line = line_starting(out, destination + " ");
    // Skips the name and its blank: for "office accepting requests" the comparison starts at
    // offset 7. "office not accepting requests" has "not" there and fails.
    return !line.empty() && line.compare(destination.size() + 1, 9, "accepting") == 0;
}

std::string cups_destination_missing(const std::string& destination) {
    if (destination.empty()) return "No printer is set up";
    std::string out, err;
    int rc = run_with_input({"lpstat", "-p", destination}, "", &out, &err);
    if (rc >= 0 && !line_starting(out, "printer " + destination + " ").empty()) return "";
    if (rc < 0 && !program_found("lpstat")) return "No CUPS client (lpstat) to print with";
    // Without its first letter the text matches both "Invalid" and "invalid".
    if (err.find("nvalid destination") != std::string::npos) return "CUPS has no printer " + destination;
    return "CUPS does not answer for printer " + destination;
}

std::string HostPrinter::missing() {
    const char* value = std::getenv("CHRONOTAB_PRINTER");
    PrinterSetting s = parse_printer_setting(value);
    switch (s.kind) {
    case PrinterSetting::INVALID: return std::string("CHRONOTAB_PRINTER is not understood: ") + (value ? value : "");
    case PrinterSetting::FILE: return "";
    case PrinterSetting::COMMAND: {
        std::vector<std::string> words = split_blanks(s.command);
        if (!words.empty() && program_found(words[0])) return "";
        return "Printer command not found: " + (words.empty() ? std::string() : words[0]);
    }
    case PrinterSetting::LP:
    case PrinterSetting::RAW: break;
    }
    return cups_destination_missing(cups_destination(s));
}

// A changed setting or printer state can go unnoticed until the kept answer expires, unless
// forget_status() is called first.
bool HostPrinter::ready() {
    long long now = monotonic_us() / 1000;
    if (checked_ && now - checked_at_ms_ < STATUS_KEPT_MS) return last_ready_;
    PrinterSetting s = parse_printer_setting(std::getenv("CHRONOTAB_PRINTER"));
    bool ok = false;
    switch (s.kind) {
    case PrinterSetting::LP:
    case PrinterSetting::RAW: ok = cups_destination_ready(cups_destination(s)); break;
    case PrinterSetting::FILE: ok = file_appendable(s.path); break;
    case PrinterSetting::COMMAND: {
        std::vector<std::string> words = split_blanks(s.command);
        ok = !words.empty() && program_found(words[0]);
        break;
    }
    case PrinterSetting::INVALID: ok = false; break;
    }
    checked_ = true;
    // The clock is read again after the check, so the time spent waiting for lpstat does not use
    // up the period for which the answer is kept.
    checked_at_ms_ = monotonic_us() / 1000;
    last_ready_ = ok;
    return ok;
}

// Returns 0 or DOSERR_WRITE_FAULT; on failure the reason is left in last_error_, which each call
// clears first.
int HostPrinter::submit(const std::string& bytes) {
    last_error_.clear();
    const char* value = std::getenv("CHRONOTAB_PRINTER");
    PrinterSetting s = parse_printer_setting(value);
    std::vector<std::string> argv;
    switch (s.kind) {
    case PrinterSetting::INVALID:
        last_error_ = std::string("CHRONOTAB_PRINTER not understood: ") + (value ? value : "");
        return DOSERR_WRITE_FAULT;
    case PrinterSetting::FILE: return append_to_file(s.path, bytes, &last_error_);
    // Never empty here, since the parser rejects a command without words; argv[0] below relies on
    // that.
    case PrinterSetting::COMMAND: argv = split_blanks(s.command); break;
    case PrinterSetting::LP:
    case PrinterSetting::RAW: {
        argv = {"lp", "-s", "-t", "Chronotab"};
        std::string dest = cups_destination(s);
        // With no destination found, -d is left out and the choice falls to lp itself.
        if (!dest.empty()) {
            argv.push_back("-d");
            argv.push_back(dest);
        }
        argv.push_back("-o");
        argv.push_back(s.kind == PrinterSetting::RAW ? "raw" : "document-format=text/plain");
        break;
    }
    }
    std::string err;
    int rc = run_with_input(argv, bytes, nullptr, &err);
    if (rc != 0) {
        while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
        // Gives the program's own words when there are any, as in "lp: " and its message, else
        // "lp: failed".
        last_error_ = argv[0] + (err.empty() ? std::string(": failed") : ": " + err);
        return DOSERR_WRITE_FAULT;
    }
    return 0;
}

}  // namespace pc::host
