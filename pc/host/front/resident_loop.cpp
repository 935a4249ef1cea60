#include "pc/host/front/resident_loop.h"

#include <algorithm>
#include <optional>

#include "pc/child_session.h"
#include "pc/host/front/composer.h"
#include "pc/host/front/pty_child.h"
#include "pc/host/os/host_os.h"
#include "pc/machine.h"

namespace pc::host {
namespace {

// How long a command is waited for between pumps when the front end cannot watch it.
constexpr int64_t REAL_WAIT_US = 10000;
// A read of this much is a flood: the display is then composed at most once a frame.
constexpr size_t FLOOD_BYTES = 8192;
constexpr int64_t FLOOD_FRAME_US = 16000;

bool mono(const Machine& m) { return m.display_mode() == 7; }

void display_size(FrontEnd& fe, int* rows, int* cols) {
    ChildDisplay* display = fe.child_display();
    const std::optional<ChildDisplay::Size> size = display ? display->size() : std::nullopt;
    if (size && size->rows >= 1 && size->cols >= 1) {
        *rows = size->rows;
        *cols = size->cols;
    } else {
        *rows = Composer::ROWS;
        *cols = Composer::COLS;
    }
}

// The I/O of one child: its pty, the composed display in passthrough, the waits. Where keys
// go and when the parent pops up is the machine's decision (pc/child_session.h).
class Session : public ChildSide {
public:
    Session(Machine& m, int rows, int cols) : m_(m), fe_(m.front_end()), child_(rows, cols), keys_(m, *this) {}
    ~Session() override { leave(); }

    int start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
        return child_.start(argv, env);
    }

    void enter() {
        if (entered_) return;
        entered_ = true;
        keys_.enter();
        // Asked to end: this child first, then the ones of the sessions around it.
        saved_end_children_ = m_.end_children;
        m_.end_children = [this] {
            unwatch();
            child_.hang_up();
            if (saved_end_children_) saved_end_children_();
        };
        // The display is taken over first (a program that never drew has not yet).
        m_.flush_frame();
        display_ = fe_.child_display();
        passthrough_ = display_ && display_->size();
        if (passthrough_) display_->hand_over([this](const Frame& f) { on_present(f); });
        comp_.reset_display(child_.rows(), child_.cols());
        comp_.set_truecolour(fe_.display_traits().truecolour);
        comp_.set_linux_console(fe_.display_traits().linux_console);
        if (passthrough_) epoch_ = display_->epoch();
        if (child_.master_fd() >= 0 && fe_.watch_fd(child_.master_fd(), [this] { on_readable(); }))
            watched_fd_ = child_.master_fd();
        refresh();
    }

    void leave() {
        if (!entered_) return;
        entered_ = false;
        if (!keys_.inside_hook()) comp_.take_child(child_, m_.video, false, mono(m_));
        m_.cursor_row[0] = uint8_t(std::clamp(child_.cursor_row(), 0, Composer::ROWS - 1));
        m_.cursor_col[0] = uint8_t(std::clamp(child_.cursor_col(), 0, Composer::COLS - 1));
        m_.end_children = saved_end_children_;
        unwatch();
        // The frame the display is given back with is the one with the child's last cells.
        m_.flush_frame();
        if (passthrough_ && !keys_.popped_up()) display_->take_back();
        passthrough_ = false;
        keys_.leave();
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
            if (display_->epoch() != epoch_) {
                epoch_ = display_->epoch();
                comp_.reset_display(r, c);
            }
        }
        if (!keys_.inside_hook()) {
            comp_.settle(m_.video);
            comp_.take_child(child_, m_.video, false, mono(m_));
        }
        if (child_.take_bells() > 0) fe_.bell();
        if (passthrough_ && !keys_.popped_up()) {
            // Under a flood of output the display is composed about 60 times a second;
            // a keystroke's echo goes out at once.
            int64_t now = monotonic_us();
            if (flooding_ && now - composed_us_ < FLOOD_FRAME_US) return;
            composed_us_ = now;
            std::string out;
            bool blink_shown = (fe_.now_us() / 500000) % 2 == 0;
            comp_.compose(child_, m_.video, mono(m_), blink_shown, out);
            if (!out.empty()) display_->write(out);
        }
    }

    // --- ChildSide -------------------------------------------------------------------------
    void send_key(const InputEvent& ev) override { child_.send_key(ev); }

    void hook_returned(bool popup_ended) override {
        if (popup_ended && passthrough_) {
            display_->hand_over([this](const Frame& f) { on_present(f); });
            comp_.reset_display(child_.rows(), child_.cols());
        }
        refresh();
    }

    PtyChild& child() { return child_; }
    ChildSession& keys() { return keys_; }

private:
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
        if (keys_.frame_presented([this] { return parent_redrew(); })) {
            display_->take_back();
            return;
        }
        refresh();
    }

    // The parent's own cells stand anywhere below row 0.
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
    ChildDisplay* display_ = nullptr;   // the display while the child is in front (passthrough_)
    PtyChild child_;
    Composer comp_;
    ChildSession keys_;
    bool entered_ = false;
    bool passthrough_ = false;
    bool flooding_ = false, read_since_wait_ = false;
    int64_t composed_us_ = 0;
    uint32_t epoch_ = 0;
    int watched_fd_ = -1;
    std::function<void()> saved_end_children_;
};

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
        s.keys().start_idle_watch();
        for (;;) {
            bool got = s.wait(true);
            s.poll_output();
            s.waited();
            if (!s.child().running()) break;
            s.keys().resident_waited(s.child().leader_in_foreground(), got);
        }
        s.keys().end_idle_watch();
        s.drain();
        s.leave();
    }
}

ChildRunner& pty_child_runner() {
    static PtyChildRunner runner;
    return runner;
}

}  // namespace pc::host
