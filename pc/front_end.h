// What the machine needs from whoever shows its screen and feeds its keyboard: the real
// terminal (pc/host/terminal) or the scripted headless front end of the tests.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pc {

// Modifier bits as the BIOS keeps them in the low byte of the shift-state word.
enum : uint8_t {
    HELD_RIGHT_SHIFT = 0x01,
    HELD_LEFT_SHIFT = 0x02,
    HELD_CTRL = 0x04,
    HELD_ALT = 0x08,
    HELD_MASK = 0x0F,
};

struct InputEvent {
    enum Kind : uint8_t { NONE, KEY, SHIFT };
    Kind kind = NONE;
    uint16_t key = 0;       // KEY: the BIOS key code, scan code high, character low
    uint8_t held = 0;       // SHIFT: every modifier held from now on (HELD_* bits)
    std::string bytes;      // KEY: the bytes the terminal sent, when known (for a child program)
    bool carrier = false;   // KEY: its modifiers were reported as held shift keys (no other
                            // source of the shift state): it may have carried the hotkey
};

// One picture of the display: the 80 x 25 text buffer and the cursor.
struct Frame {
    const uint8_t* cells = nullptr;   // 4000 bytes, character then attribute
    uint8_t mode = 3;                 // 3 colour text, 7 monochrome text
    uint8_t cursor_row = 0, cursor_col = 0;
    uint8_t cursor_start = 6, cursor_end = 7;   // scan lines; start bit 5 set hides it
};

// What the display takes, as the machine and a composer of a child's screen need to know it.
struct DisplayTraits {
    bool colour = true;           // false: no colour (the machine presents a monochrome adapter)
    bool truecolour = false;      // 24-bit colours: the PC palette is drawn as it is
    bool linux_console = false;   // the Linux console: its own cursor shapes, no DECSCUSR
};

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // Local wall-clock time in microseconds since 1970-01-01 00:00:00 local time.
    virtual int64_t now_us() = 0;
    // The same moment in UTC, microseconds since 1970-01-01 00:00:00 UTC: the steady base
    // that a daylight-saving change does not move. Without a time zone the two are one.
    virtual int64_t utc_us() { return now_us(); }
    // Takes the next input event, waiting at most wait_us for one (0: do not wait).
    // While it waits the front end keeps its own display alive (blinking, resize).
    virtual bool poll_input(InputEvent& ev, int64_t wait_us) = 0;
    // Lets time pass without taking input (a timed wait of the program: a beep, a delay).
    virtual void sleep_us(int64_t us) = 0;
    // Shows the frame; called only when it changed since the last one.
    virtual void present(const Frame& frame) = 0;
    // A tone started on the speaker.
    virtual void bell() = 0;
    // The program is about to wait for the host (a file operation, the printer) after the
    // last frame was presented: that frame stays readable meanwhile (blinking cells shown).
    virtual void before_host_work() {}
    // The program has ended; its last frame was presented. screen_stays: what that frame
    // shows is the program's last word on the DOS screen (text a console program wrote), and
    // stays on the user's own screen after the program, with the cursor below it.
    virtual void program_ended(bool screen_stays) { (void)screen_stays; }
    virtual DisplayTraits display_traits() const { return {}; }

    // --- a child program's screen in front (pc/host/resident_loop) --------------------
    // The user's display size in cells; false when the front end has no display of its
    // own (a child then gets 80 x 25 and only video memory is shown).
    virtual bool display_size(int* rows, int* cols) { (void)rows; (void)cols; return false; }
    // Passthrough. While a handler is set, present() hands the frame to it instead of
    // drawing it, and the front end draws nothing of its own (no blink phases, no redraw
    // after a resize or a resume: the handler sees a new size through display_size); the
    // handler writes the display with write_display. Setting a null handler ends it: the
    // front end forgets what the display shows and draws the whole last frame at once
    // (cursor and its shape included). False when the front end cannot do this.
    virtual bool set_passthrough(std::function<void(const Frame&)> on_present) { (void)on_present; return false; }
    // Changes whenever the display lost what it showed (a resume, a resize): whoever draws
    // it in passthrough then draws it all again.
    virtual uint32_t display_epoch() const { return 0; }
    // Bytes for the display as they are (UTF-8 text and escape sequences), in passthrough.
    virtual void write_display(std::string_view bytes) { (void)bytes; }
    // Also watch a host descriptor: when it is readable (or hung up) while poll_input or
    // sleep_us waits, the front end calls on_readable, which reads it and may unwatch it;
    // poll_input then returns at once without an event (sleep_us sleeps on). A null
    // function unwatches. False when the front end cannot watch descriptors.
    virtual bool watch_fd(int fd, std::function<void()> on_readable) { (void)fd; (void)on_readable; return false; }

    // --- the user's side asks the program to end ---------------------------------------
    // The program ends itself when asked (it keeps its state first): a request to end (a
    // closed terminal, a logout, a shutdown) is then only noted for end_requested, and the
    // program leaves through its own end. Without it a request ends the process at once.
    virtual void set_end_by_program(bool on) { (void)on; }
    // NONE, or why the program is asked to end; HANG_UP: the display is gone, and nothing
    // more reaches it.
    enum class EndRequest : uint8_t { NONE, HANG_UP, ASKED };
    virtual EndRequest end_requested() { return EndRequest::NONE; }
};

}  // namespace pc
