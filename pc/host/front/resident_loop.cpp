#include "pc/host/front/resident_loop.h"

#include <algorithm>

#include "pc/bios_video.h"
#include "pc/host/front/composer.h"
#include "pc/host/front/pty_child.h"
#include "pc/host/os/host_os.h"
#include "pc/machine.h"
#include "pc/vectors.h"

namespace pc::host {
namespace {

class Session;

// The outermost keyboard routine and the sessions it serves (innermost last).
struct Hooks {
    Machine* machine = nullptr;
    Vector previous{};
    int depth = 0;
    std::vector<Session*> sessions;
};
Hooks hooks;

void hooks_returned();

struct DepthGuard {
    DepthGuard() { ++hooks.depth; }
    ~DepthGuard() { --hooks.depth; }
};

void keyboard_outer(Regs& r) {
    {
        DepthGuard guard;
        chain(hooks.previous, r);
    }
    hooks_returned();
}

constexpr uint32_t OUTER_ADDRESS = far_ptr(0xC800, 0x0040);
// How long a command is waited for between pumps when the front end cannot watch it.
constexpr int64_t REAL_WAIT_US = 10000;
// A read of this much is a flood: the display is then composed at most once a frame.
constexpr size_t FLOOD_BYTES = 8192;
constexpr int64_t FLOOD_FRAME_US = 16000;

bool mono(const Machine& m) { return m.display_mode() == 7; }

void display_size(FrontEnd& fe, int* rows, int* cols) {
    if (!fe.display_size(rows, cols) || *rows < 1 || *cols < 1) {
        *rows = Composer::ROWS;
        *cols = Composer::COLS;
    }
}

class Session {
public:
    Session(Machine& m, int rows, int cols) : m_(m), fe_(m.front_end()), child_(rows, cols) {}
    ~Session() { leave(); }

    int start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
        return child_.start(argv, env);
    }

    void enter() {
        if (entered_) return;
        entered_ = true;
        if (hooks.sessions.empty() || hooks.machine != &m_ || m_.vectors[VEC_KEYBOARD].handler != keyboard_outer) {
            hooks.machine = &m_;
            hooks.previous = m_.vectors[VEC_KEYBOARD];
            set_vector(VEC_KEYBOARD, Vector{OUTER_ADDRESS, keyboard_outer});
            hooks.sessions.clear();
        }
        base_ = hooks.depth;
        hooks.sessions.push_back(this);
        saved_forward_ = m_.key_forward;
        saved_forward_open_ = m_.key_forward_open;
        m_.key_forward = [this](const InputEvent& ev) { return forward(ev); };
        m_.key_forward_open = [this] { return takes_keys(0); };
        // Asked to end: this child first, then the ones of the sessions around it.
        saved_end_children_ = m_.end_children;
        m_.end_children = [this] {
            unwatch();
            child_.hang_up();
            if (saved_end_children_) saved_end_children_();
        };
        // The display is taken over first (a program that never drew has not yet).
        m_.flush_frame();
        int r = 0, c = 0;
        passthrough_ = fe_.display_size(&r, &c) && fe_.set_passthrough([this](const Frame& f) { on_present(f); });
        comp_.reset_display(child_.rows(), child_.cols());
        comp_.set_truecolour(fe_.display_traits().truecolour);
        comp_.set_linux_console(fe_.display_traits().linux_console);
        epoch_ = fe_.display_epoch();
        if (child_.master_fd() >= 0 && fe_.watch_fd(child_.master_fd(), [this] { on_readable(); }))
            watched_fd_ = child_.master_fd();
        refresh();
    }

    void leave() {
        if (!entered_) return;
        entered_ = false;
        if (!sticky()) comp_.take_child(child_, m_.video, false, mono(m_));
        m_.cursor_row[0] = uint8_t(std::clamp(child_.cursor_row(), 0, Composer::ROWS - 1));
        m_.cursor_col[0] = uint8_t(std::clamp(child_.cursor_col(), 0, Composer::COLS - 1));
        m_.key_forward = saved_forward_;
        m_.key_forward_open = saved_forward_open_;
        m_.end_children = saved_end_children_;
        unwatch();
        // The frame the display is given back with is the one with the child's last cells.
        m_.flush_frame();
        if (passthrough_ && !popup_) fe_.set_passthrough(nullptr);
        passthrough_ = false;
        auto it = std::find(hooks.sessions.begin(), hooks.sessions.end(), this);
        if (it != hooks.sessions.end()) hooks.sessions.erase(it);
        if (hooks.sessions.empty() && hooks.machine == &m_ && m_.vectors[VEC_KEYBOARD].handler == keyboard_outer)
            set_vector(VEC_KEYBOARD, hooks.previous);
        m_.note_work();
    }

