#include "pc/host/front/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "pc/host/os/host_os.h"
#include "pc/host/front/key_decoder.h"
#include "pc/host/front/terminal_kind.h"
#include "pc/host/front/terminal_signals.h"

namespace pc::host {

namespace {

namespace sig = terminal_signals;
using sig::Noted;

TerminalFrontEnd* g_live = nullptr;
bool g_atexit_registered = false;

void at_exit_restore() {
    if (g_live) g_live->restore();
}

constexpr const char* ENTER_ALT = "\x1b[?1049h";
// Application keypad mode (DECKPAM): the keypad's keys come as ESC O p..y and the like, told
// apart from the main digits; numeric mode (DECKPNM) again when the keyboard is given back.
constexpr const char* KEYPAD_APPLICATION = "\x1b=";
constexpr const char* KEYPAD_NUMERIC = "\x1b>";
constexpr const char* KITTY_PUSH = "\x1b[>11u\x1b[?1004h";   // with focus reports
constexpr const char* KITTY_POP = "\x1b[?1004l\x1b[<u";
constexpr const char* LEAVE_ALT = "\x1b[?1049l";
constexpr const char* QUERY = "\x1b[?u\x1b[c";
constexpr const char* DEVICE_ATTRIBUTES = "\x1b[c";

}  // namespace

TerminalFrontEnd::TerminalFrontEnd() {
    fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0 && ::isatty(0)) {
        const char* name = ::ttyname(0);
        if (name) fd_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    }
    if (fd_ < 0) return;
    own_fd_ = true;
    traits_ = terminal_traits(std::getenv("NO_COLOR"), std::getenv("TERM"), std::getenv("COLORTERM"));
    renderer_.set_colour(traits_.colour);
    renderer_.set_truecolour(traits_.truecolour);
    renderer_.set_linux_console(traits_.linux_console);

