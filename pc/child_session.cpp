#include "pc/child_session.h"

#include <algorithm>

#include "pc/bda.h"
#include "pc/machine.h"
#include "pc/vectors.h"

namespace pc {
namespace {

constexpr uint32_t OUTER_ADDRESS = far_ptr(0xC800, 0x0040);

struct DepthGuard {
    Machine& m;
    explicit DepthGuard(Machine& machine) : m(machine) { ++m.child_hook_depth; }
    ~DepthGuard() { --m.child_hook_depth; }
};

// Every session whose own level the hooks have returned to, innermost first.
void hooks_returned(Machine& m) {
    // Copy: a session may end while it handles this.
    std::vector<ChildSession*> sessions = m.child_sessions;
    for (auto it = sessions.rbegin(); it != sessions.rend(); ++it)
        if ((*it)->base() == m.child_hook_depth) (*it)->hook_returned();
}

// The outermost keyboard routine: the parent's hooks behind it run one level deeper.
void keyboard_outer(Regs& r) {
    Machine& m = machine();
    {
        DepthGuard guard(m);
        chain(m.child_keyboard_previous, r);
    }
    hooks_returned(m);
}

}  // namespace

void ChildSession::enter() {
    if (entered_) return;
    entered_ = true;
    if (m_.child_sessions.empty() || m_.vectors[VEC_KEYBOARD].handler != keyboard_outer) {
        m_.child_keyboard_previous = m_.vectors[VEC_KEYBOARD];
        set_vector(VEC_KEYBOARD, Vector{OUTER_ADDRESS, keyboard_outer});
        m_.child_sessions.clear();
    }
    base_ = m_.child_hook_depth;
    m_.child_sessions.push_back(this);
    saved_forward_ = m_.key_forward;
    saved_forward_open_ = m_.key_forward_open;
    m_.key_forward = [this](const InputEvent& ev) { return forward(ev); };
    m_.key_forward_open = [this] { return takes_keys(0); };
}

void ChildSession::leave() {
    if (!entered_) return;
    entered_ = false;
    m_.key_forward = saved_forward_;
    m_.key_forward_open = saved_forward_open_;
    auto it = std::find(m_.child_sessions.begin(), m_.child_sessions.end(), this);
    if (it != m_.child_sessions.end()) m_.child_sessions.erase(it);
    if (m_.child_sessions.empty() && m_.vectors[VEC_KEYBOARD].handler == keyboard_outer)
        set_vector(VEC_KEYBOARD, m_.child_keyboard_previous);
}

bool ChildSession::inside_hook() const { return m_.child_hook_depth > base_; }

bool ChildSession::takes_keys(int delivering) const {
    return m_.child_hook_depth == base_ + delivering && !popup_;
}

bool ChildSession::forward(const InputEvent& ev) {
    if (ev.kind != InputEvent::KEY) return false;
    if (!takes_keys(1)) {
        // Inside a hook of the parent: the first key is the hotkey's own carrier when it is
        // one (the hook ran on the shift state it brought), and goes nowhere.
        if (m_.child_hook_depth > base_ + 1 && hook_keys_++ == 0 && ev.carrier) return true;
        return false;
    }
    if (ev.carrier && m_.indos) {
        // At the prompt the pop-up comes through the idle hook, after this key: it is held
        // until that hook has run (settle_carrier).
        settle_carrier();
        held_.push_back(ev);
        carrier_popups_ = popups_;
        return true;
    }
    if (!held_.empty()) {
        held_.push_back(ev);
        return true;
    }
    side_.send_key(ev);
    return true;
}

bool ChildSession::frame_presented(const std::function<bool()>& parent_redrew) {
    // The parent's flow took the screen inside a hook: a pop-up. Only its own 80 x 25
    // screen is shown until the hook returns.
    if (!inside_hook() || popup_ || !parent_redrew()) return false;
    popup_ = true;
    ++popups_;
    return true;
}

void ChildSession::hook_returned() {
    hook_keys_ = 0;
    const bool popup_ended = popup_;
    if (popup_) {
        popup_ = false;
        // Keys the pop-up left in the buffer belong to the interrupted program.
        if (m_.child_sessions.back() == this)
            while (!m_.key_buffer_empty()) side_.send_key(InputEvent{InputEvent::KEY, m_.pop_key(), 0, {}});
    }
    side_.hook_returned(popup_ended);
}

void ChildSession::raise_idle() {
    {
        DepthGuard guard(m_);
        Regs r;
        raise_interrupt(VEC_DOS_IDLE, r);
    }
    hooks_returned(m_);
    settle_carrier();
}

void ChildSession::settle_carrier() {
    if (held_.empty()) return;
    const bool hotkey = popups_ != carrier_popups_;
    for (size_t i = hotkey ? 1 : 0; i < held_.size(); ++i) side_.send_key(held_[i]);
    held_.clear();
}

void ChildSession::start_idle_watch() { last_tick_ = m_.bda_dword(BDA_TICK_COUNT); }

void ChildSession::resident_waited(bool at_prompt, bool got_input) {
    m_.indos = at_prompt ? 1 : 0;
    uint32_t tick = m_.bda_dword(BDA_TICK_COUNT);
    if (at_prompt && (tick != last_tick_ || got_input)) {
        last_tick_ = tick;
        raise_idle();
    }
    if (!at_prompt) settle_carrier();
}

void ChildSession::end_idle_watch() { m_.indos = 0; }

}  // namespace pc