    // One wait of the parent: through the machine, or in real time between service pumps
    // when the front end cannot wake for the child. True when input arrived.
    bool wait(bool through_machine) {
        if (watched_fd_ >= 0 || through_machine) return m_.pump(Machine::Pump::WAIT);
        if (child_.master_fd() >= 0) wait_readable({child_.master_fd()}, REAL_WAIT_US);
        return m_.pump(Machine::Pump::SERVICE);
    }

    // What the child wrote, when nobody reads it on the front end's behalf.
    void poll_output() {
        if (watched_fd_ < 0 && child_.master_fd() >= 0) read();
    }

    // Once output stops, what the flood held back goes out.
    void settle() {
        flooding_ = false;
        refresh();
    }

    // After one wait of the loop: a wait without output ends a flood.
    void waited() {
        if (!read_since_wait_) flooding_ = false;
        read_since_wait_ = false;
        refresh();
    }

    // After the process ended: what it wrote last.
    void drain() {
        for (int i = 0; i < 4 && child_.master_fd() >= 0; ++i)
            if (!child_.read_output()) break;
        unwatch();
        settle();
    }

    // Projects the child's new cells and brings the display up to date.
    void refresh() {
        if (!entered_) return;
        if (passthrough_) {
            int r, c;
            display_size(fe_, &r, &c);
            if (r != child_.rows() || c != child_.cols()) {
                child_.resize(r, c);
                comp_.reset_display(r, c);
            }
            if (fe_.display_epoch() != epoch_) {
                epoch_ = fe_.display_epoch();
                comp_.reset_display(r, c);
            }
        }
        if (!sticky()) {
            comp_.settle(m_.video);
            comp_.take_child(child_, m_.video, false, mono(m_));
        }
        if (child_.take_bells() > 0) fe_.bell();
        if (passthrough_ && !popup_) {
            // Under a flood of output the display is composed about 60 times a second;
            // a keystroke's echo goes out at once.
            int64_t now = monotonic_us();
            if (flooding_ && now - composed_us_ < FLOOD_FRAME_US) return;
            composed_us_ = now;
            std::string out;
            bool blink_shown = (fe_.now_us() / 500000) % 2 == 0;
            comp_.compose(child_, m_.video, mono(m_), blink_shown, out);
            if (!out.empty()) fe_.write_display(out);
        }
    }

    // A hook of the parent returned to this session's own level.
    void returned() {
        hook_keys_ = 0;
        if (popup_) {
            popup_ = false;
            // Keys the pop-up left in the buffer belong to the interrupted program.
            if (hooks.sessions.back() == this)
                while (!m_.key_buffer_empty()) child_.send_key(InputEvent{InputEvent::KEY, m_.pop_key(), 0, {}});
            if (passthrough_) {
                fe_.set_passthrough([this](const Frame& f) { on_present(f); });
                comp_.reset_display(child_.rows(), child_.cols());
            }
        }
        refresh();
    }

    void raise_idle() {
        {
            DepthGuard guard;
            Regs r;
            raise_interrupt(VEC_DOS_IDLE, r);
        }
        hooks_returned();
        settle_carrier();
    }

    // A key held back as a possible carrier of the hotkey: the hotkey's own when the idle
    // hook popped the parent up since, so it goes nowhere; the child's otherwise.
    // The keys typed behind it waited with it and go now, in their order.
    void settle_carrier() {
        if (held_.empty()) return;
        const bool hotkey = popups_ != carrier_popups_;
        for (size_t i = hotkey ? 1 : 0; i < held_.size(); ++i) child_.send_key(held_[i]);
        held_.clear();
    }

    PtyChild& child() { return child_; }
    int base() const { return base_; }

private:
    bool sticky() const { return hooks.depth > base_; }

    // The child takes the keys of this session's own wait; inside a hook (a pop-up) the
    // parent's flow reads them from the buffer. `delivering` is 1 while the outermost 09h
    // routine of this file is passing a key on, 0 when the machine asks beforehand.
    bool takes_keys(int delivering) const { return hooks.depth == base_ + delivering && !popup_; }

