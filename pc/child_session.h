// The machine's side of a child program that runs with its screen in front (a command the
// parent waits for, or the resident session's command interpreter): where each key goes,
// when the parent has popped up over the child, and when the DOS idle hook runs. The front
// end's child runner (pc/host/front/resident_loop.h) does the I/O: the pty, the composed
// display, the waits; it asks these decisions and gives them the child's side (ChildSide).
//
// A pop-up is the parent's own flow running inside one of its interrupt hooks (09h, or 28h
// raised by the resident loop). An outermost 09h routine installed here counts how deep such
// hooks are nested; inside one, keys go to the parent (the BIOS buffer, taken from the
// terminal only as it has room, as in the foreground), and as soon as the parent redraws its
// screen below row 0 the session counts as popped up. When the hook returns, keys the pop-up
// left unread go to the child. A key whose modifiers stood for held shift keys (no shift
// source of the terminal's own) may have carried the hotkey: at the prompt it waits, with the
// keys behind it, until the idle hook has run, and it goes nowhere when the parent popped up;
// inside a hook the first such key goes nowhere.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/front_end.h"

namespace pc {

class Machine;

// What the decisions act on: the child as the front end runs it.
class ChildSide {
public:
    virtual ~ChildSide() = default;
    // A key for the child's input.
    virtual void send_key(const InputEvent& ev) = 0;
    // A hook of the parent returned to the session's own level; popup_ended: the parent had
    // popped up inside it, and the display is to show the child again.
    virtual void hook_returned(bool popup_ended) = 0;
};

class ChildSession {
public:
    ChildSession(Machine& m, ChildSide& side) : m_(m), side_(side) {}
    ~ChildSession() { leave(); }
    ChildSession(const ChildSession&) = delete;
    ChildSession& operator=(const ChildSession&) = delete;

    // The session starts taking keys: the outermost 09h routine is in place (the first
    // session installs it) and the machine forwards keys here. leave undoes both.
    void enter();
    void leave();

    // A hook of the parent runs over this session: what the parent draws stays in video
    // memory, and the child's writes no longer reach it.
    bool inside_hook() const;
    // The parent popped up inside the current hook (its screen alone is shown).
    bool popped_up() const { return popup_; }
    // A frame was presented: inside a hook, the parent's redrawing of its screen below row
    // 0 (parent_redrew, asked only then) starts a pop-up. True when this frame started one.
    bool frame_presented(const std::function<bool()>& parent_redrew);

    // The resident loop's decision after each wait: InDOS is 1 while the interpreter is at
    // its prompt (the pty's foreground job), and then 28h is raised on every tick and after
    // input; away from the prompt a key held as a hotkey carrier goes to the child.
    void start_idle_watch();
    void resident_waited(bool at_prompt, bool got_input);
    void end_idle_watch();

    // Raises the DOS idle hook (28h) as a hook of the parent, then settles a held carrier.
    void raise_idle();
    // A key held back as a possible carrier of the hotkey: the hotkey's own when the idle
    // hook popped the parent up since, so it goes nowhere; the child's otherwise. The keys
    // typed behind it waited with it and go now, in their order.
    void settle_carrier();

    // A hook of the parent returned to this session's own level (the outermost 09h routine
    // and raise_idle tell each session whose level it is).
    void hook_returned();
    int base() const { return base_; }

private:
    // The child takes the keys of this session's own wait; inside a hook (a pop-up) the
    // parent's flow reads them from the buffer. `delivering` is 1 while the outermost 09h
    // routine is passing a key on, 0 when the machine asks beforehand.
    bool takes_keys(int delivering) const;
    bool forward(const InputEvent& ev);

    Machine& m_;
    ChildSide& side_;
    bool entered_ = false;
    bool popup_ = false;
    int base_ = 0;
    std::function<bool(const InputEvent&)> saved_forward_;
    std::function<bool()> saved_forward_open_;
    std::vector<InputEvent> held_;        // a possible carrier of the hotkey and the keys behind it,
                                          // held until the idle hook has run
    uint32_t popups_ = 0, carrier_popups_ = 0;
    int hook_keys_ = 0;                   // keys delivered inside the current hook
    uint32_t last_tick_ = 0;              // the tick the idle hook last ran on (resident loop)
};

}  // namespace pc
