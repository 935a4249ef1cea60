#include "pc/machine.h"

#include <algorithm>
#include <cstring>

#include "pc/bda.h"
#include "pc/bios_keyboard.h"
#include "pc/bios_timer.h"
#include "pc/host/os/host_os.h"
#include "pc/host/os/write_behind.h"
#include "pc/printer.h"
#include "pc/vectors.h"

namespace pc {
namespace {

Machine* current = nullptr;

// Re-read the shared DOS clock offset about once a second, so that a time set by another
// program of the suite is seen here too.
constexpr int64_t OFFSET_CHECK_US = 1000000;
// While a program polls busily, the host is looked at no more than this often.
constexpr int64_t BUSY_PUMP_US = 1000;
// Frames are throttled to about 60 a second while the program works.
constexpr int64_t FRAME_US = 16000;

}  // namespace

Machine& machine() { return *current; }
bool have_machine() { return current != nullptr; }

Machine::Machine(FrontEnd& front_end, MachineConfig config) : fe_(&front_end), cfg_(std::move(config)) {
    previous_ = current;
    current = this;
    for (int& h : handles) h = -1;
    env = cfg_.environment;
    printer.backend = cfg_.printer_backend;
    // The colour or monochrome adapter, in its text mode, with a blank screen.
    bda[BDA_VIDEO_MODE] = fe_->display_traits().colour ? 3 : 7;
    set_bda_word(BDA_COLUMNS, 80);
    for (int i = 0; i < 4000; i += 2) { video[i] = ' '; video[i + 1] = 0x07; }
    install_default_vectors(*this);
    load_clock_offset();
    last_full_us_ = fe_->now_us();
    last_offset_check_us_ = last_full_us_;
    resync_ticks();
}

Machine::~Machine() {
    // the writing thread has done before any descriptor is closed (a failed program too)
    if (behind.writer) host::write_behind_stop(behind.writer);
    for (int& h : handles)
        if (h >= 0) { host::file_close(h); h = -1; }
    if (current == this) current = previous_;
}

bool Machine::push_key(uint16_t code) {
    int next = (key_tail + 1) % KEY_BUFFER;
    if (next == key_head) return false;   // full: the key is lost, as on the PC
    key_buffer[key_tail] = code;
    key_tail = next;
    return true;
}

uint16_t Machine::pop_key() {
    uint16_t k = key_buffer[key_head];
    key_head = (key_head + 1) % KEY_BUFFER;
    return k;
}

void Machine::inject_fault(FileOp op, int nth, int short_bytes) {
    fault_nth_[size_t(op)] = nth;
    fault_calls_[size_t(op)] = 0;
    if (op == FileOp::WRITE) fault_short_ = short_bytes;
}

bool Machine::fault_now(FileOp op, int* short_bytes) {
    size_t i = size_t(op);
    if (fault_nth_[i] <= 0) return false;
    if (++fault_calls_[i] != fault_nth_[i]) return false;
    fault_nth_[i] = 0;
    if (short_bytes) *short_bytes = op == FileOp::WRITE ? fault_short_ : -1;
    return true;
}

void Machine::plan_crash(int nth, CrashWhen when) {
    crash_nth_ = nth;
    crash_when_ = when;
    crash_calls_ = 0;
}

bool Machine::crash_due(CrashWhen* when) {
    ++crash_calls_;
    if (crash_nth_ <= 0 || crash_calls_ != crash_nth_) return false;
    *when = crash_when_;
    return true;
}

int64_t Machine::now_us() { return fe_->now_us(); }

void Machine::load_clock_offset() {
    if (cfg_.state_dir.empty()) return;
    std::string text;
    if (host::read_text_file(cfg_.state_dir + "/dos_clock_offset", &text) == 0)
        clock_offset_us = std::strtoll(text.c_str(), nullptr, 10);
}

void Machine::resync_ticks() {
    int64_t dos = dos_now_us();
    int64_t day = dos >= 0 ? dos / 86400000000LL : (dos - 86399999999LL) / 86400000000LL;
    last_abs_tick = day * TICKS_PER_DAY + ticks_of_day(dos - day * 86400000000LL);
    set_bda_dword(BDA_TICK_COUNT, uint32_t(last_abs_tick % TICKS_PER_DAY));
}

void Machine::deliver_ticks(int64_t dos_us) {
    if (timer_depth > 0 || !interrupts_enabled) return;
    int64_t day = dos_us >= 0 ? dos_us / 86400000000LL : (dos_us - 86399999999LL) / 86400000000LL;
    int64_t abs = day * TICKS_PER_DAY + ticks_of_day(dos_us - day * 86400000000LL);
    if (abs <= last_abs_tick) {
        // The local clock went back (the end of summer time, a clock set back): the tick
        // count follows it at once, and the ticks go on from there.
        if (abs < last_abs_tick) resync_ticks();
        return;
    }
    // A very long gap (a suspended laptop) delivers at most one day of ticks.
    if (abs - last_abs_tick > TICKS_PER_DAY) last_abs_tick = abs - TICKS_PER_DAY;
    ++timer_depth;
    struct Depth { int& d; ~Depth() { --d; } } guard{timer_depth};
    while (last_abs_tick < abs) {
        ++last_abs_tick;
        uint32_t tick = uint32_t(last_abs_tick % TICKS_PER_DAY);
        if (tick == 0) bda[BDA_MIDNIGHT] = 1;
        set_bda_dword(BDA_TICK_COUNT, tick);
        Regs r;
        raise_interrupt(VEC_TIMER, r);
    }
}

void Machine::deliver_input(const InputEvent& ev) {
    keyboard_latch = ev;
    Regs r;
    raise_interrupt(VEC_KEYBOARD, r);
}

static Frame frame_of(const Machine& m, const uint8_t* cells) {
    Frame f;
    f.cells = cells;
    f.mode = m.display_mode() == 7 ? 7 : 3;
    f.cursor_row = m.cursor_row[0];
    f.cursor_col = m.cursor_col[0];
    f.cursor_start = m.cursor_start;
    f.cursor_end = m.cursor_end;
    return f;
}

static bool same_frame(const Frame& a, const Frame& b) {
    return a.mode == b.mode && a.cursor_row == b.cursor_row && a.cursor_col == b.cursor_col &&
           a.cursor_start == b.cursor_start && a.cursor_end == b.cursor_end;
}

void Machine::flush_frame() {
    Frame f = frame_of(*this, video);
    if (presented_once_ && same_frame(f, presented_frame_) && std::memcmp(video, presented_, 4000) == 0)
        return;
    std::memcpy(presented_, video, 4000);
    presented_frame_ = f;
    presented_frame_.cells = presented_;
    presented_once_ = true;
    last_present_us_ = fe_->now_us();
    fe_->present(presented_frame_);
}

void Machine::before_host_work() {
    flush_frame();
    fe_->program_event(ProgramEvent::WAITS_FOR_HOST);
}

void Machine::program_ended() {
    flush_frame();
    fe_->program_event(mode_was_set ? ProgramEvent::ENDED : ProgramEvent::ENDED_SCREEN_STAYS);
}

bool Machine::pump(Pump kind) {
    // A busy program's polls are answered from the key buffer alone between host checks.
    // Timed services (the clock read by a redraw) keep their own pace, so that they never
    // take the turn of the key poll that finds the program idle.
    if (cfg_.rate_limit_polls && kind != Pump::WAIT && !idle_) {
        bool service = kind == Pump::SERVICE;
        uint32_t& count = service ? service_count_ : poll_count_;
        int64_t& last = service ? last_service_us_ : last_full_us_;
        if ((++count & 15) != 0) return false;
        int64_t t = fe_->now_us();
        if (t - last < BUSY_PUMP_US) return false;
        last = t;
    }
    if (kind != Pump::SERVICE && end_handler && !ending &&
        fe_->end_requested() != FrontEnd::EndRequest::NONE) {
        ending = true;
        if (end_children) end_children();
        end_handler();
    }
    int64_t now = fe_->now_us();
    if (kind != Pump::SERVICE) last_full_us_ = now;
    if (now - last_offset_check_us_ >= OFFSET_CHECK_US) {
        last_offset_check_us_ = now;
        int64_t before = clock_offset_us;
        load_clock_offset();
        if (before != clock_offset_us) resync_ticks();
    }
    deliver_ticks(now + clock_offset_us);

    bool got = false;
    InputEvent ev;
    while (key_room() && fe_->poll_input(ev, 0)) {
        got = true;
        deliver_input(ev);
    }
    if (kind == Pump::SERVICE) {
        // A program that works without polling still shows its progress now and then.
        if (now - last_present_us_ >= FRAME_US) flush_frame();
        return got;
    }

    // Did anything happen since the previous poll? Then the program is not idle.
    bool changed = std::memcmp(video, prev_video_, 4000) != 0;
    if (changed) std::memcpy(prev_video_, video, 4000);
    bool worked = work_;
    work_ = false;
    if (got || changed || worked) {
        if (got || fe_->now_us() - last_present_us_ >= FRAME_US) flush_frame();
        idle_ = false;
        return got;
    }
    if (kind == Pump::POLL && !key_buffer_empty()) return false;
    // Nothing new: show the screen as it is and sleep until the next tick or input.
    flush_frame();
    int64_t dos = fe_->now_us() + clock_offset_us;
    int64_t day_us = dos - (dos >= 0 ? dos / 86400000000LL : (dos - 86399999999LL) / 86400000000LL) * 86400000000LL;
    uint32_t tick = ticks_of_day(day_us);
    int64_t wait = tick + 1 < TICKS_PER_DAY ? tick_start_us(tick + 1) - day_us : 86400000000LL - day_us;
    wait = std::clamp<int64_t>(wait, 1, cfg_.max_idle_us);
    if (fe_->poll_input(ev, wait)) {
        got = true;
        deliver_input(ev);
        while (key_room() && fe_->poll_input(ev, 0)) deliver_input(ev);
    }
    deliver_ticks(fe_->now_us() + clock_offset_us);
    idle_ = !got;
    if (got) flush_frame();
    return got;
}

int run_program(int (*entry)(int, char**), const std::vector<std::string>& args) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    argv.reserve(copy.size() + 1);
    for (std::string& s : copy) argv.push_back(s.data());
    argv.push_back(nullptr);
    // What the program left in an unfinished print run still goes out as one job.
    struct FinishPrinting {
        ~FinishPrinting() { printer_finish(); }
    } finish;
    int code;
    try {
        code = entry(int(copy.size()), argv.data());
    } catch (const ProgramExit& e) {
        code = e.code;
    }
    if (have_machine()) machine().program_ended();
    return code;
}

}  // namespace pc
