/*
 * Wraps a libvterm terminal so that written bytes can be read back as cells, modes and replies.
 * feed takes the kitty pop and set sequences out of the stream and hands the rest to libvterm,
 * which calls back into VtCallbacks for property changes, bells, its own answers and CSI sequences
 * it doesn't know. Both routes meet in kitty_csi, which keeps the stack of flags. What the
 * terminal would send back gathers in replies_ until take_replies empties it.
 */
#include "tests/e2e/support/vt_screen.h"

#include <vterm.h>

namespace e2e {

// The functions libvterm calls, with the VtScreen passed as user. A result of 1 tells it the event
// was handled, 0 that it was not.
struct VtCallbacks {
    static int csi(const char* leader, const long args[], int argc, const char* intermed, char command, void* user) {
        auto* self = static_cast<VtScreen*>(user);
        // Takes only a final 'u' with exactly one leader byte and no intermediate ones, such as
        // CSI > 1 u; a plain CSI u is left alone.
        if (command != 'u' || intermed || !leader || leader[0] == 0 || leader[1] != 0) return 0;
        const long first = argc > 0 ? CSI_ARG(args[0]) : CSI_ARG_MISSING;
        return self->kitty_csi(leader[0], first, argc == 0 || first == CSI_ARG_MISSING) ? 1 : 0;
    }
    static int prop(VTermProp prop, VTermValue* val, void* user) {
        auto* self = static_cast<VtScreen*>(user);
        switch (prop) {
        case VTERM_PROP_ALTSCREEN: self->alt_screen_ = val->boolean; break;
        case VTERM_PROP_CURSORVISIBLE: self->cursor_visible_ = val->boolean; break;
        case VTERM_PROP_CURSORSHAPE: self->cursor_shape_ = val->number; break;
        default: break;
        }
        return 1;
    }
    static int bell(void* user) {
        ++static_cast<VtScreen*>(user)->bells_;
        return 1;
    }
    static void output(const char* s, size_t len, void* user) { static_cast<VtScreen*>(user)->replies_.append(s, len); }
};

namespace {

// Filled by position: the order must be that of libvterm's struct. libvterm keeps the pointer, so
// the tables have to outlive every VtScreen.
const VTermScreenCallbacks SCREEN_CALLBACKS = {
    nullptr, nullptr, nullptr, VtCallbacks::prop, VtCallbacks::bell, nullptr, nullptr, nullptr,
};
const VTermParserCallbacks FALLBACKS = {nullptr, nullptr, nullptr, VtCallbacks::csi, nullptr, nullptr, nullptr};

int colour_index(const VTermColor& c, bool background) {
    // The default mark is tested first, because a default colour also carries an index or RGB
    // value that would pass for a chosen one.
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    // Pure red gives 1000 + 0xFF0000 = 16712680, far above any palette index.
    return 1000 + (c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue);   // never one of ours
}

// Each branch puts the high bits in the lead byte and six bits in each further one: U+250C becomes
// E2 94 8C.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

VtScreen::VtScreen(int rows, int cols) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, VtCallbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm ignores a program's switch to the alternate screen unless this is enabled.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_set_callbacks(screen_, &SCREEN_CALLBACKS, this);
    vterm_screen_set_unrecognised_fallbacks(screen_, &FALLBACKS, this);
    // The reset comes last, with the callbacks in place; libvterm needs one before the screen is
    // used.
    vterm_screen_reset(screen_, 1);
}

VtScreen::~VtScreen() { vterm_free(vt_); }

bool VtScreen::kitty_csi(char leader, long first, bool missing) {
    // As a legacy terminal: no answer, and nothing goes on the stack.
    if (!kitty_) return false;
    switch (leader) {
    case '?':     // query: answer with the current flags
        replies_ += "\x1b[?" + std::to_string(kitty_flags()) + "u";
        return true;
    case '>':     // push
        // A full stack loses its oldest entry: the 17th push moves the others down one and takes
        // the top place.
        if (kitty_depth_ == 16) {
            for (int i = 1; i < 16; ++i) kitty_stack_[i - 1] = kitty_stack_[i];
            --kitty_depth_;
        }
        kitty_stack_[kitty_depth_++] = missing ? 0 : int(first);
        ++kitty_pushes_;
        return true;
    case '<': {   // pop n
        // Without a number one entry goes; a count above the depth stops at the empty stack.
        long n = missing ? 1 : first;
        while (n-- > 0 && kitty_depth_ > 0) --kitty_depth_;
        return true;
    }
    case '=':     // set the flags of the top entry
        // On an empty stack the set makes an entry first, so the depth becomes 1.
        if (kitty_depth_ == 0) kitty_stack_[kitty_depth_++] = 0;
        kitty_stack_[kitty_depth_ - 1] = missing ? 0 : int(first);
        return true;
    default:
        return false;
    }
}

// libvterm drops CSI sequences led by '<' or '=' without showing them to the fallbacks, so
// the kitty pop and set sequences are taken out of the stream here.
void VtScreen::feed(std::string_view bytes) {
    std::string data = pending_;
    data.append(bytes.data(), bytes.size());
    pending_.clear();
    std::string pass;
    size_t i = 0;
    while (i < data.size()) {
        const size_t esc = data.find('\x1b', i);
        if (esc == std::string::npos) {
            pass.append(data, i, std::string::npos);
            break;
        }
        pass.append(data, i, esc - i);
        // The data ends in ESC or ESC [, too little to tell what follows. It waits in pending_ for
        // the next feed: "ESC [" and then "<1u" still make one pop.
        if (esc + 2 >= data.size() && data.compare(esc, data.size() - esc, std::string("\x1b[").substr(0, data.size() - esc)) == 0) {
            pending_ = data.substr(esc);
            break;
        }
        // The third byte is read only after a '[', and the check above has then made sure there is
        // one.
        if (data[esc + 1] != '[' || (data[esc + 2] != '<' && data[esc + 2] != '=')) {
            pass += '\x1b';
            // Only the ESC is passed on; the search resumes at the byte after it, which may be
            // another ESC.
            i = esc + 1;
            continue;
        }
        size_t j = esc + 3;
        while (j < data.size() && ((data[j] >= '0' && data[j] <= '9') || data[j] == ';' || data[j] == ':')) ++j;
        if (j >= data.size()) {
            pending_ = data.substr(esc);
            break;
        }
        if (data[j] == 'u') {
            const std::string params = data.substr(esc + 3, j - esc - 3);
            const bool missing = params.empty() || !(params[0] >= '0' && params[0] <= '9');
            // stol stops at the first character that is no digit, so "5;1" counts as 5.
            kitty_csi(data[esc + 2], missing ? 0 : std::stol(params), missing);
            i = j + 1;
            continue;
        }
        pass.append(data, esc, j - esc);   // not one of ours: libvterm may have it
        // Resumes at the byte that ended the parameters, not after it, since that may be an ESC
        // starting the next sequence.
        i = j;
    }
    vterm_input_write(vt_, pass.data(), pass.size());
    vterm_screen_flush_damage(screen_);
}

void VtScreen::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
}

