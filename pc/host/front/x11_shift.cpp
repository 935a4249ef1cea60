/*
 * Asks the X server which modifier keys are down, and answers only while the input focus belongs
 * to the terminal's window or one related to it. open() loads the library, connects, checks that
 * the window exists and looks up the key codes; it stores the finished Impl in impl_ last, so a
 * null impl_ means closed. read() then goes from the focus to the key map to held_bits(), which
 * turns the map into HELD_* bits. Impl owns the library handle and the connection, and remembers
 * the last focus judged.
 */
#include "pc/host/front/x11_shift.h"

#include <cstdlib>
#include <type_traits>
#include <vector>

#include <dlfcn.h>

#include "pc/front_end.h"

namespace pc::host {
namespace {

// The few Xlib types and calls used, as the library's ABI has them.
using Display = void;
using Window = unsigned long;
using KeySym = unsigned long;
using Status = int;

using OpenDisplayFn = Display* (*)(const char*);
using CloseDisplayFn = int (*)(Display*);
using QueryKeymapFn = int (*)(Display*, char*);
using GetInputFocusFn = int (*)(Display*, Window*, int*);
using KeysymToKeycodeFn = unsigned char (*)(Display*, KeySym);
using QueryTreeFn = Status (*)(Display*, Window, Window*, Window*, Window**, unsigned int*);
using FreeFn = int (*)(void*);
using ErrorHandler = int (*)(Display*, void*);
using SetErrorHandlerFn = ErrorHandler (*)(ErrorHandler);
using SyncFn = int (*)(Display*, int);

constexpr KeySym XK_SHIFT_L = 0xFFE1, XK_SHIFT_R = 0xFFE2, XK_CONTROL_L = 0xFFE3, XK_CONTROL_R = 0xFFE4,
                 XK_META_L = 0xFFE7, XK_META_R = 0xFFE8, XK_ALT_L = 0xFFE9, XK_ALT_R = 0xFFEA,
                 XK_ISO_LEVEL3_SHIFT = 0xFE03;
// Focus value for "whatever window the pointer is in": it names no particular window, so focused()
// answers false.
constexpr Window POINTER_ROOT = 1;

// An X error (a window that has gone) must not end the program, as Xlib's default does.
int ignore_error(Display*, void*) { return 0; }

bool key_down(const uint8_t keymap[32], uint8_t code) {
    // Code 0 stands for a key the server lacks and counts as up. Code 50, for example, is bit 2 of
    // byte 6.
    return code != 0 && (keymap[code / 8] & (1u << (code % 8)));
}

}  // namespace

struct X11Shift::Impl {
    void* lib = nullptr;
    Display* dpy = nullptr;
    Window window = 0;
    Keycodes codes;
    // The focus judged last and its answer, so polling with an unchanged focus skips the walks
    // through the window tree, each step of which is a round trip to the server.
    Window last_focus = 0;
    bool last_focused = false;

    OpenDisplayFn open_display = nullptr;
    CloseDisplayFn close_display = nullptr;
    QueryKeymapFn query_keymap = nullptr;
    GetInputFocusFn get_input_focus = nullptr;
    KeysymToKeycodeFn keysym_to_keycode = nullptr;
    QueryTreeFn query_tree = nullptr;
    FreeFn free = nullptr;
    SetErrorHandlerFn set_error_handler = nullptr;

    // The connection goes first, because close_display points into the library that dlclose may
    // unmap. Either can be null when open() gave up early.
    ~Impl() {
        if (dpy) close_display(dpy);
        if (lib) dlclose(lib);
    }

    bool load() {
        lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return false;
        auto sym = [&](auto& fn, const char* name) {
            // decltype(fn) is a reference here; the cast needs the plain function pointer type.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        return sym(open_display, "XOpenDisplay") && sym(close_display, "XCloseDisplay") &&
               sym(query_keymap, "XQueryKeymap") && sym(get_input_focus, "XGetInputFocus") &&
               sym(keysym_to_keycode, "XKeysymToKeycode") && sym(query_tree, "XQueryTree") &&
               sym(free, "XFree") && sym(set_error_handler, "XSetErrorHandler");
    }

    // The parent of w, 0 at the root or when w does not exist.
    Window parent_of(Window w) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!query_tree(dpy, w, &root, &parent, &children, &n)) return 0;
        // Xlib allocates the child list even though only the parent is wanted.
        if (children) free(children);
        // Stopping below the root matters: it is an ancestor of every window on the screen, so a
        // focus on the root would otherwise match ours.
        return parent == root ? 0 : parent;
    }

