/*
 * Plays a script in place of a user. The builder methods append steps to one queue, and poll_input
 * takes them from the front, turning them into key events, passing time or function calls. With
 * the virtual clock, time moves only through script steps and sleep_us; with the real clock, waits
 * also serve watched descriptors and a deadline can end the run. Each presented frame is copied
 * and then goes either to the handler given to hand_over or to the display, if there is one.
 */
#include "pc/host/front/headless.h"

#include <time.h>

#include <algorithm>
#include <cstring>

#include "pc/dos_clock.h"
#include "pc/host/os/host_os.h"
#include "pc/keys.h"
#include "pc/machine.h"

namespace pc::host {

int64_t local_time_us(int year, int month, int day, int hour, int minute, int second) {
    return (days_from_civil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second) *
           1000000LL;
}

Headless::Headless(int64_t start_local_us) : now_(start_local_us) {}

Headless::Headless(HeadlessClock clock, HeadlessDisplay* display) : now_(0), clock_(clock), display_(display) {}

int64_t Headless::now_us() {
    if (clock_ == HeadlessClock::REAL) return local_now_us();
    // With a zone, now_ holds UTC and the offset is added on reading, so a daylight-saving change
    // moves local time while now_ runs on evenly.
    return zoned_ ? now_ + zone_offset_us(now_) : now_;
}

int64_t Headless::utc_us() {
    if (clock_ == HeadlessClock::REAL) return now_us();
    return now_;
}

int64_t Headless::zone_offset_us(int64_t utc_us) {
    // Rounds down for times before 1970 as well: -1 microsecond belongs to second -1, where plain
    // division would give 0.
    time_t t = time_t(utc_us >= 0 ? utc_us / 1000000 : (utc_us - 999999) / 1000000);
    struct tm tm {};
    localtime_r(&t, &tm);
    return int64_t(tm.tm_gmtoff) * 1000000;
}

Headless& Headless::key(uint16_t bios, std::string_view bytes) {
    Step s{};
    s.kind = Step::KEY;
    s.key = bios;
    s.bytes = bytes;
    steps_.push_back(std::move(s));
    return *this;
}

Headless& Headless::keys(std::string_view text) {
    for (char c : text) key(ascii_key(c), std::string_view(&c, 1));
    return *this;
}

// Unlike a step from key(), this one can also be taken by a poll that does not wait, once it is at
// the front of the queue.
Headless& Headless::type_ahead(uint16_t bios) {
    Step s{};
    s.kind = Step::AHEAD;
    s.key = bios;
    steps_.push_back(std::move(s));
    return *this;
}

Headless& Headless::hold(uint8_t held) {
    Step s{};
    s.kind = Step::HOLD;
    s.held = held;
    steps_.push_back(s);
    return *this;
}

Headless& Headless::advance_ms(int64_t ms) {
    Step s{};
    s.kind = Step::ADVANCE;
    s.us = ms * 1000;
    steps_.push_back(s);
    return *this;
}

Headless& Headless::call(std::function<void()> fn) {
    Step s{};
    s.kind = Step::CALL;
    s.fn = std::move(fn);
    steps_.push_back(std::move(s));
    return *this;
}

void Headless::check_deadline() {
    if (clock_ != HeadlessClock::REAL || !deadline_us) return;
    const int64_t now = now_us();
    // timed_out lets these keys be queued only once. They go behind any steps still left in the
    // script.
    if (now > deadline_us && !timed_out) {
        timed_out = true;
        // Whatever runs is asked to end: Esc for a pop-up, Ctrl-D for a command that reads,
        // the line dropped and "exit" for a shell.
        key(0x011B, "\x1b");
        keys("\x04\x15" "exit\r");
    }
    // Still not over: the program is ended (the test then fails on what it did not see).
    if (timed_out && now > deadline_us + 5000000) throw ProgramExit{-99};
}

// Serves at most one descriptor per call and may thus return before the time is up; callers that
// need the full time call it again.
void Headless::wait_real(int64_t us) {
    std::vector<int> fds;
    for (auto& [fd, fn] : watched_) fds.push_back(fd);
    const int i = wait_readable(fds, us);
    if (i < 0) return;
    for (auto& [fd, fn] : watched_)
        if (fd == fds[size_t(i)]) {
            std::function<void()> serve = fn;   // it may unwatch itself
            serve();
            return;
        }
}

bool Headless::poll_input(InputEvent& ev, int64_t wait_us) {
    if (wait_us > 0 && on_wait) on_wait();
    check_deadline();
    // A busy poll sees only keys typed ahead; everything else waits for the program to wait.
    if (wait_us <= 0) {
        if (!steps_.empty() && steps_.front().kind == Step::AHEAD) {
            ev = InputEvent{InputEvent::KEY, steps_.front().key, 0, {}};
            steps_.pop_front();
            return true;
        }
        return false;
    }
    if (steps_.empty()) {
        // On a virtual clock nothing more can arrive, so the exception ends a program that would
        // otherwise wait forever.
        if (clock_ == HeadlessClock::VIRTUAL) throw ScriptEnd{};
        wait_real(wait_us);
        return false;
    }
    Step& s = steps_.front();
    switch (s.kind) {
    case Step::KEY:
    case Step::AHEAD:
        ev = InputEvent{InputEvent::KEY, s.key, 0, std::move(s.bytes)};
        steps_.pop_front();
        return true;
    case Step::HOLD:
        ev = InputEvent{InputEvent::SHIFT, 0, s.held, {}};
        steps_.pop_front();
        return true;
    case Step::ADVANCE: {
        // A step longer than the wait is used up in parts: 250 ms against waits of 100 ms takes
        // three polls, of 100, 100 and 50. Each returns false, like a wait that ran out.
        int64_t step = std::min(s.us, wait_us);
        if (clock_ == HeadlessClock::REAL)
            wait_real(step);
        else
            now_ += step;
        s.us -= step;
        if (s.us <= 0) steps_.pop_front();
        return false;
    }
    case Step::CALL: {
        // The function is moved out and its step removed before the call, so that it may add steps
        // itself, and a throw does not leave it queued to run again.
        std::function<void()> fn = std::move(s.fn);
        steps_.pop_front();
        fn();
        return false;
    }
    }
    return false;
}

void Headless::sleep_us(int64_t us) {
    if (clock_ == HeadlessClock::VIRTUAL) {
        if (us > 0) now_ += us;
        return;
    }
    const int64_t end = now_us() + us;
    // wait_real returns early when it serves a descriptor, so the remaining time is worked out
    // afresh on each turn.
    for (int64_t now = now_us(); now < end; now = now_us()) wait_real(end - now);
}

void Headless::present(const Frame& frame) {
    last_frame = frame;
    // The cells are copied because the frame only points to the caller's buffer; last_frame is
    // then turned to the copy and stays readable after this call.
    last_cells.assign(frame.cells, frame.cells + 4000);
    last_frame.cells = last_cells.data();
    ++frames;
    if (on_frame) on_frame();
    if (on_present_) {
        std::function<void(const Frame&)> fn = on_present_;   // it may take the display back
        fn(last_frame);
        return;
    }
    if (display_) display_->draw(last_frame, false);
}

bool Headless::watch_fd(int fd, std::function<void()> on_readable) {
    if (clock_ != HeadlessClock::REAL) return false;
    // A descriptor has at most one entry: a second call replaces its function, and a null one
    // removes it.
    for (auto it = watched_.begin(); it != watched_.end(); ++it) {
        if (it->first != fd) continue;
        if (on_readable)
            it->second = std::move(on_readable);
        else
            watched_.erase(it);
        return true;
    }
    if (on_readable) watched_.emplace_back(fd, std::move(on_readable));
    return true;
}

void Headless::hand_over(std::function<void(const Frame&)> on_present) {
    // Replacing the handler during a hand-over does not count as a new start.
    if (!on_present_) ++passthrough_starts;
    on_present_ = std::move(on_present);
}

void Headless::take_back() {
    // Without a hand-over in force this does nothing, which keeps the count of ends in step with
    // the starts.
    if (!on_present_) return;
    on_present_ = nullptr;
    ++passthrough_ends;
    if (frames > 0) display_->draw(last_frame, true);
}

void Headless::bell() { bells.push_back(now_); }

}  // namespace pc::host