    bool forward(const InputEvent& ev) {
        if (ev.kind != InputEvent::KEY) return false;
        if (!takes_keys(1)) {
            // Inside a hook of the parent: the first key is the hotkey's own carrier when it
            // is one (the hook ran on the shift state it brought), and goes nowhere.
            if (hooks.depth > base_ + 1 && hook_keys_++ == 0 && ev.carrier) return true;
            return false;
        }
        if (ev.carrier && m_.indos) {
            // At the prompt the pop-up comes through the idle hook, after this key: it is
            // held until that hook has run (settle_carrier).
            settle_carrier();
            held_.push_back(ev);
            carrier_popups_ = popups_;
            return true;
        }
        if (!held_.empty()) {
            held_.push_back(ev);
            return true;
        }
        child_.send_key(ev);
        return true;
    }

    void on_readable() {
        read();
        refresh();
    }

    void read() {
        size_t got = 0;
        if (!child_.read_output(&got)) unwatch();
        flooding_ = got >= FLOOD_BYTES;
        read_since_wait_ = true;
    }

    void on_present(const Frame&) {
        if (sticky() && !popup_ && parent_redrew()) {
            // The parent's flow took the screen inside a hook: a pop-up. Only its own
            // 80 x 25 screen is shown until the hook returns.
            popup_ = true;
            ++popups_;
            fe_.set_passthrough(nullptr);
            return;
        }
        refresh();
    }

    bool parent_redrew() const {
        for (int r = 1; r < Composer::ROWS; ++r)
            for (int c = 0; c < Composer::COLS; ++c)
                if (comp_.overlay(m_.video, r, c)) return true;
        return false;
    }

    void unwatch() {
        if (watched_fd_ >= 0) fe_.watch_fd(watched_fd_, nullptr);
        watched_fd_ = -1;
    }

    Machine& m_;
    FrontEnd& fe_;
    PtyChild child_;
    Composer comp_;
    bool entered_ = false;
    bool passthrough_ = false;
    bool popup_ = false;
    bool flooding_ = false, read_since_wait_ = false;
    int64_t composed_us_ = 0;
    uint32_t epoch_ = 0;
    int watched_fd_ = -1;
    int base_ = 0;
    std::function<bool(const InputEvent&)> saved_forward_;
    std::function<bool()> saved_forward_open_;
    std::vector<InputEvent> held_;        // a possible carrier of the hotkey and the keys behind it,
                                          // held until the idle hook has run
    uint32_t popups_ = 0, carrier_popups_ = 0;
    int hook_keys_ = 0;                   // keys delivered inside the current hook
    std::function<void()> saved_end_children_;
};

void hooks_returned() {
    // Copy: a session may end while it handles this.
    std::vector<Session*> sessions = hooks.sessions;
    for (auto it = sessions.rbegin(); it != sessions.rend(); ++it)
        if ((*it)->base() == hooks.depth) (*it)->returned();
}

}  // namespace

int PtyChildRunner::run_command(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                int* exit_code) {
    Machine& m = machine();
    int rows, cols;
    display_size(m.front_end(), &rows, &cols);
    Session s(m, rows, cols);
    if (int err = s.start(argv, env)) return err;
    s.enter();
    while (s.child().running()) {
        s.wait(false);
        s.poll_output();
        s.waited();
    }
    s.settle();
    s.drain();
    s.leave();
    if (exit_code) *exit_code = s.child().exit_code();
    return 0;
}

void PtyChildRunner::run_resident_shell(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& env, const std::string& notice) {
    Machine& m = machine();
    int rows, cols;
    display_size(m.front_end(), &rows, &cols);
    {
        Session s(m, rows, cols);
        if (s.start(argv, env) != 0) throw ProgramExit{1};
        if (!notice.empty()) s.child().feed(notice + "\r\n");
        s.enter();
        uint32_t last_tick = m.bda_dword(BDA_TICK_COUNT);
        for (;;) {
            bool got = s.wait(true);
            s.poll_output();
            s.waited();
            if (!s.child().running()) break;
            bool at_prompt = s.child().leader_in_foreground();
            m.indos = at_prompt ? 1 : 0;
            uint32_t tick = m.bda_dword(BDA_TICK_COUNT);
            if (at_prompt && (tick != last_tick || got)) {
                last_tick = tick;
                s.raise_idle();
            }
            if (!at_prompt) s.settle_carrier();
        }
        m.indos = 0;
        s.drain();
        s.leave();
    }
}

ChildRunner& pty_child_runner() {
    static PtyChildRunner runner;
    return runner;
}

}  // namespace pc::host