CellView VtScreen::cell(int row, int col) const {
    CellView v;
    VTermScreenCell c;
    // Positions outside the screen read as a blank in default colours; the bounds are tested
    // before libvterm is asked.
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_ || !vterm_screen_get_cell(screen_, VTermPos{row, col}, &c)) {
        v.text = " ";
        return v;
    }
    // A cell nothing was written to holds 0 and reads as a space. Combining marks after the first
    // code point are left out.
    v.ch = c.chars[0] ? char32_t(c.chars[0]) : U' ';
    append_utf8(v.text, v.ch);
    v.fg = colour_index(c.fg, false);
    v.bg = colour_index(c.bg, true);
    v.bold = c.attrs.bold;
    v.underline = c.attrs.underline != 0;
    v.reverse = c.attrs.reverse;
    v.blink = c.attrs.blink;
    return v;
}

std::string VtScreen::row_text(int row) const {
    std::string out;
    for (int col = 0; col < cols_; ++col) {
        VTermScreenCell c;
        if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &c)) break;
        if (c.width == 0 || c.chars[0] == 0xFFFFFFFFu) continue;   // second half of a wide character
        append_utf8(out, c.chars[0] ? char32_t(c.chars[0]) : U' ');
    }
    return out;
}

int VtScreen::cursor_row() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p.row;
}

int VtScreen::cursor_col() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p.col;
}

std::string VtScreen::keypad(char key) {
    VTermKey k;
    switch (key) {
    case '*': k = VTERM_KEY_KP_MULT; break;
    case '+': k = VTERM_KEY_KP_PLUS; break;
    case '-': k = VTERM_KEY_KP_MINUS; break;
    case '.': k = VTERM_KEY_KP_PERIOD; break;
    case '/': k = VTERM_KEY_KP_DIVIDE; break;
    case '\r': k = VTERM_KEY_KP_ENTER; break;
    default:
        if (key < '0' || key > '9') return {};
        k = VTermKey(VTERM_KEY_KP_0 + (key - '0'));
    }
    std::string replies;
    // libvterm sends the key's bytes through the output callback into replies_. The first swap
    // puts earlier answers aside, the second restores them and leaves the key's bytes in the local
    // string.
    replies.swap(replies_);
    vterm_keyboard_key(vt_, k, VTERM_MOD_NONE);
    replies.swap(replies_);
    return replies;
}

std::string VtScreen::take_replies() {
    std::string r;
    r.swap(replies_);
    return r;
}

}  // namespace e2e
