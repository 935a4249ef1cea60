// The scripted front end of the in-process tests: keys, modifier changes and clock
// advances are taken from a script when the program waits, on virtual time, so "wait
// 10 s" is instant and exact. Nothing here touches the host but its time zone rules, and
// only for a test that asks to follow them.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/front_end.h"

namespace pc::host {

// Thrown when the program waits for input and the script holds nothing more.
struct ScriptEnd {};

class Headless : public FrontEnd {
public:
    // start_local_us: the local time the virtual clock starts at (see local_time_us).
    explicit Headless(int64_t start_local_us);

    // --- the script (steps are taken in order) ----------------------------------------
    Headless& key(uint16_t bios);             // typed when the program next waits
    Headless& keys(std::string_view text);    // each character as its US-keyboard key
    Headless& type_ahead(uint16_t bios);      // delivered at the very next poll, even a busy one
    Headless& hold(uint8_t held);             // the modifiers held from now on (HELD_* bits)
    Headless& advance_ms(int64_t ms);         // time passes while the program waits
    Headless& call(std::function<void()> fn); // runs when the program next waits
    bool script_done() const { return steps_.empty(); }

    // --- what the program did ------------------------------------------------------------
    std::vector<int64_t> bells;               // machine times of the bells
    Frame last_frame{};                       // what was presented last
    std::vector<uint8_t> last_cells;          // its cells
    int frames = 0;

    // --- FrontEnd ----------------------------------------------------------------------
    int64_t now_us() override { return zoned_ ? now_ + zone_offset_us(now_) : now_; }
    int64_t utc_us() override { return now_; }
    // From now on the virtual clock counts UTC from utc_us, and local time follows the
    // host's time zone rules (TZ): a test runs across a daylight-saving change.
    void follow_host_zone(int64_t utc_us) { zoned_ = true; now_ = utc_us; }
    bool poll_input(InputEvent& ev, int64_t wait_us) override;
    void sleep_us(int64_t us) override;
    void present(const Frame& frame) override;
    void bell() override;
    DisplayTraits display_traits() const override { return DisplayTraits{!mono_, false, false}; }
    void set_monochrome(bool on) { mono_ = on; }
    void set_time(int64_t local_us) { now_ = local_us; }
    // The user's side asks the program to end from now on (a closed terminal, a kill).
    void ask_to_end(EndRequest why) { end_ = why; }
    EndRequest end_requested() override { return end_; }
    void set_end_policy(EndPolicy policy) override { end_by_program = policy == EndPolicy::BY_THE_PROGRAM; }
    bool end_by_program = false;              // the program said it ends itself when asked

private:
    struct Step {
        enum Kind { KEY, AHEAD, HOLD, ADVANCE, CALL } kind = KEY;
        uint16_t key = 0;
        uint8_t held = 0;
        int64_t us = 0;
        std::function<void()> fn;
    };
    std::deque<Step> steps_;
    int64_t now_;   // local time, or UTC when zoned_
    bool zoned_ = false;
    static int64_t zone_offset_us(int64_t utc_us);
    EndRequest end_ = EndRequest::NONE;
    bool mono_ = false;
};

// Local time in microseconds since 1970-01-01 for a calendar date and time.
int64_t local_time_us(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace pc::host
