// What the machine needs from whoever shows its screen and feeds its keyboard: the real
// terminal (pc/host/terminal) or the scripted headless front end of the tests.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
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

// What the program tells the display of its course, so that the display keeps a picture the
// user can read.
enum class ProgramEvent : uint8_t {
    // About to wait for the host (a file operation, the printer) after the last frame was
    // presented: that frame stays readable meanwhile (blinking cells shown).
    WAITS_FOR_HOST,
    // Ended; its last frame was presented and goes with the program.
    ENDED,
    // Ended, and its last frame is the program's last word on the DOS screen (text a console
    // program wrote): it stays on the user's own screen, the cursor below it.
    ENDED_SCREEN_STAYS,
};

// What a request to end the program (a closed terminal, a logout, a shutdown) does.
enum class EndPolicy : uint8_t {
    AT_ONCE,          // the process ends there and then
    BY_THE_PROGRAM,   // only noted for end_requested: the program keeps its state and leaves
                      // through its own end
};

// The user's display handed to whoever draws a child program's screen over video memory
// (pc/host/front/resident_loop).
class ChildDisplay {
public:
    struct Size {
        int rows, cols;
    };
    // The display's size in cells, or nothing when the display does not tell it (a child
    // then gets 80 x 25 and only video memory is shown).
    virtual std::optional<Size> size() const = 0;
    // From now on present() hands each frame to on_present instead of drawing it, and the
    // front end draws nothing of its own (no blink phases, no redraw after a resize or a
    // resume: the new owner sees a new size through size() and a lost picture through
    // epoch()); the owner writes the display with write().
    virtual void hand_over(std::function<void(const Frame&)> on_present) = 0;
    // The front end draws again: it forgets what the display shows and draws the whole last
    // frame at once (cursor and its shape included).
    virtual void take_back() = 0;
    // Changes whenever the display lost what it showed (a resume, a resize): whoever draws
    // it then draws it all again.
    virtual uint32_t epoch() const = 0;
    // Bytes for the display as they are (UTF-8 text and escape sequences), while handed over.
    virtual void write(std::string_view bytes) = 0;

protected:
    ~ChildDisplay() = default;
};

class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // --- time ---------------------------------------------------------------------------
    // Local wall-clock time in microseconds since 1970-01-01 00:00:00 local time.
    virtual int64_t now_us() = 0;
    // The same moment in UTC, microseconds since 1970-01-01 00:00:00 UTC: the steady base
    // that a daylight-saving change does not move. Without a time zone the two are one.
    virtual int64_t utc_us() { return now_us(); }

    // --- input and waiting --------------------------------------------------------------
    // Takes the next input event, waiting at most wait_us for one (0: do not wait).
    // While it waits the front end keeps its own display alive (blinking, resize).
    virtual bool poll_input(InputEvent& ev, int64_t wait_us) = 0;
    // Lets time pass without taking input (a timed wait of the program: a beep, a delay).
    virtual void sleep_us(int64_t us) = 0;
    // Also watch a host descriptor: when it is readable (or hung up) while poll_input or
    // sleep_us waits, the front end calls on_readable, which reads it and may unwatch it;
    // poll_input then returns at once without an event (sleep_us sleeps on). A null
    // function unwatches. False when the front end cannot watch descriptors.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): a sink; the front ends keep it
    virtual bool watch_fd(int fd, std::function<void()> on_readable) { (void)fd; (void)on_readable; return false; }

    // --- the display and the speaker ----------------------------------------------------
    // Shows the frame; called only when it changed since the last one.
    virtual void present(const Frame& frame) = 0;
    // A tone started on the speaker.
    virtual void bell() = 0;
    virtual DisplayTraits display_traits() const { return {}; }
    virtual void program_event(ProgramEvent event) { (void)event; }
    // The display for a child program's screen, or null when this front end has none.
    virtual ChildDisplay* child_display() { return nullptr; }

    // --- the user's side asks the program to end ---------------------------------------
    virtual void set_end_policy(EndPolicy policy) { (void)policy; }
    // NONE, or why the program is asked to end; HANG_UP: the display is gone, and nothing
    // more reaches it.
    enum class EndRequest : uint8_t { NONE, HANG_UP, ASKED };
    virtual EndRequest end_requested() { return EndRequest::NONE; }
};

}  // namespace pc
