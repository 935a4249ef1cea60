// The display while a child program runs: the child's screen (kept by libvterm, at the
// user's display size) in front, and the parent's video memory holding the projection of
// the child's top-left 80 x 25 cells.
//
// Projection: each of those cells as a code page 437 byte and an attribute (an empty cell is
// a blank 20h, never 00h; colours to the nearest of the 16 VGA colours; in mode 7 the
// monochrome meanings). A video memory cell that differs from its projection is a parent's
// write (the alarm banner): it is shown over the child's cell, in the parent's glyph and
// colours, until the child writes that cell again, which puts the projection back into
// video memory. Every other cell is drawn from the child's own cell, with its own text and
// colours. While "sticky" (a pop-up runs over the child) the child's writes do not touch
// video memory.
//
// The composer remembers what the display shows and sends only cells that look different;
// its bytes are made by the terminal writer (tty_writer.h), as the renderer's are.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/host/front/pty_child.h"
#include "pc/host/front/tty_writer.h"

namespace pc::host {

// A child's cell as a video memory character and attribute.
void project_cell(const Cell& cell, bool mono, uint8_t* ch, uint8_t* attr);

class Composer {
public:
    static constexpr int ROWS = 25, COLS = 80;
    Composer();

    // Starts over on a display of rows x cols: the next compose() clears it and draws all.
    void reset_display(int rows, int cols);
    // The parent's cells in the PC palette's 24-bit colours (as the renderer draws them).
    void set_truecolour(bool on) { truecolour_ = on; }
    // The display is the Linux console: its own cursor shapes, no DECSCUSR.
    void set_linux_console(bool on) { tty_.set_linux_console(on); }
    // Projects every cell of the child into the projection (not into video memory).
    void project_all(const ScreenSource& child, bool mono);
    // The projection of the child's cells written since the last call goes into the
    // projection and, unless sticky, into video memory.
    void take_child(ScreenSource& child, uint8_t* video, bool sticky, bool mono);
    // The parent's writes since the last call: a cell written back to a value the child
    // showed there before (a saved screen or row put back: the alarm banner's row when it is
    // silenced) gives the cell back to the child, whose current cell then goes into video
    // memory. Other parent writes stand as they are.
    void settle(uint8_t* video);
    const uint8_t* projection() const { return proj_; }
    bool overlay(const uint8_t* video, int row, int col) const;

    // Appends the bytes that bring the display to the composition of the child's screen and
    // video memory. blink_shown: the phase of blinking parent cells.
    void compose(const ScreenSource& child, const uint8_t* video, bool mono, bool blink_shown, std::string& out);
    // A parent cell shown over the child blinks: compose again when the phase changes.
    bool blinking() const { return blinking_; }

private:
    void mark(int row, int col);
    Cell want(const ScreenSource& child, const uint8_t* video, bool mono, bool blink_shown, int row, int col) const;
    void put(int row, int col, const Cell& c, std::string& out);
    void set_style(const Cell& c, std::string& out);

    int rows_ = 0, cols_ = 0;
    bool truecolour_ = false;
    bool cleared_ = false;            // the display was cleared and shown_ tells what it shows
    std::vector<Cell> shown_;
    std::vector<uint8_t> dirty_;
    bool any_dirty_ = true;
    std::vector<uint8_t> damage_;     // scratch for the child's damage
    uint8_t proj_[4000] = {};
    // Video memory as this composer last left it, to tell the parent's writes.
    uint8_t parent_seen_[4000] = {};
    bool parent_seen_valid_ = false;
    // The last projections each cell had before its present one (character, attribute).
    static constexpr int HISTORY = 4;
    uint16_t history_[ROWS * COLS][HISTORY] = {};
    uint8_t history_count_[ROWS * COLS] = {};
    uint8_t history_next_[ROWS * COLS] = {};
    uint8_t seen_video_[4000] = {};   // video memory at the last compose
    bool seen_valid_ = false;
    bool blink_phase_ = true;
    bool blinking_ = false;
    // The display's own state as far as this composer set it.
    TtyWriter tty_;
    bool style_known_ = false;
    Cell style_{};
};

}  // namespace pc::host
