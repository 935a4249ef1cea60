/*
 * Tests how the kit takes over the text screen and gives it back: mode, page, cursor and contents.
 * A handler placed in front of the BIOS video interrupt records each int 10h call and passes it
 * on, so tests can check both the calls made and the state they leave. The caller must copy the
 * screen into saved_screen before begin_screen, whose mode set blanks it; end_screen puts that
 * copy back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pc/vectors.h"
#include "screen/screen.h"
#include "tests/support/headless_run.h"

using namespace screen;

namespace {

using testing_support::HeadlessRig;

// Every int 10h call, recorded on its way to the BIOS.
std::vector<pc::Regs> video_calls;
// The handler found by watch_video, to which record_video passes each call.
pc::Vector bios_video;

void record_video(pc::Regs& r) {
    // Recorded before chaining, so the list holds the registers as the caller set them, not what
    // the BIOS returned.
    video_calls.push_back(r);
    pc::chain(bios_video, r);
}

void watch_video() {
    video_calls.clear();
    // The old vector must be read before the new one is set. Call this once per rig: a second call
    // would save record_video itself, which would then chain to itself.
    bios_video = pc::get_vector(pc::VEC_VIDEO);
    pc::set_vector(pc::VEC_VIDEO, pc::Vector{bios_video.address, record_video});
}

// The modes set (service 00h) and the pages selected (service 05h), in order.
std::vector<int> calls_of(uint8_t service) {
    // In both services AL carries the value of interest, the mode or the page.
    std::vector<int> out;
    for (const pc::Regs& r : video_calls)
        if (r.ah() == service)
            out.push_back(r.al());
    return out;
}

// The working mode follows the adapter, not the mode found: colour gives 3 even from mode 2,
// monochrome gives 7 even from 15.
struct ModeCase {
    bool mono_adapter;
    int start_mode;
    int working_mode;
};

TEST(BeginEndScreen, WorkingModeAndGivingBack) {
    const ModeCase cases[] = {
        {false, 3, 3},
        {false, 2, 3},
        {true, 7, 7},
        {true, 15, 7},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "start mode " << c.start_mode);
        HeadlessRig rig;
        rig.fe.set_monochrome(c.mono_adapter);
        rig.machine.bda[pc::BDA_VIDEO_MODE] = uint8_t(c.start_mode);
        // The DOS screen: text everywhere, the cursor at (12, 34) with lines 6 to 7.
        for (int i = 0; i < SCREEN_BYTES; i += 2) {
            // i takes only even values, so the letters step by two: a, c, e and so on. The last
            // check of the loop relies on this.
            rig.machine.video[i] = uint8_t('a' + i % 26);
            rig.machine.video[i + 1] = 0x1E;
        }
        set_cursor_pos(12, 34, 0);
        set_cursor_shape(6, 7);
        // Started after the set-up, so the set-up's own calls are not recorded.
        watch_video();

        // Must come before begin_screen, or the copy would hold the blanked screen.
        ASSERT_NE(move_screen_block(saved_screen, SCREEN_BYTES, 0, 0, 0), nullptr);
        begin_screen();

        EXPECT_EQ(calls_of(0x00), std::vector<int>{c.working_mode});
        EXPECT_EQ(calls_of(0x05), std::vector<int>{0});
        EXPECT_EQ(rig.machine.bda[pc::BDA_VIDEO_MODE], c.working_mode);
        EXPECT_EQ(screen_kit.saved_video.mode, c.start_mode);
        EXPECT_EQ(screen_kit.saved_video.columns, 80);
        EXPECT_EQ(screen_kit.saved_video.page, 0);
        EXPECT_EQ(screen_kit.saved_row, 12);
        EXPECT_EQ(screen_kit.saved_column, 34);
        EXPECT_EQ(screen_kit.saved_start_line, 6);
        EXPECT_EQ(screen_kit.saved_end_line, 7);
        // Set even when already in that mode: the screen starts blank.
        EXPECT_EQ(rig.row(0), std::string(80, ' '));
        EXPECT_EQ(rig.row(24), std::string(80, ' '));
        // The cursor is off the screen and switched off.
        EXPECT_EQ(rig.machine.cursor_row[0], 25);
        EXPECT_EQ(rig.machine.cursor_col[0], 80);
        // Bit 5 of the start line, 0x20, is what switches the cursor off.
        EXPECT_EQ(rig.machine.cursor_start, 0x20);
        EXPECT_EQ(rig.machine.cursor_end, 0x20);

        // Changes the screen so that a successful restore can be seen, and the log is then cleared
        // to hold only the calls of end_screen.
        put_text("program screen", 0x70, 3, 3);
        video_calls.clear();
        end_screen();

        // The mode found at start is set again (before the screen is put back).
        EXPECT_EQ(calls_of(0x00), std::vector<int>{c.start_mode});
        EXPECT_EQ(calls_of(0x05), std::vector<int>{0});
        EXPECT_EQ(rig.machine.cursor_row[0], 12);
        EXPECT_EQ(rig.machine.cursor_col[0], 34);
        EXPECT_EQ(rig.machine.cursor_start, 6);
        EXPECT_EQ(rig.machine.cursor_end, 7);
        EXPECT_EQ(std::memcmp(rig.machine.video, saved_screen, SCREEN_BYTES), 0);
        EXPECT_EQ(rig.text(0, 0, 3), "ace");
    }
}

TEST(ShowCursor, SavedShapeOrLinesZeroToSeven) {
    struct Case {
        int start, end;          // the shape when the screen was taken over
        int shown_start, shown_end;
    };
    const Case cases[] = {
        {6, 7, 6, 7},
        {11, 12, 11, 12},
        {0x20, 0x20, 0, 7},      // taken over while hidden (as hide_cursor leaves it)
        {0x20, 7, 0, 7},
        {6, 0x20, 0, 7},
        {0x1F, 0x1F, 0x1F, 0x1F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "," << c.end);
        HeadlessRig rig;
        // Has to precede begin_screen, which saves the shape it finds and then hides the cursor.
        set_cursor_shape(c.start, c.end);
        begin_screen();
        EXPECT_EQ(rig.machine.cursor_start, 0x20);
        show_cursor();
        EXPECT_EQ(rig.machine.cursor_start, c.shown_start);
        EXPECT_EQ(rig.machine.cursor_end, c.shown_end);
        hide_cursor();
        show_cursor();
        EXPECT_EQ(rig.machine.cursor_start, c.shown_start) << "hide_cursor lost the saved shape";
    }
}

TEST(VideoState, SetUsesLowBytesThenSelectsPage) {
    HeadlessRig rig;
    watch_video();
    // The high bytes are deliberately nonzero. If 0x0103 went into AX whole, AH would be 1 and ask
    // for another service instead of setting mode 3.
    video_state state = {int16_t(0x0103), 80, int16_t(0x0200)};
    set_video_state(&state);
    ASSERT_EQ(video_calls.size(), 2u);
    EXPECT_EQ(video_calls[0].ah(), 0x00);
    EXPECT_EQ(video_calls[0].al(), 0x03);
    EXPECT_EQ(video_calls[1].ah(), 0x05);
    EXPECT_EQ(video_calls[1].al(), 0x00);

    // Filled with -1 so that each value checked below must have been stored by get_video_state.
    video_state got = {-1, -1, -1};
    get_video_state(&got);
    EXPECT_EQ(got.mode, 3);
    EXPECT_EQ(got.columns, 80);
    EXPECT_EQ(got.page, 0);
}

}  // namespace