    // The focus is our window, inside it, or a window around it below the root (the window
    // manager's frame, or the terminal's toplevel when WINDOWID names an inner widget).
    bool focused(Window focus) {
        if (focus == 0 || focus == POINTER_ROOT) return false;
        if (focus == last_focus) return last_focused;
        bool yes = false;
        // Upwards from the focus first, then upwards from our window; siblings under the root
        // never match.
        for (Window w = focus; w && !yes && w != 1; w = parent_of(w)) yes = w == window;
        for (Window w = parent_of(window); w && !yes; w = parent_of(w)) yes = w == focus;
        last_focus = focus;
        last_focused = yes;
        return yes;
    }
};

X11Shift::X11Shift() = default;
// Defined here, where Impl is complete, as unique_ptr needs to delete it.
X11Shift::~X11Shift() = default;

bool X11Shift::open(const char* display, const char* window_id) {
    // A failed reopen leaves the source closed, not on the old connection.
    impl_.reset();
    if (!display || !*display || !window_id || !*window_id) return false;
    char* end = nullptr;
    unsigned long id = std::strtoul(window_id, &end, 0);
    // The whole string must be a number: "0x1a" gives 26, "12ab" is refused.
    if (!end || *end || id == 0) return false;
    auto im = std::make_unique<Impl>();
    if (!im->load()) return false;
    // Set before the first request, since a stale window id would otherwise end the program in
    // query_tree. Xlib keeps one such handler for the whole process.
    im->set_error_handler(ignore_error);
    im->dpy = im->open_display(display);
    if (!im->dpy) return false;
    im->window = id;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!im->query_tree(im->dpy, id, &root, &parent, &children, &n)) return false;   // no such window
    if (children) im->free(children);
    Keycodes& k = im->codes;
    auto code = [&](KeySym s) { return im->keysym_to_keycode(im->dpy, s); };
    k.shift_l = code(XK_SHIFT_L), k.shift_r = code(XK_SHIFT_R);
    k.control_l = code(XK_CONTROL_L), k.control_r = code(XK_CONTROL_R);
    k.alt_l = code(XK_ALT_L), k.alt_r = code(XK_ALT_R);
    k.meta_l = code(XK_META_L), k.meta_r = code(XK_META_R);
    k.altgr = code(XK_ISO_LEVEL3_SHIFT);
    impl_ = std::move(im);
    return true;
}

bool X11Shift::is_open() const { return impl_ != nullptr; }

bool X11Shift::read(uint8_t* held) {
    *held = 0;
    if (!impl_) return false;
    Impl& im = *impl_;
    Window focus = 0;
    int revert = 0;
    im.get_input_focus(im.dpy, &focus, &revert);
    // Checked before the key map is fetched, so keys held for another window are not reported.
    if (!im.focused(focus)) return false;
    char keys[32] = {};
    im.query_keymap(im.dpy, keys);
    uint8_t map[32];
    for (int i = 0; i < 32; ++i) map[i] = uint8_t(keys[i]);
    *held = held_bits(map, im.codes);
    return true;
}

uint8_t X11Shift::held_bits(const uint8_t keymap[32], const Keycodes& codes) {
    uint8_t held = 0;
    if (key_down(keymap, codes.shift_l)) held |= HELD_LEFT_SHIFT;
    if (key_down(keymap, codes.shift_r)) held |= HELD_RIGHT_SHIFT;
    if (key_down(keymap, codes.control_l) || key_down(keymap, codes.control_r)) held |= HELD_CTRL;
    // Alt, Meta and AltGr share one bit, as do both Ctrl keys; only the Shift keys stay apart.
    if (key_down(keymap, codes.alt_l) || key_down(keymap, codes.alt_r) ||
        key_down(keymap, codes.meta_l) || key_down(keymap, codes.meta_r) || key_down(keymap, codes.altgr))
        held |= HELD_ALT;
    return held;
}

}  // namespace pc::host
