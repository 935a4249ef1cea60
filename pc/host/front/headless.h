// The scripted front end of the in-process tests: keys, modifier changes and clock
// advances are taken from a script when the program waits, on virtual time, so "wait
// 10 s" is instant and exact. Nothing here touches the host but its time zone rules, and
// only for a test that asks to follow them.
//
// For child programs it runs in real time instead (HeadlessClock::REAL): the host's clock,
// waits that sleep on the watched descriptors, and a script that may run dry (the program
// then simply waits, and on_wait lets the test type as the screen changes). With a display
// attached (HeadlessDisplay: a terminal emulator in the tests) it draws every frame there
// and hands it to a child program's screen as the real terminal does.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/front_end.h"

namespace pc::host {

// Thrown when the program waits for input and the script holds nothing more (virtual time).
struct ScriptEnd {};

enum class HeadlessClock : uint8_t { VIRTUAL, REAL };

// What a test shows the program's screen on.
class HeadlessDisplay {
public:
    virtual int rows() const = 0;
    virtual int cols() const = 0;
    // Draws a frame; anew: the display shows something else now (a child's screen was in
    // front), so all of it is drawn.
    virtual void draw(const Frame& frame, bool anew) = 0;
    // Bytes from whoever draws a child program's screen, as they are.
    virtual void write(std::string_view bytes) = 0;

protected:
    ~HeadlessDisplay() = default;
};

class Headless : public FrontEnd, private ChildDisplay {
public:
    // start_local_us: the local time the virtual clock starts at (see local_time_us).
    explicit Headless(int64_t start_local_us);
    // Real time, the frames drawn on display (none: nothing is drawn, and there is no
    // display for a child program).
    explicit Headless(HeadlessClock clock, HeadlessDisplay* display = nullptr);

    // --- the script (steps are taken in order) ----------------------------------------
    // Typed when the program next waits; bytes: what the terminal sent for it (a child
    // program gets them).
    Headless& key(uint16_t bios, std::string_view bytes = {});
    Headless& keys(std::string_view text);    // each character as its US-keyboard key
    Headless& type_ahead(uint16_t bios);      // delivered at the very next poll, even a busy one
    Headless& hold(uint8_t held);             // the modifiers held from now on (HELD_* bits)
    Headless& advance_ms(int64_t ms);         // time passes while the program waits
    Headless& call(std::function<void()> fn); // runs when the program next waits
    bool script_done() const { return steps_.empty(); }
    // Called whenever the program is about to wait, before the next step is taken.
    std::function<void()> on_wait;
    // Called with every frame presented, after last_frame took it (a busy program presents
    // one when a key typed ahead reaches it).
    std::function<void()> on_frame;
    // Real time: past this moment (now_us) whatever runs is asked to end (Esc, Ctrl-D, the
    // line dropped and "exit"), and five seconds later the program is ended; 0: never.
    int64_t deadline_us = 0;
    bool timed_out = false;

    // --- what the program did ------------------------------------------------------------
    std::vector<int64_t> bells;               // machine times of the bells
    Frame last_frame{};                       // what was presented last
    std::vector<uint8_t> last_cells;          // its cells
    int frames = 0;
    // A child program's screen is in front (the display handed over), and how often that
    // began and ended.
    bool passthrough() const { return bool(on_present_); }
    int passthrough_starts = 0, passthrough_ends = 0;
    // The display lost what it showed (a resume): whoever draws a child's screen redraws it.
    void display_lost() { ++epoch_; }

    // --- FrontEnd ----------------------------------------------------------------------
    int64_t now_us() override;
    int64_t utc_us() override;
    // From now on the virtual clock counts UTC from utc_us, and local time follows the
    // host's time zone rules (TZ): a test runs across a daylight-saving change.
    void follow_host_zone(int64_t utc_us) { zoned_ = true; now_ = utc_us; }
    bool poll_input(InputEvent& ev, int64_t wait_us) override;
    void sleep_us(int64_t us) override;
    void present(const Frame& frame) override;
    void bell() override;
    DisplayTraits display_traits() const override { return traits_; }
    void set_monochrome(bool on) { traits_.colour = !on; }
    void set_display_traits(const DisplayTraits& traits) { traits_ = traits; }
    ChildDisplay* child_display() override { return display_ ? this : nullptr; }
    // Real time only: virtual time cannot wait for the host.
    bool watch_fd(int fd, std::function<void()> on_readable) override;
    void set_time(int64_t local_us) { now_ = local_us; }
    // The user's side asks the program to end from now on (a closed terminal, a kill).
    void ask_to_end(EndRequest why) { end_ = why; }
    EndRequest end_requested() override { return end_; }
    void set_end_policy(EndPolicy policy) override { end_by_program = policy == EndPolicy::BY_THE_PROGRAM; }
    bool end_by_program = false;              // the program said it ends itself when asked

private:
    // --- ChildDisplay ------------------------------------------------------------------
    std::optional<Size> size() const override { return Size{display_->rows(), display_->cols()}; }
    void hand_over(std::function<void(const Frame&)> on_present) override;
    void take_back() override;
    uint32_t epoch() const override { return epoch_; }
    void write(std::string_view bytes) override { display_->write(bytes); }

    // Real time: waits up to us on the watched descriptors and serves the first ready one.
    void wait_real(int64_t us);
    void check_deadline();

    struct Step {
        enum Kind { KEY, AHEAD, HOLD, ADVANCE, CALL } kind = KEY;
        uint16_t key = 0;
        std::string bytes;
        uint8_t held = 0;
        int64_t us = 0;
        std::function<void()> fn;
    };
    std::deque<Step> steps_;
    int64_t now_;   // local time, or UTC when zoned_
    bool zoned_ = false;
    static int64_t zone_offset_us(int64_t utc_us);
    EndRequest end_ = EndRequest::NONE;
    DisplayTraits traits_;
    HeadlessClock clock_ = HeadlessClock::VIRTUAL;
    HeadlessDisplay* display_ = nullptr;
    std::function<void(const Frame&)> on_present_;
    uint32_t epoch_ = 0;
    std::vector<std::pair<int, std::function<void()>>> watched_;
};

// Local time in microseconds since 1970-01-01 for a calendar date and time.
int64_t local_time_us(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace pc::host
