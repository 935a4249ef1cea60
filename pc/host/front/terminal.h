// The real terminal as the machine's display and keyboard: the controlling tty in raw mode.
//
// - Screen: the alternate screen is entered at the first frame and left when the front end
//   goes; frames are drawn by the renderer (only changed cells) as the machine presents
//   them (the machine paces them), and a redraw of its own (after a resize or a resume) at
//   most once per FRAME_US and always before the front end sleeps. Blinking cells are
//   redrawn as their phase changes (about 2 Hz). A terminal smaller than 80 x 25 shows a
//   message instead and gets the whole screen again once it is big enough; the keys typed
//   meanwhile wait until then.
// - Keyboard: the bytes are decoded by decode_key (a lone Esc after LONE_ESC_US); the kitty
//   keyboard protocol is asked for (CSI ? u, then CSI c) and, where the terminal has it,
//   flags 11 are pushed after entering the alternate screen and popped before leaving it;
//   the application keypad mode (ESC =) is asked for with it and numeric mode set again at
//   the end. The keyboard is given back (at the end, on suspension) only once keys held
//   under kitty's flags are up, and what the terminal sent before it took our modes back is
//   read up to the answer to a device attributes query: none of it reaches the shell.
//   The held modifiers come from kitty's modifier key events, else the Linux console's
//   shift state, else the modifiers of ordinary keys held briefly; every change is one
//   SHIFT event. Ctrl-Z suspends.
// - Colour: none when NO_COLOR is set and not empty, or the terminal type has none
//   (terminal_kind.h).
// - The terminal is put back on every way out: the destructor, exit(), a fatal signal
//   (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTERM, SIGHUP, SIGINT, SIGQUIT) and
//   suspension (SIGTSTP or Ctrl-Z; SIGCONT takes the terminal again and redraws it all).
//   The handlers are in terminal_signals.h; what a signal means for the display is here.
// - A child program's screen: in passthrough the frames go to the caller's handler and the
//   caller writes the display itself (ChildDisplay); watched descriptors wake the waits.
#pragma once
#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "pc/front_end.h"
#include "pc/host/front/renderer.h"
#include "pc/host/front/terminal_kind.h"
#include "pc/host/front/shift_sources.h"
#include "pc/host/front/x11_shift.h"

namespace pc::host {

class TerminalFrontEnd : public FrontEnd, private ChildDisplay {
public:
    static constexpr int64_t FRAME_US = 16000;        // at most about 60 frames a second
    static constexpr int64_t LONE_ESC_US = 30000;     // a lone Esc, not a sequence
    static constexpr int64_t BLINK_HALF_US = 266667;  // shown, then hidden: about 1.9 Hz
    static constexpr int64_t NEGOTIATE_US = 250000;   // longest wait for the query's answer at the end
    static constexpr int64_t RELEASE_WAIT_US = 400000; // longest wait for held keys to come up at the end

    // Takes the controlling terminal (/dev/tty, else standard input and output when they
    // are a terminal). ok() tells whether one was found.
    TerminalFrontEnd();
    ~TerminalFrontEnd() override;
    TerminalFrontEnd(const TerminalFrontEnd&) = delete;
    TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

    bool ok() const { return fd_ >= 0; }
    // Gives the terminal back as it was (alternate screen left, kitty flags popped, modes
    // reset, termios restored). Safe to call more than once.
    void restore();

    bool kitty() const { return kitty_pushed_; }

