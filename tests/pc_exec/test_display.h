// The display of the tests of child programs: a terminal emulator of any size (what the user
// would see), on which the scripted front end (pc/host/front/headless.h, in real time) draws
// its frames with the renderer and a child program's screen writes its bytes.
//
//   TestDisplay display(50, 200);
//   pc::host::Headless fe(pc::host::HeadlessClock::REAL, &display);
//   pc::Machine m(fe, config);
//   fe.on_wait = [&] { if (display.screen.row_text(0).starts_with("$")) fe.keys("ls\r"); };
#pragma once
#include <string>
#include <string_view>

#include "pc/host/front/headless.h"
#include "pc/host/front/renderer.h"
#include "tests/e2e/support/vt_screen.h"

namespace pc_exec_test {

class TestDisplay : public pc::host::HeadlessDisplay {
public:
    TestDisplay(int rows, int cols) : screen(rows, cols) {}

    e2e::VtScreen screen;
    std::string written;                     // every byte a child's screen wrote
    void resize(int rows, int cols) { screen.resize(rows, cols); }
    // The display lost what it showed (a resume): blank, and the front end says so.
    void lose(pc::host::Headless& fe) {
        screen.feed("\x1b[0m\x1b[H\x1b[2J");
        fe.display_lost();
    }

    // --- HeadlessDisplay -----------------------------------------------------------------
    int rows() const override { return screen.rows(); }
    int cols() const override { return screen.cols(); }
    void draw(const pc::Frame& frame, bool anew) override {
        if (anew) renderer_.invalidate();
        std::string out;
        renderer_.render(frame, true, out);
        screen.feed(out);
    }
    void write(std::string_view bytes) override {
        written.append(bytes);
        screen.feed(bytes);
    }

private:
    pc::host::Renderer renderer_;
};

}  // namespace pc_exec_test
