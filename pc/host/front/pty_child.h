// A child program in a pseudo terminal whose screen is kept by libvterm: the process, the
// pty master, the emulated screen with its damage, and the keys encoded for the child in the
// legacy VT/xterm forms (libvterm speaks no kitty protocol, and neither do most children).
// No Linux header here: the host details stay in pty_child.cpp.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/front_end.h"

namespace pc::host {

// A colour of a child's cell.
struct CellColour {
    enum Kind : uint8_t { DEFAULT, INDEXED, RGB };
    Kind kind = DEFAULT;
    uint8_t index = 0;          // INDEXED: 0-255
    uint8_t r = 0, g = 0, b = 0;  // RGB
    bool operator==(const CellColour&) const = default;
};

// One cell of a display: its text (up to six code points: a base and combining marks), its
// width (2: the left half of a double-width character, 0: the right half), look and colours.
struct Cell {
    enum : uint8_t { BOLD = 1, UNDERLINE = 2, ITALIC = 4, BLINK = 8, REVERSE = 16, STRIKE = 32 };
    char32_t chars[6] = {};     // chars[0] == 0: an empty cell
    uint8_t width = 1;
    uint8_t flags = 0;
    CellColour fg, bg;
    bool operator==(const Cell&) const = default;
};

// What a composer reads a child's screen through.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    virtual int rows() const = 0;
    virtual int cols() const = 0;
    virtual Cell cell(int row, int col) const = 0;
    virtual int cursor_row() const = 0;
    virtual int cursor_col() const = 0;
    virtual bool cursor_visible() const = 0;
    // DECSCUSR shape number (1 blinking block ... 6 steady bar), 0 when never set.
    virtual int cursor_shape() const = 0;
    // The cells written since the last call, one byte per cell (row-major), 1 = written;
    // the whole screen after a size change. Returns false when nothing was written.
    virtual bool take_damage(std::vector<uint8_t>* dirty) = 0;
};

class PtyChild : public ScreenSource {
public:
    // A screen of rows x cols with no process yet (feed() writes to it directly).
    PtyChild(int rows, int cols);
    ~PtyChild() override;   // a child still running is hung up, then killed, and reaped
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;

    // Starts argv[0] (a path, or a name looked up in PATH of env) with argv and the
    // environment env ("NAME=value") on a new pty of the screen's size, TERM set to what the
    // screen emulates. Returns 0 or the errno value of what failed (exec failure included).
    int start(const std::vector<std::string>& argv, const std::vector<std::string>& env);

    int master_fd() const;      // -1 before start and after the output ended
    int pid() const;
    // Reads what the child has written (without waiting) into the screen and answers its
    // queries; *bytes tells how much came. False once the output has ended (every holder of
    // the pty closed it).
    bool read_output(size_t* bytes = nullptr);
    // The bytes go into the screen as if the child had written them (tests, no process).
    void feed(std::string_view bytes);
    // True while the process has not ended (reaps it when it has).
    bool running();
    // Ends a child that still runs as its terminal's closing would (hang-up, then a kill
    // when it does not go) and reaps it.
    void hang_up();
    // The exit status after the end: the exit code, or 128 + the signal number.
    int exit_code() const { return exit_code_; }
    // The child's own process group is the pty's foreground job (a shell at its prompt).
    bool leader_in_foreground() const;
    void resize(int rows, int cols);
    // Writes to the child's input; what the pty cannot take at once is kept and sent on the
    // next call or read_output.
    void send(std::string_view bytes);
    // A key event of the parent's keyboard in the legacy form the child's modes ask for
    // (cursor keys in application mode as SS3, Alt as an ESC prefix, ...). Empty for a
    // key release, a modifier change, or a key the child has no sequence for.
    std::string encode_key(const InputEvent& ev);
    void send_key(const InputEvent& ev) { send(encode_key(ev)); }

    // --- ScreenSource --------------------------------------------------------------------
    int rows() const override { return rows_; }
    int cols() const override { return cols_; }
    Cell cell(int row, int col) const override;
    int cursor_row() const override { return cur_row_; }
    int cursor_col() const override { return cur_col_; }
    bool cursor_visible() const override { return cursor_visible_; }
    int cursor_shape() const override { return cursor_shape_; }
    bool take_damage(std::vector<uint8_t>* dirty) override;
    bool alt_screen() const { return alt_screen_; }
    // Bells the child rang since the last call.
    int take_bells() { int n = bells_; bells_ = 0; return n; }
    // The screen's text of one row, UTF-8 (for tests and diagnostics).
    std::string row_text(int row) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    int rows_, cols_;
    int cur_row_ = 0, cur_col_ = 0;
    bool cursor_visible_ = true;
    int cursor_shape_ = 0;
    bool alt_screen_ = false;
    int bells_ = 0;
    int exit_code_ = -1;
    friend struct PtyCallbacks;
};

}  // namespace pc::host
