/*
 * Plays both keyboard and screen for a program under test. Scripted events wait in a queue that
 * poll_input empties, after giving on_wait the chance to add more; with nothing queued it waits on
 * the watched descriptors and runs their callbacks. Frames are copied and rendered into an
 * emulated terminal, except between hand_over and take_back, when a callback receives them
 * instead.
 */
#include "tests/pc_exec/test_display.h"

#include <cstring>

#include "pc/host/os/host_os.h"
#include "pc/host/front/pty_child.h"
#include "pc/keys.h"
#include "pc/machine.h"

namespace pc_exec_test {

TestDisplay::TestDisplay(int rows, int cols) : screen(rows, cols) {}

void TestDisplay::type(const std::string& text) {
    for (char c : text) input.push_back(pc::InputEvent{pc::InputEvent::KEY, pc::ascii_key(c), 0, std::string(1, c)});
}

void TestDisplay::key(uint16_t bios, const std::string& bytes) {
    input.push_back(pc::InputEvent{pc::InputEvent::KEY, bios, 0, bytes});
}

void TestDisplay::hold(uint8_t held) { input.push_back(pc::InputEvent{pc::InputEvent::SHIFT, 0, held, {}}); }

void TestDisplay::resize(int rows, int cols) { screen.resize(rows, cols); }

void TestDisplay::lose_display() {
    screen.feed("\x1b[0m\x1b[H\x1b[2J");
    ++epoch_count;
}

int64_t TestDisplay::now_us() { return pc::host::local_now_us(); }

void TestDisplay::wait_fds(int64_t wait_us) {
    // The wait returns a position in this list, not a descriptor, so the callback is looked up
    // again by descriptor.
    std::vector<int> fds;
    for (auto& [fd, fn] : watched_) fds.push_back(fd);
    int i = pc::host::wait_readable(fds, wait_us);
    if (i < 0) return;
    auto it = watched_.find(fds[size_t(i)]);
    if (it != watched_.end()) {
        std::function<void()> fn = it->second;   // it may unwatch itself
        fn();
    }
}

bool TestDisplay::poll_input(pc::InputEvent& ev, int64_t wait_us) {
    // A poll that does not wait leaves the script alone. Keys queued here are returned by this
    // same call.
    if (wait_us > 0 && on_wait) on_wait();
    if (deadline_us && now_us() > deadline_us && !timed_out) {
        timed_out = true;
        // Whatever runs is asked to end: ESC for a pop-up, Ctrl-D for a command that reads,
        // the line dropped and "exit" for a shell.
        input.push_back(pc::InputEvent{pc::InputEvent::KEY, 0x011B, 0, "\x1b"});
        // The literal is split because the "e" of exit would otherwise be read as another hex
        // digit of \x15.
        for (char c : std::string("\x04\x15" "exit\r")) input.push_back(pc::InputEvent{pc::InputEvent::KEY, pc::ascii_key(c), 0, std::string(1, c)});
    }
    // Still not over: the program is ended (the test then fails on what it did not see).
    if (timed_out && now_us() > deadline_us + 5000000) throw pc::ProgramExit{-99};
    if (!input.empty()) {
        ev = input.front();
        input.pop_front();
        return true;
    }
    if (wait_us > 0) wait_fds(wait_us);
    return false;
}

void TestDisplay::sleep_us(int64_t us) {
    int64_t end = now_us() + us;
    while (now_us() < end) wait_fds(end - now_us());
}

void TestDisplay::present(const pc::Frame& frame) {
    // The copy, 80 * 25 cells of two bytes, lets draw_last repeat the frame after the caller's
    // memory has changed.
    std::memcpy(last_cells_.data(), frame.cells, 4000);
    last_frame_ = frame;
    last_frame_.cells = last_cells_.data();
    have_frame_ = true;
    if (on_present_) {
        // Called through a copy, since the callback may end the hand-over and so replace
        // on_present_.
        auto fn = on_present_;
        fn(last_frame_);
        return;
    }
    draw_last();
}

void TestDisplay::draw_last() {
    if (!have_frame_) return;
    std::string out;
    renderer_.render(last_frame_, true, out);
    screen.feed(out);
}

void TestDisplay::hand_over(std::function<void(const pc::Frame&)> on_present) {
    if (!on_present_) ++passthrough_starts;
    on_present_ = std::move(on_present);
}

void TestDisplay::take_back() {
    if (!on_present_) return;
    on_present_ = nullptr;
    ++passthrough_ends;
    // The renderer did not draw what was shown meanwhile, so its record of the screen is dropped
    // before the last frame is redrawn.
    renderer_.invalidate();
    draw_last();
}

bool TestDisplay::watch_fd(int fd, std::function<void()> on_readable) {
    if (on_readable) watched_[fd] = std::move(on_readable);
    else watched_.erase(fd);
    return true;
}

}  // namespace pc_exec_test