    // --- FrontEnd ----------------------------------------------------------------------
    int64_t now_us() override;
    int64_t utc_us() override;
    bool poll_input(InputEvent& ev, int64_t wait_us) override;
    void sleep_us(int64_t us) override;
    void present(const Frame& frame) override;
    void bell() override;
    DisplayTraits display_traits() const override { return traits_; }
    void program_event(ProgramEvent event) override;
    ChildDisplay* child_display() override { return fd_ >= 0 ? this : nullptr; }
    bool watch_fd(int fd, std::function<void()> on_readable) override;
    void set_end_policy(EndPolicy policy) override;
    EndRequest end_requested() override;
    // The signal that asked the program to end (SIGHUP for a terminal found closed), or 0.
    int end_signal() const;

private:
    // --- ChildDisplay ------------------------------------------------------------------
    std::optional<Size> size() const override;
    void hand_over(std::function<void(const Frame&)> on_present) override;
    void take_back() override;
    uint32_t epoch() const override { return epoch_; }
    void write(std::string_view bytes) override;

    void raw_mode();
    void take_over();
    void enter_screen();          // alternate screen, kitty flags, focus reports
    std::string leave_sequence() const;
    void update_emergency();
    void suspend();
    void check_size();
    void show_too_small();
    void handle_signals();
    bool read_input();            // false when the terminal has gone
    void decode(bool timeout, int64_t now);
    void handle_key_event(const struct KeyEvent& ev, std::string_view bytes, int64_t now);
    void note_held(int64_t now);
    void render(int64_t mono_now);
    bool gather(int64_t now);     // signals, input, held modifiers; false when the tty is gone
    void upkeep(int64_t now);     // frames due, blink phases, pending output
    int64_t next_wake(int64_t deadline, int64_t now) const;
    bool wait_until(int64_t until, int64_t now);   // true when a watched descriptor was served
    void flush_output();
    void write_now(const std::string& bytes);
    // Blinking cells are shown in the first half of each period, and all the while the
    // program waits for the host (steady_until_).
    bool blink_shown(int64_t mono_now) const {
        return mono_now < steady_until_ || (mono_now / BLINK_HALF_US) % 2 == 0;
    }
    // Gives the keyboard back (before an end or a suspension): waits for keys still held
    // under kitty's flags, leaves our modes, and reads what the terminal sent before it
    // took them back, so none of it reaches whoever reads the terminal next.
    void give_back_keyboard();
    // Reads and decodes input until done() or `us` have passed.
    void read_until(const std::function<bool()>& done, int64_t us);

    int fd_ = -1;
    bool own_fd_ = false;
    bool raw_ = false;
    DisplayTraits traits_;        // colour, 24-bit colour, the Linux console (terminal_kind.h)
    bool finishing_ = false;      // restore() has begun: nothing is drawn any more
    bool screen_stays_ = false;   // the last frame's text goes on the user's screen at the end
    bool hung_up_ = false;
    // The terminal is gone: true when the program ends itself (the end is noted for it).
    bool hang_up_noted();

    // Screen.
    bool taken_over_ = false;     // the program has shown a frame
    bool screen_entered_ = false; // the alternate screen (and our modes) are in use now
    bool too_small_ = false;
    int rows_ = 0, cols_ = 0;
    uint32_t epoch_ = 0;          // counts the times the display lost its picture
    uint8_t cells_[4000] = {};
    Frame frame_{};
    bool have_frame_ = false, dirty_ = false;
    bool drawn_phase_ = true;
    int64_t steady_until_ = 0;
    int64_t last_render_ = -1000000000;
    Renderer renderer_;
    std::string out_;
    std::function<void(const Frame&)> passthrough_;
    struct Watch {
        int fd;
        std::function<void()> on_readable;
    };
    std::vector<Watch> watches_;

    // Keyboard.
    std::string in_;
    int64_t in_since_ = 0;        // when the oldest undecoded byte arrived (monotonic)
    int64_t last_read_ = 0;
    bool suspend_pending_ = false;
    std::deque<InputEvent> events_;
    bool query_answered_ = false; // the device attributes came back
    int queries_pending_ = 0;     // device attributes asked for and not yet answered
    std::bitset<256> keys_down_;  // scan codes of keys pressed under kitty's flags, not yet released
    bool kitty_answered_ = false; // ... after a kitty flags reply
    bool kitty_pushed_ = false;
    HeldModifiers held_;
};

}  // namespace pc::host
