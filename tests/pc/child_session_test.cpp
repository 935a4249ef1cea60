// The machine's decisions for a child program in front: where each key goes, what a pop-up
// inside the idle hook does to a key that may have carried the hotkey, and when the idle
// hook runs. The child here is a recorder of what it was sent; the parent's idle hook is a
// routine of the test that may pop up.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pc/bda.h"
#include "pc/child_session.h"
#include "pc/keys.h"
#include "pc/machine.h"
#include "pc/vectors.h"
#include "tests/support/headless_run.h"

namespace {

struct RecordingChild : pc::ChildSide {
    std::vector<uint16_t> keys;
    std::vector<bool> returns;   // popup_ended of each return to the session's level
    void send_key(const pc::InputEvent& ev) override { keys.push_back(ev.key); }
    void hook_returned(bool popup_ended) override { returns.push_back(popup_ended); }
};

std::function<void()> idle_routine;
int idle_calls = 0;
void idle_hook(pc::Regs&) {
    ++idle_calls;
    if (idle_routine) idle_routine();
}

pc::InputEvent key(char c, bool carrier = false) {
    pc::InputEvent ev;
    ev.kind = pc::InputEvent::KEY;
    ev.key = uint16_t(0x1E00 | uint8_t(c));
    ev.carrier = carrier;
    return ev;
}

struct Rig {
    testing_support::HeadlessRig rig;
    RecordingChild child;
    pc::ChildSession session{rig.machine, child};
    Rig() {
        idle_routine = nullptr;
        idle_calls = 0;
        pc::set_vector(pc::VEC_DOS_IDLE, pc::Vector{pc::far_ptr(0x3000, 0), idle_hook});
        session.enter();
    }
    pc::Machine& m() { return rig.machine; }
    // The parent takes the screen inside the hook running now.
    void pop_up() { EXPECT_TRUE(session.frame_presented([] { return true; })); }
};

uint16_t code(char c) { return uint16_t(0x1E00 | uint8_t(c)); }

// A key that may have carried the hotkey waits at the prompt, with the keys typed behind it,
// until the idle hook has run: it goes nowhere when the parent popped up there, to the child
// otherwise; away from the prompt it goes at once.
TEST(ChildSession, ACarrierAtThePromptWaitsForTheIdleHook) {
    struct Case {
        const char* name;
        bool at_prompt;
        bool pops_up;
        std::vector<uint16_t> before_idle, after_idle;
    };
    const Case cases[] = {
        {"no pop-up: both keys reach the child", true, false, {}, {code('a'), code('b')}},
        {"a pop-up: the carrier goes nowhere", true, true, {}, {code('b')}},
        {"away from the prompt: nothing waits", false, true, {code('a'), code('b')}, {code('a'), code('b')}},
    };
    for (const Case& c : cases) {
        Rig r;
        r.m().indos = c.at_prompt ? 1 : 0;
        if (c.pops_up) idle_routine = [&r] { r.pop_up(); };
        r.m().deliver_input(key('a', true));
        r.m().deliver_input(key('b'));
        EXPECT_EQ(r.child.keys, c.before_idle) << c.name;
        if (c.at_prompt) r.session.raise_idle();
        EXPECT_EQ(r.child.keys, c.after_idle) << c.name;
        // Each key's 09h returned to the session's level too; the idle hook's return is last.
        ASSERT_FALSE(r.child.returns.empty()) << c.name;
        EXPECT_EQ(r.child.returns.back(), c.at_prompt && c.pops_up) << c.name;
    }
}

// Inside a pop-up the keys go to the parent's buffer, except a first carrier (the hotkey's
// own); what the pop-up leaves unread goes to the child when the hook returns.
TEST(ChildSession, KeysInsideAPopUpGoToTheParentAndTheRestToTheChild) {
    Rig r;
    std::vector<uint16_t> read_by_parent;
    idle_routine = [&] {
        r.pop_up();
        r.m().deliver_input(key('h', true));   // the hotkey's carrier
        r.m().deliver_input(key('x', true));
        r.m().deliver_input(key('y'));
        r.m().deliver_input(key('z'));
        read_by_parent.push_back(r.m().pop_key());
    };
    r.session.raise_idle();
    EXPECT_EQ(read_by_parent, std::vector<uint16_t>{code('x')});
    EXPECT_EQ(r.child.keys, (std::vector<uint16_t>{code('y'), code('z')}));
    EXPECT_TRUE(r.m().key_buffer_empty());
    EXPECT_FALSE(r.session.popped_up());
    // Back at the session's level the child takes keys again.
    r.m().deliver_input(key('q'));
    EXPECT_EQ(r.child.keys.back(), code('q'));
}

// The resident loop runs the idle hook at the prompt on each new tick and after input, never
// away from the prompt, and InDOS says which.
TEST(ChildSession, TheIdleHookRunsAtThePromptOnATickOrInput) {
    Rig r;
    r.session.start_idle_watch();
    struct Step {
        bool at_prompt, got_input, new_tick;
        int calls;
    };
    const Step steps[] = {
        {true, false, false, 0}, {true, true, false, 1}, {true, false, true, 2},
        {true, false, false, 2}, {false, true, true, 2}, {true, false, false, 3},
    };
    int n = 0;
    for (const Step& s : steps) {
        if (s.new_tick)
            r.m().set_bda_dword(pc::BDA_TICK_COUNT, r.m().bda_dword(pc::BDA_TICK_COUNT) + 1);
        r.session.resident_waited(s.at_prompt, s.got_input);
        EXPECT_EQ(idle_calls, s.calls) << "step " << n;
        EXPECT_EQ(r.m().indos, s.at_prompt ? 1 : 0) << "step " << n;
        ++n;
    }
    r.session.end_idle_watch();
    EXPECT_EQ(r.m().indos, 0);
}

// The outermost keyboard routine goes with the last session, and the parent's own routine
// is back in the table.
TEST(ChildSession, LeavingGivesTheKeyboardVectorBack) {
    testing_support::HeadlessRig rig;
    RecordingChild child;
    pc::Vector before = pc::get_vector(pc::VEC_KEYBOARD);
    {
        pc::ChildSession outer(rig.machine, child), inner(rig.machine, child);
        outer.enter();
        EXPECT_NE(pc::get_vector(pc::VEC_KEYBOARD).handler, before.handler);
        inner.enter();
        inner.leave();
        EXPECT_NE(pc::get_vector(pc::VEC_KEYBOARD).handler, before.handler);
    }
    EXPECT_EQ(pc::get_vector(pc::VEC_KEYBOARD).handler, before.handler);
    EXPECT_FALSE(rig.machine.key_forward);
}

}  // namespace
