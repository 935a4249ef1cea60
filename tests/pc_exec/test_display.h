// A front end for tests of child programs: real time, a display kept by a terminal emulator
// of any size (what the user would see), passthrough and descriptor watching as the real
// terminal does them, and input given by the test, one event per poll.
//
//   TestDisplay fe(50, 200);
//   pc::Machine m(fe, config);
//   fe.on_wait = [&] { if (fe.screen.row_text(0).starts_with("$")) fe.type("ls\r"); };
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pc/front_end.h"
#include "pc/host/front/renderer.h"
#include "tests/e2e/support/vt_screen.h"

namespace pc_exec_test {

class TestDisplay : public pc::FrontEnd, private pc::ChildDisplay {
public:
    TestDisplay(int rows, int cols);

    e2e::VtScreen screen;
    std::deque<pc::InputEvent> input;        // delivered one per poll, in order
    std::function<void()> on_wait;           // called whenever the machine is about to wait
    bool passthrough() const { return bool(on_present_); }
    int passthrough_starts = 0, passthrough_ends = 0;
    int64_t deadline_us = 0;                 // a test that waits past it fails
    bool timed_out = false;

    void type(const std::string& text);      // each character as a key event with its bytes
    void key(uint16_t bios, const std::string& bytes = {});
    void hold(uint8_t held);
    void resize(int rows, int cols);
    // The display lost what it showed (a resume): blank it and say so.
    void lose_display();
    uint32_t epoch_count = 0;

    // --- FrontEnd ------------------------------------------------------------------------
    int64_t now_us() override;
    bool poll_input(pc::InputEvent& ev, int64_t wait_us) override;
    void sleep_us(int64_t us) override;
    void present(const pc::Frame& frame) override;
    void bell() override { ++bells; }
    int bells = 0;
    pc::ChildDisplay* child_display() override { return this; }
    std::string written;                     // every byte written in passthrough
    pc::DisplayTraits traits;                // what the display is said to take
    pc::DisplayTraits display_traits() const override { return traits; }
    bool watch_fd(int fd, std::function<void()> on_readable) override;

private:
    // --- ChildDisplay ----------------------------------------------------------------------
    std::optional<Size> size() const override { return Size{screen.rows(), screen.cols()}; }
    void hand_over(std::function<void(const pc::Frame&)> on_present) override;
    void take_back() override;
    uint32_t epoch() const override { return epoch_count; }
    void write(std::string_view bytes) override {
        written.append(bytes);
        screen.feed(bytes);
    }

    void draw_last();
    void wait_fds(int64_t wait_us);

    pc::host::Renderer renderer_;
    std::function<void(const pc::Frame&)> on_present_;
    std::map<int, std::function<void()>> watched_;
    std::vector<uint8_t> last_cells_ = std::vector<uint8_t>(4000, 0);
    pc::Frame last_frame_{};
    bool have_frame_ = false;
};

}  // namespace pc_exec_test