    struct termios saved {};
    if (::tcgetattr(fd_, &saved) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    g_live = this;
    sig::take_signals(fd_, saved);
    if (!g_atexit_registered) {
        g_atexit_registered = std::atexit(at_exit_restore) == 0;
    }
    raw_mode();

    held_.open(fd_, std::getenv("DISPLAY"), std::getenv("WINDOWID"));
    write_now(QUERY);
    queries_pending_ = 1;
    check_size();
}

TerminalFrontEnd::~TerminalFrontEnd() {
    restore();
    if (g_live == this) {
        sig::give_back_signals();
        g_live = nullptr;
    }
    if (own_fd_ && fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void TerminalFrontEnd::raw_mode() {
    struct termios t = sig::saved_modes();
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(fd_, TCSADRAIN, &t);
    raw_ = true;
    update_emergency();
}

std::string TerminalFrontEnd::leave_sequence() const {
    std::string s;
    if (!screen_entered_) return s;
    if (kitty_pushed_) s += KITTY_POP;
    s += KEYPAD_NUMERIC;
    TtyWriter::append_terminal_defaults(traits_.linux_console, s);
    s += LEAVE_ALT;
    return s;
}

void TerminalFrontEnd::update_emergency() { sig::set_restore(leave_sequence(), raw_); }

void TerminalFrontEnd::enter_screen() {
    out_ += ENTER_ALT;
    out_ += KEYPAD_APPLICATION;
    screen_entered_ = true;
    if (query_answered_ && kitty_answered_ && !finishing_) {
        out_ += KITTY_PUSH;
        kitty_pushed_ = true;
    }
    renderer_.invalidate();
    flush_output();
    update_emergency();
}

void TerminalFrontEnd::take_over() {
    taken_over_ = true;
    enter_screen();
    check_size();
    if (too_small_) show_too_small();
}

void TerminalFrontEnd::restore() {
    if (fd_ < 0 || finishing_) return;
    finishing_ = true;
    if (hung_up_) {
        // Nothing reaches a terminal that is gone.
        sig::disarm();
        raw_ = false;
        return;
    }
    if (raw_) {
        give_back_keyboard();
    } else {
        out_ += leave_sequence();
        screen_entered_ = false;
        kitty_pushed_ = false;
        flush_output();
    }
    // A console program's last words stand on the user's own screen, as DOS leaves them.
    if (screen_stays_ && !hung_up_) {
        Renderer::append_text_lines(frame_, out_);
        flush_output();
    }
    sig::disarm();
    if (raw_) ::tcsetattr(fd_, TCSADRAIN, &sig::saved_modes());
    raw_ = false;
}

void TerminalFrontEnd::give_back_keyboard() {
    // Kitty reports the release of a key pressed under our flags even once they are popped,
    // so keys still held are waited for while the flags are ours.
    if (kitty_pushed_)
        read_until([this] { return keys_down_.none() && !held_.keys_down(); }, RELEASE_WAIT_US);
    out_ += leave_sequence();
    // Whatever the terminal sends before it has taken our modes back comes before the answer
    // to this query: read up to the answer, and nothing of ours is left for the shell.
    if (query_answered_ && !hung_up_) {
        out_ += DEVICE_ATTRIBUTES;
        ++queries_pending_;
    }
    screen_entered_ = false;
    kitty_pushed_ = false;
    flush_output();
    update_emergency();
    read_until([this] { return queries_pending_ == 0; }, NEGOTIATE_US);
    in_.clear();   // the rest of a sequence cut short is nobody's key
    keys_down_.reset();
    suspend_pending_ = false;
}

void TerminalFrontEnd::read_until(const std::function<bool()>& done, int64_t us) {
    const int64_t end = monotonic_us() + us;
    while (!done() && !hung_up_) {
        const int64_t now = monotonic_us();
        if (now >= end) break;
        struct pollfd pfd = {fd_, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, int((end - now + 999) / 1000));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if (!read_input()) break;
        decode(false, monotonic_us());
    }
}

void TerminalFrontEnd::suspend() {
    sig::take_noted(Noted::CONTINUE);
    give_back_keyboard();
    sig::disarm();
    ::tcsetattr(fd_, TCSADRAIN, &sig::saved_modes());
    raw_ = false;
    sig::stop_until_continued();

    raw_mode();
    if (taken_over_) enter_screen();
    sig::take_noted(Noted::CONTINUE);
    // Keys released while we were stopped were never seen.
    held_.forget();
    note_held(monotonic_us());
    check_size();
    if (too_small_) show_too_small();
    dirty_ = have_frame_;
    ++epoch_;   // the alternate screen came back blank
}

void TerminalFrontEnd::check_size() {
    struct winsize ws {};
    if (::ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
        too_small_ = false;   // a terminal that does not say is taken to be big enough
        return;
    }
    const bool was_small = too_small_;
    if (ws.ws_row != rows_ || ws.ws_col != cols_) ++epoch_;
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
    too_small_ = rows_ < Renderer::ROWS || cols_ < Renderer::COLS;
    if (was_small && !too_small_) {
        renderer_.invalidate();
        dirty_ = have_frame_;
    }
}

void TerminalFrontEnd::show_too_small() {
    if (!screen_entered_ || passthrough_) return;
    TtyWriter::append_cursor_visible(false, out_);
    TtyWriter::append_clear_screen(out_);
    out_ += "This program needs a terminal of at least 80 x 25 characters.\r\n";
    out_ += "This one has " + std::to_string(cols_) + " x " + std::to_string(rows_) +
            ": please make it larger.\r\nThe program keeps running meanwhile.";
    renderer_.invalidate();
    flush_output();
}

void TerminalFrontEnd::handle_signals() {
    // The self-pipe is emptied only when a handler has written to it.
    if (sig::noted(Noted::RESIZE) || sig::noted(Noted::STOP) || sig::noted(Noted::CONTINUE)) sig::drain_wake();
    if (sig::take_noted(Noted::STOP) || suspend_pending_) {
        suspend_pending_ = false;
        suspend();
    }
    if (sig::take_noted(Noted::CONTINUE)) {
        // Stopped by someone else (SIGSTOP): take the modes again and draw it all anew.
        raw_mode();
        held_.released_elsewhere();
        note_held(monotonic_us());
        renderer_.invalidate();
        dirty_ = have_frame_;
        sig::note(Noted::RESIZE);
    }
    if (sig::take_noted(Noted::RESIZE)) {
        const bool was_small = too_small_;
        const int old_rows = rows_, old_cols = cols_;
        check_size();
        if (too_small_ && (!was_small || rows_ != old_rows || cols_ != old_cols)) show_too_small();
        renderer_.invalidate();
        dirty_ = have_frame_;
    }
}

bool TerminalFrontEnd::read_input() {
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            if (in_.empty()) in_since_ = monotonic_us();
            last_read_ = monotonic_us();
            in_.append(buf, size_t(n));
            if (size_t(n) < sizeof buf) return true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        // End of file or EIO: the terminal has gone.
        hung_up_ = true;
        return false;
    }
}

void TerminalFrontEnd::decode(bool timeout, int64_t now) {
    size_t pos = 0;
    const std::string_view view(in_);
    // The Linux console sends the application keypad's letters whatever the Num Lock state;
    // its own state tells which the key is.
    int keypad = 0;
    bool num_lock = true;
    if (traits_.linux_console) keypad |= KEYPAD_LINUX_CONSOLE;
    if (held_.source() == HeldModifiers::Source::CONSOLE && view.find("\x1bO") != std::string_view::npos &&
        read_console_num_lock(fd_, &num_lock) && !num_lock)
        keypad |= KEYPAD_NUM_LOCK_OFF;
    while (pos < view.size()) {
        KeyEvent kev;
        const size_t n = decode_key(view.substr(pos), timeout, &kev, false, keypad);
        if (n == 0) break;
        handle_key_event(kev, view.substr(pos, n), now);
        pos += n;
    }
    if (pos == 0) return;
    in_.erase(0, pos);
    if (!in_.empty()) in_since_ = last_read_;
}

void TerminalFrontEnd::handle_key_event(const KeyEvent& kev, std::string_view bytes, int64_t now) {
    switch (kev.kind) {
    case KeyEvent::KEY: {
        // Keys that kitty will report the release of (every key under our flags but pasted
        // text): the keyboard is given back only once they are up.
        if (kitty_pushed_ && bytes.size() > 1 && bytes[0] == '\x1b' && !kev.repeat) {
            const uint8_t scan = uint8_t(kev.bios >> 8);
            if (kev.release)
                keys_down_.reset(scan);
            else
                keys_down_.set(scan);
        }
        if (kev.release) return;
        if (held_.source() == HeldModifiers::Source::FALLBACK) {
            held_.key(kev, now);
            note_held(now);
        }
        // Ctrl-Z suspends us, as a terminal's own would; while a child is in front it is the
        // child's key (its shell stops its own job).
        if (kev.bios == 0x2C1A && !passthrough_) {
            suspend_pending_ = true;
            return;
        }
        InputEvent ev;
        ev.kind = InputEvent::KEY;
        ev.key = kev.bios;
        ev.bytes.assign(bytes.data(), bytes.size());
        // Without a shift source of its own the key's modifiers stood for held shift keys;
        // two or more may have made the hotkey, and then the key was only its carrier.
        ev.carrier = held_.source() == HeldModifiers::Source::FALLBACK && std::popcount(unsigned(kev.mods & HELD_MASK)) >= 2;
        events_.push_back(std::move(ev));
        return;
    }
    case KeyEvent::MODIFIER:
        // Kitty's modifier events are believed wherever they come from.
        held_.modifier(kev);
        note_held(now);
        return;
    case KeyEvent::REPLY_KITTY_FLAGS:
        if (!query_answered_) kitty_answered_ = true;
        return;
    case KeyEvent::REPLY_DEVICE_ATTRIBUTES:
        if (queries_pending_ > 0) --queries_pending_;
        if (query_answered_) return;
        query_answered_ = true;
        if (kitty_answered_) {
            held_.use_kitty();
            if (screen_entered_ && !finishing_ && !kitty_pushed_) {
                out_ += KITTY_PUSH;
                kitty_pushed_ = true;
                flush_output();
                update_emergency();
            }
        }
        return;
    case KeyEvent::FOCUS_OUT:
        // Keys released in another window never reach us.
        if (held_.released_elsewhere()) note_held(now);
        return;
    default:
        return;
    }
}

void TerminalFrontEnd::note_held(int64_t now) {
    uint8_t held = 0;
    if (!held_.changed(now, &held)) return;
    InputEvent ev;
    ev.kind = InputEvent::SHIFT;
    ev.held = held;
    events_.push_back(std::move(ev));
}

void TerminalFrontEnd::render(int64_t mono_now) {
    if (!screen_entered_ || too_small_ || !have_frame_ || passthrough_) return;
    const bool phase = blink_shown(mono_now);
    renderer_.render(frame_, phase, out_);
    drawn_phase_ = phase;
    dirty_ = false;
    last_render_ = mono_now;
    flush_output();
}

void TerminalFrontEnd::flush_output() {
    if (out_.empty()) return;
    write_now(out_);
    out_.clear();
}

void TerminalFrontEnd::write_now(const std::string& bytes) {
    if (fd_ >= 0 && !hung_up_) write_all_raw(fd_, bytes.data(), bytes.size());
}

int64_t TerminalFrontEnd::now_us() { return local_now_us(); }

int64_t TerminalFrontEnd::utc_us() {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

bool TerminalFrontEnd::gather(int64_t now) {
    handle_signals();
    if (!read_input()) return false;
    decode(false, now);
    if (!in_.empty() && now - in_since_ >= LONE_ESC_US) decode(true, now);
    if (held_.source() != HeldModifiers::Source::KITTY) note_held(now);
    if (suspend_pending_) handle_signals();
    return true;
}

void TerminalFrontEnd::upkeep(int64_t now) {
    if (!passthrough_) {
        const bool blink_due = renderer_.blinking() && blink_shown(now) != drawn_phase_;
        if ((dirty_ && now - last_render_ >= FRAME_US) || blink_due) render(now);
    }
    flush_output();
}

int64_t TerminalFrontEnd::next_wake(int64_t deadline, int64_t now) const {
    int64_t until = deadline;
    if (!in_.empty()) until = std::min(until, in_since_ + LONE_ESC_US);
    if (!passthrough_ && renderer_.blinking() && !too_small_)
        until = std::min(until, (now / BLINK_HALF_US + 1) * BLINK_HALF_US);
    until = std::min(until, held_.next_look(now));
    return std::max(until, now);
}

bool TerminalFrontEnd::wait_until(int64_t until, int64_t now) {
    std::vector<struct pollfd> fds;
    fds.reserve(2 + watches_.size());
    fds.push_back({fd_, POLLIN, 0});
    const int wake_fd = sig::wake_fd();
    if (wake_fd >= 0) fds.push_back({wake_fd, POLLIN, 0});
    const size_t first_watch = fds.size();
    for (const Watch& w : watches_) fds.push_back({w.fd, POLLIN, 0});
    const int64_t wait = until - now;
    struct timespec ts = {time_t(wait / 1000000), long(wait % 1000000) * 1000};
    if (::ppoll(fds.data(), nfds_t(fds.size()), &ts, nullptr) <= 0) return false;
    if (wake_fd >= 0 && (fds[1].revents & POLLIN)) sig::drain_wake();
    bool served = false;
    const std::vector<Watch> watches = watches_;   // a callback may unwatch
    for (size_t i = first_watch; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
        const Watch& w = watches[i - first_watch];
        if (w.on_readable) w.on_readable();
        served = true;
    }
    return served;
}

bool TerminalFrontEnd::poll_input(InputEvent& ev, int64_t wait_us) {
    const int64_t deadline = monotonic_us() + std::max<int64_t>(wait_us, 0);
    if (fd_ < 0 || finishing_ || hung_up_) {
        if (wait_us > 0) {
            struct timespec ts = {time_t(wait_us / 1000000), long(wait_us % 1000000) * 1000};
            ::nanosleep(&ts, nullptr);
        }
        return false;
    }
    for (;;) {
        int64_t now = monotonic_us();
        if (!gather(now)) {
            // The terminal is gone: nothing can reach the user any more.
            if (hang_up_noted()) return false;
            restore();
            ::raise(SIGHUP);
            return false;
        }
        // While the notice says the terminal is too small, the keys wait for the screen they
        // were typed for.
        const bool keys_wait = too_small_ && screen_entered_ && !passthrough_;
        if (!events_.empty() && !keys_wait) {
            ev = std::move(events_.front());
            events_.pop_front();
            return true;
        }
        now = monotonic_us();
        upkeep(now);
        if (now >= deadline) return false;
        // About to sleep: a frame held back goes out first.
        if (dirty_ && !passthrough_) render(now);
        if (wait_until(next_wake(deadline, now), now)) return false;
    }
}

void TerminalFrontEnd::sleep_us(int64_t us) {
    const int64_t deadline = monotonic_us() + std::max<int64_t>(us, 0);
    if (fd_ < 0 || finishing_ || hung_up_) {
        struct timespec ts = {time_t(us / 1000000), long(us % 1000000) * 1000};
        if (us > 0) ::nanosleep(&ts, nullptr);
        return;
    }
    // Input that comes meanwhile is kept for poll_input.
    for (;;) {
        int64_t now = monotonic_us();
        if (!gather(now)) {
            if (hang_up_noted()) return;
            restore();
            ::raise(SIGHUP);
            return;
        }
        now = monotonic_us();
        upkeep(now);
        if (now >= deadline) return;
        if (dirty_ && !passthrough_) render(now);
        wait_until(next_wake(deadline, now), now);
    }
}

bool TerminalFrontEnd::hang_up_noted() {
    hung_up_ = true;
    if (!sig::end_by_program()) return false;
    sig::note_end(SIGHUP);
    return true;
}

void TerminalFrontEnd::set_end_policy(EndPolicy policy) { sig::set_end_by_program(policy == EndPolicy::BY_THE_PROGRAM); }

FrontEnd::EndRequest TerminalFrontEnd::end_requested() {
    if (sig::end_signal() == 0) return EndRequest::NONE;
    if (!hung_up_ && fd_ >= 0) {
        // A hang-up of a terminal that has gone (its other side closed) rather than a kill.
        struct pollfd pfd = {fd_, POLLIN, 0};
        if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) hung_up_ = true;
    }
    return hung_up_ ? EndRequest::HANG_UP : EndRequest::ASKED;
}

int TerminalFrontEnd::end_signal() const { return sig::end_signal(); }

void TerminalFrontEnd::present(const Frame& frame) {
    if (fd_ < 0 || finishing_ || hung_up_) return;
    std::memcpy(cells_, frame.cells, sizeof cells_);
    frame_ = frame;
    frame_.cells = cells_;
    have_frame_ = true;
    if (!taken_over_) take_over();
    if (passthrough_) {
        passthrough_(frame_);
        flush_output();
        return;
    }
    // The machine paces its frames; one it presents is on its way to the user at once.
    dirty_ = true;
    render(monotonic_us());
}

void TerminalFrontEnd::program_event(ProgramEvent event) {
    if (fd_ < 0 || finishing_ || hung_up_) return;
    const int64_t now = monotonic_us();
    if (event == ProgramEvent::WAITS_FOR_HOST) {
        steady_until_ = now + BLINK_HALF_US;
        if (renderer_.blinking() && !drawn_phase_) render(now);
        return;
    }
    if (dirty_) render(now);
    screen_stays_ = event == ProgramEvent::ENDED_SCREEN_STAYS && have_frame_ && taken_over_ && !passthrough_;
}

std::optional<ChildDisplay::Size> TerminalFrontEnd::size() const {
    if (fd_ < 0 || rows_ <= 0 || cols_ <= 0) return std::nullopt;
    return Size{rows_, cols_};
}

void TerminalFrontEnd::hand_over(std::function<void(const Frame&)> on_present) {
    flush_output();
    passthrough_ = std::move(on_present);
    ++epoch_;   // the new owner of the display draws it all
}

void TerminalFrontEnd::take_back() {
    flush_output();
    passthrough_ = nullptr;
    // What the display shows is the caller's: draw all of the last frame now.
    renderer_.invalidate();
    dirty_ = have_frame_;
    if (too_small_) show_too_small();
    render(monotonic_us());
}

void TerminalFrontEnd::write(std::string_view bytes) {
    if (fd_ < 0 || finishing_ || hung_up_) return;
    out_.append(bytes.data(), bytes.size());
    if (out_.size() >= 16384) flush_output();
}

bool TerminalFrontEnd::watch_fd(int fd, std::function<void()> on_readable) {
    for (auto it = watches_.begin(); it != watches_.end(); ++it) {
        if (it->fd != fd) continue;
        if (on_readable) {
            it->on_readable = std::move(on_readable);
        } else {
            watches_.erase(it);
        }
        return true;
    }
    if (on_readable) watches_.push_back(Watch{fd, std::move(on_readable)});
    return true;
}

void TerminalFrontEnd::bell() {
    if (fd_ < 0 || finishing_ || hung_up_) return;
    out_ += '\a';
    flush_output();
}

}  // namespace pc::host
