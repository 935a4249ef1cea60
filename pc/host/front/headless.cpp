#include "pc/host/front/headless.h"

#include <time.h>

#include <algorithm>
#include <cstring>

#include "pc/dos_clock.h"
#include "pc/keys.h"

namespace pc::host {

int64_t local_time_us(int year, int month, int day, int hour, int minute, int second) {
    return (days_from_civil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second) *
           1000000LL;
}

Headless::Headless(int64_t start_local_us) : now_(start_local_us) {}

int64_t Headless::zone_offset_us(int64_t utc_us) {
    time_t t = time_t(utc_us >= 0 ? utc_us / 1000000 : (utc_us - 999999) / 1000000);
    struct tm tm {};
    localtime_r(&t, &tm);
    return int64_t(tm.tm_gmtoff) * 1000000;
}

Headless& Headless::key(uint16_t bios) {
    Step s{};
    s.kind = Step::KEY;
    s.key = bios;
    steps_.push_back(std::move(s));
    return *this;
}

Headless& Headless::keys(std::string_view text) {
    for (char c : text) key(ascii_key(c));
    return *this;
}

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

bool Headless::poll_input(InputEvent& ev, int64_t wait_us) {
    // A busy poll sees only keys typed ahead; everything else waits for the program to wait.
    if (wait_us <= 0) {
        if (!steps_.empty() && steps_.front().kind == Step::AHEAD) {
            ev = InputEvent{InputEvent::KEY, steps_.front().key, 0, {}};
            steps_.pop_front();
            return true;
        }
        return false;
    }
    if (steps_.empty()) throw ScriptEnd{};
    Step& s = steps_.front();
    switch (s.kind) {
    case Step::KEY:
    case Step::AHEAD:
        ev = InputEvent{InputEvent::KEY, s.key, 0, {}};
        steps_.pop_front();
        return true;
    case Step::HOLD:
        ev = InputEvent{InputEvent::SHIFT, 0, s.held, {}};
        steps_.pop_front();
        return true;
    case Step::ADVANCE: {
        int64_t step = std::min(s.us, wait_us);
        now_ += step;
        s.us -= step;
        if (s.us <= 0) steps_.pop_front();
        return false;
    }
    case Step::CALL: {
        std::function<void()> fn = std::move(s.fn);
        steps_.pop_front();
        fn();
        return false;
    }
    }
    return false;
}

void Headless::sleep_us(int64_t us) {
    if (us > 0) now_ += us;
}

void Headless::present(const Frame& frame) {
    last_frame = frame;
    last_cells.assign(frame.cells, frame.cells + 4000);
    last_frame.cells = last_cells.data();
    ++frames;
}

void Headless::bell() { bells.push_back(now_); }

}  // namespace pc::host
