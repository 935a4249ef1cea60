#include "pc/host/front/pty_child.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vterm.h>

#include "pc/front_end.h"
#include "pc/cp437.h"
#include "pc/host/front/key_decoder.h"
#include "pc/keys.h"

namespace pc::host {

// What libvterm emulates for the child; its terminfo entry is on every system.
static constexpr const char* CHILD_TERM = "xterm-256color";

struct PtyChild::Impl {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    int master = -1;
    int pid = -1;
    bool reaped = false;
    std::vector<uint8_t> dirty;
    bool any_dirty = true;
    std::string to_child;          // bytes for the child's input not yet written
    std::string* capture = nullptr;   // while set, libvterm's output goes here
};

struct PtyCallbacks {
    static PtyChild* self(void* user) { return static_cast<PtyChild*>(user); }

    static int damage(VTermRect r, void* user) {
        PtyChild* c = self(user);
        PtyChild::Impl& im = *c->impl_;
        for (int row = std::max(0, r.start_row); row < std::min(r.end_row, c->rows_); ++row)
            for (int col = std::max(0, r.start_col); col < std::min(r.end_col, c->cols_); ++col)
                im.dirty[size_t(row) * size_t(c->cols_) + size_t(col)] = 1;
        im.any_dirty = true;
        return 1;
    }
    static int movecursor(VTermPos pos, VTermPos, int visible, void* user) {
        PtyChild* c = self(user);
        c->cur_row_ = pos.row;
        c->cur_col_ = pos.col;
        (void)visible;   // the property below is the cursor's own visibility
        return 1;
    }
    static int settermprop(VTermProp prop, VTermValue* val, void* user) {
        PtyChild* c = self(user);
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE: c->cursor_visible_ = val->boolean; break;
        case VTERM_PROP_ALTSCREEN: c->alt_screen_ = val->boolean; break;
        case VTERM_PROP_CURSORSHAPE: {
            int shape = val->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? 3
                      : val->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? 5 : 1;
            // Keep the blink choice of the last DECSCUSR if any (odd numbers blink).
            c->cursor_shape_ = shape + (c->cursor_shape_ != 0 && (c->cursor_shape_ % 2) == 0 ? 1 : 0);
            break;
        }
        case VTERM_PROP_CURSORBLINK:
            if (c->cursor_shape_ != 0) c->cursor_shape_ = ((c->cursor_shape_ - 1) / 2) * 2 + (val->boolean ? 1 : 2);
            break;
        default: break;
        }
        return 1;
    }
    static int bell(void* user) {
        ++self(user)->bells_;
        return 1;
    }
    static int resize(int, int, void*) { return 1; }
    static void output(const char* s, size_t len, void* user) {
        PtyChild::Impl& im = *self(user)->impl_;
        if (im.capture) im.capture->append(s, len);
        else im.to_child.append(s, len);
    }
};

static const VTermScreenCallbacks SCREEN_CALLBACKS = {
    PtyCallbacks::damage, nullptr, PtyCallbacks::movecursor, PtyCallbacks::settermprop,
    PtyCallbacks::bell, PtyCallbacks::resize, nullptr, nullptr,
};

PtyChild::PtyChild(int rows, int cols) : impl_(std::make_unique<Impl>()), rows_(rows), cols_(cols) {
    Impl& im = *impl_;
    im.dirty.assign(size_t(rows) * size_t(cols), 1);
    im.vt = vterm_new(rows, cols);
    vterm_set_utf8(im.vt, 1);
    im.screen = vterm_obtain_screen(im.vt);
    vterm_screen_set_callbacks(im.screen, &SCREEN_CALLBACKS, this);
    vterm_screen_enable_altscreen(im.screen, 1);
    vterm_screen_set_damage_merge(im.screen, VTERM_DAMAGE_SCROLL);
    vterm_output_set_callback(im.vt, PtyCallbacks::output, this);
    vterm_screen_reset(im.screen, 1);
}

PtyChild::~PtyChild() {
    Impl& im = *impl_;
    hang_up();
    if (im.master >= 0) close(im.master);
    vterm_free(im.vt);
}

void PtyChild::hang_up() {
    Impl& im = *impl_;
    if (im.pid > 0 && !im.reaped) {
        kill(-im.pid, SIGHUP);
        kill(im.pid, SIGHUP);
        if (im.master >= 0) { close(im.master); im.master = -1; }
        for (int i = 0; i < 50 && running(); ++i) usleep(4000);
        if (running()) {
            kill(-im.pid, SIGKILL);
            kill(im.pid, SIGKILL);
            int st = 0;
            waitpid(im.pid, &st, 0);
            im.reaped = true;
        }
    }
}

int PtyChild::start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    Impl& im = *impl_;
    if (argv.empty() || im.pid > 0) return EINVAL;
    // Everything the child needs is built before the fork.
    std::vector<std::string> envs;
    for (const std::string& e : env)
        if (e.compare(0, 5, "TERM=") != 0 && e.compare(0, 8, "COLUMNS=") != 0 && e.compare(0, 6, "LINES=") != 0)
            envs.push_back(e);
    envs.push_back(std::string("TERM=") + CHILD_TERM);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (std::string& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);

    int errpipe[2];
    if (pipe2(errpipe, O_CLOEXEC) != 0) return errno;
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(cols_);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        int err = errno;
        close(errpipe[0]);
        close(errpipe[1]);
        return err;
    }
    if (pid == 0) {
        // The child: a clean signal state, none of the parent's descriptors, then the program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGCHLD, SIGHUP, SIGTERM, SIGWINCH, SIGALRM})
            signal(s, SIG_DFL);
        int w = errpipe[1];
        if (w > 3) close_range(3, unsigned(w - 1), 0);
        close_range(unsigned(w + 1), ~0U, 0);
        environ = envp.data();
        execvp(args[0], args.data());
        int err = errno;
        ssize_t ignored = write(w, &err, sizeof err);
        (void)ignored;
        _exit(127);
    }
    close(errpipe[1]);
    int child_err = 0;
    ssize_t got;
    do got = read(errpipe[0], &child_err, sizeof child_err);
    while (got < 0 && errno == EINTR);
    close(errpipe[0]);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    im.master = master;
    im.pid = pid;
    if (got == sizeof child_err) {
        int st = 0;
        waitpid(pid, &st, 0);
        im.reaped = true;
        exit_code_ = 127;
        return child_err ? child_err : ENOEXEC;
    }
    return 0;
}

int PtyChild::master_fd() const { return impl_->master; }
int PtyChild::pid() const { return impl_->pid; }

void PtyChild::feed(std::string_view bytes) {
    vterm_input_write(impl_->vt, bytes.data(), bytes.size());
    vterm_screen_flush_damage(impl_->screen);
}

bool PtyChild::read_output(size_t* bytes) {
    Impl& im = *impl_;
    if (bytes) *bytes = 0;
    if (im.master < 0) return false;
    char buf[16384];
    // A bounded amount per call keeps the parent responsive under a flood of output.
    for (int rounds = 0; rounds < 16; ++rounds) {
        ssize_t n = read(im.master, buf, sizeof buf);
        if (n > 0) {
            vterm_input_write(im.vt, buf, size_t(n));
            if (bytes) *bytes += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // EIO (or end of file): every holder of the pty's other side has closed it.
        vterm_screen_flush_damage(im.screen);
        close(im.master);
        im.master = -1;
        return false;
    }
    vterm_screen_flush_damage(im.screen);
    send({});   // the answers to its queries, and what waited
    return true;
}

bool PtyChild::running() {
    Impl& im = *impl_;
    if (im.pid <= 0 || im.reaped) return false;
    int st = 0;
    pid_t r = waitpid(im.pid, &st, WNOHANG);
    if (r == 0) return true;
    if (r == im.pid) {
        exit_code_ = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : 1;
    } else {
        exit_code_ = 1;   // reaped elsewhere: its status is lost
    }
    im.reaped = true;
    return false;
}

bool PtyChild::leader_in_foreground() const {
    if (impl_->master < 0 || impl_->pid <= 0) return false;
    return tcgetpgrp(impl_->master) == impl_->pid;
}

void PtyChild::resize(int rows, int cols) {
    if (rows == rows_ && cols == cols_) return;
    rows_ = rows;
    cols_ = cols;
    impl_->dirty.assign(size_t(rows) * size_t(cols), 1);
    impl_->any_dirty = true;
    vterm_set_size(impl_->vt, rows, cols);
    vterm_screen_flush_damage(impl_->screen);
    if (impl_->master >= 0) {
        struct winsize ws {};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ioctl(impl_->master, TIOCSWINSZ, &ws);
    }
    cur_row_ = std::min(cur_row_, rows - 1);
    cur_col_ = std::min(cur_col_, cols - 1);
}

void PtyChild::send(std::string_view bytes) {
    Impl& im = *impl_;
    im.to_child.append(bytes);
    if (im.master < 0) {
        im.to_child.clear();
        return;
    }
    size_t done = 0;
    while (done < im.to_child.size()) {
        ssize_t n = write(im.master, im.to_child.data() + done, im.to_child.size() - done);
        if (n > 0) { done += size_t(n); continue; }
        if (n < 0 && errno == EINTR) continue;
        break;   // the child reads no more for now (EAGAIN) or has gone
    }
    im.to_child.erase(0, done);
    // A child that never reads its input does not make the parent hoard keys for ever.
    if (im.to_child.size() > 65536) im.to_child.clear();
}

// --- cells ---------------------------------------------------------------------------

static CellColour colour_of(const VTermColor& c, bool is_fg) {
    CellColour out;
    // The default flags first: a default colour also carries an index or RGB value.
    if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return out;
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        out.kind = CellColour::INDEXED;
        out.index = c.indexed.idx;
    } else {
        out.kind = CellColour::RGB;
        out.r = c.rgb.red;
        out.g = c.rgb.green;
        out.b = c.rgb.blue;
    }
    return out;
}

Cell PtyChild::cell(int row, int col) const {
    Cell out;
    VTermScreenCell vc;
    if (!vterm_screen_get_cell(impl_->screen, VTermPos{row, col}, &vc)) return out;
    if (vc.chars[0] == uint32_t(-1)) {
        out.width = 0;   // the right half of a double-width character
    } else {
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i]; ++i) out.chars[i] = vc.chars[i];
        out.width = vc.width >= 2 ? 2 : 1;
    }
    if (vc.attrs.bold) out.flags |= Cell::BOLD;
    if (vc.attrs.underline) out.flags |= Cell::UNDERLINE;
    if (vc.attrs.italic) out.flags |= Cell::ITALIC;
    if (vc.attrs.blink) out.flags |= Cell::BLINK;
    if (vc.attrs.reverse) out.flags |= Cell::REVERSE;
    if (vc.attrs.strike) out.flags |= Cell::STRIKE;
    out.fg = colour_of(vc.fg, true);
    out.bg = colour_of(vc.bg, false);
    return out;
}

bool PtyChild::take_damage(std::vector<uint8_t>* dirty) {
    Impl& im = *impl_;
    if (!im.any_dirty) return false;
    dirty->swap(im.dirty);
    im.dirty.assign(size_t(rows_) * size_t(cols_), 0);
    im.any_dirty = false;
    return true;
}

std::string PtyChild::row_text(int row) const {
    std::string out;
    for (int col = 0; col < cols_; ++col) {
        Cell c = cell(row, col);
        if (c.width == 0) continue;
        if (c.chars[0] == 0) { out += ' '; continue; }
        for (char32_t ch : c.chars) {
            if (!ch) break;
            char buf[4];
            out.append(buf, size_t(utf8_encode(ch, buf)));
        }
    }
    return out;
}

// --- keys ----------------------------------------------------------------------------

namespace {

// libvterm's keys for the PC's named keys; the BIOS codes that stand for them, with Shift,
// Ctrl or Alt, are the key table's (pc/keys.cpp).
VTermKey vterm_key_of(NamedKey k) {
    switch (k) {
    case NamedKey::UP: return VTERM_KEY_UP;
    case NamedKey::DOWN: return VTERM_KEY_DOWN;
    case NamedKey::RIGHT: return VTERM_KEY_RIGHT;
    case NamedKey::LEFT: return VTERM_KEY_LEFT;
    case NamedKey::HOME: return VTERM_KEY_HOME;
    case NamedKey::END: return VTERM_KEY_END;
    case NamedKey::PGUP: return VTERM_KEY_PAGEUP;
    case NamedKey::PGDN: return VTERM_KEY_PAGEDOWN;
    case NamedKey::INS: return VTERM_KEY_INS;
    case NamedKey::DEL: return VTERM_KEY_DEL;
    case NamedKey::KP_DOT: return VTERM_KEY_KP_PERIOD;
    case NamedKey::KP_MINUS: return VTERM_KEY_KP_MINUS;
    case NamedKey::KP_PLUS: return VTERM_KEY_KP_PLUS;
    case NamedKey::KP_STAR: return VTERM_KEY_KP_MULT;
    default: break;
    }
    if (k >= NamedKey::F1 && k <= NamedKey::F12) return VTermKey(VTERM_KEY_FUNCTION(int(k) - int(NamedKey::F1) + 1));
    if (k >= NamedKey::KP0 && k <= NamedKey::KP9) return VTermKey(VTERM_KEY_KP_0 + (int(k) - int(NamedKey::KP0)));
    return VTERM_KEY_NONE;
}

// The key without a character whose code (plain, or with Shift, Ctrl or Alt) has this scan
// code and no character: the cursor and editing keys and F1-F12, and the modifier the code
// implies.
bool special_key(uint8_t scan, VTermKey* key, VTermModifier* mod) {
    for (const NamedKeyRow& r : named_keys()) {
        if (r.key > NamedKey::F12) break;
        const struct { uint16_t code; VTermModifier mod; } columns[] = {
            {r.plain, VTERM_MOD_NONE}, {r.shift, VTERM_MOD_SHIFT}, {r.ctrl, VTERM_MOD_CTRL}, {r.alt, VTERM_MOD_ALT}};
        for (const auto& c : columns)
            if (c.code != 0 && (c.code & 0xFF) == 0 && (c.code >> 8) == scan) {
                *key = vterm_key_of(r.key);
                *mod = c.mod;
                return true;
            }
    }
    return false;
}

// The keypad key of a BIOS code that carries the key's character (Num Lock on); the keypad
// "/" has the main "/"'s code and counts as that, and the keypad's Enter comes apart.
VTermKey keypad_key(uint8_t scan, uint8_t ch) {
    const uint16_t code = uint16_t(scan << 8 | ch);
    if (ch == 0) return VTERM_KEY_NONE;
    for (const NamedKeyRow& r : named_keys())
        if (r.key >= NamedKey::KP0 && r.key <= NamedKey::KP_STAR && r.plain == code) return vterm_key_of(r.key);
    return VTERM_KEY_NONE;
}

// The character the key of a scan code types (unshifted or shifted), from the US table.
char char_of_scan(uint8_t scan, bool shifted) {
    for (int c = 0x20; c < 0x7F; ++c) {
        const KeyRow* row = key_row_for(char(c));
        if (row && row->scan == scan) return shifted ? row->shifted : row->normal;
    }
    // Alt-1 .. Alt-= have scan codes of their own.
    if (scan >= 0x78 && scan <= 0x83) return "1234567890-="[scan - 0x78];
    return 0;
}

VTermModifier vterm_mods(uint8_t held) {
    int m = 0;
    if (held & (HELD_LEFT_SHIFT | HELD_RIGHT_SHIFT)) m |= VTERM_MOD_SHIFT;
    if (held & HELD_ALT) m |= VTERM_MOD_ALT;
    if (held & HELD_CTRL) m |= VTERM_MOD_CTRL;
    return VTermModifier(m);
}

void append_utf8(std::string& out, char32_t cp) {
    char buf[4];
    out.append(buf, size_t(utf8_encode(cp, buf)));
}

// Kitty's CSI code ; mods[:event] u for a key with a Unicode text of its own (beyond the
// PC's table): the code point, its modifiers, and whether it is a release.
bool kitty_text_key(std::string_view s, char32_t* cp, int* mods, bool* release) {
    if (s.size() < 4 || s[0] != '\x1b' || s[1] != '[' || s.back() != 'u') return false;
    size_t i = 2;
    uint32_t code = 0;
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') code = code * 10 + uint32_t(s[i++] - '0');
    while (i < s.size() && s[i] != ';' && s[i] != 'u') ++i;   // alternate keys
    int m = 1, event = 1;
    if (i < s.size() && s[i] == ';') {
        ++i;
        m = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') m = m * 10 + (s[i++] - '0');
        if (i < s.size() && s[i] == ':') {
            ++i;
            event = 0;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') event = event * 10 + (s[i++] - '0');
        }
    }
    if (code < 0x80 || code >= 57344 || code > 0x10FFFF) return false;
    *cp = code;
    *mods = m > 0 ? m - 1 : 0;
    *release = event == 3;
    return true;
}

}  // namespace

std::string PtyChild::encode_key(const InputEvent& ev) {
    if (ev.kind != InputEvent::KEY) return {};
    const std::string& bytes = ev.bytes;
    // Text and control bytes (typed or pasted) go as they came.
    if (!bytes.empty() && bytes[0] != '\x1b') return bytes;

    uint16_t bios = ev.key;
    uint8_t held = 0;
    if (bytes.size() > 1) {
        KeyEvent k;
        decode_key(bytes, true, &k);
        if (k.kind == KeyEvent::KEY) {
            if (k.release) return {};
            // The front end's code stands: it knew the terminal's state (Num Lock) too.
            if (!bios) bios = k.bios;
            held = k.mods;
        } else {
            char32_t cp;
            int mods;
            bool release;
            if (!kitty_text_key(bytes, &cp, &mods, &release) || release) return {};
            std::string out = (mods & 2) ? "\x1b" : "";
            append_utf8(out, cp);
            return out;
        }
    }
    uint8_t scan = uint8_t(bios >> 8), ch = uint8_t(bios);
    VTermModifier mod = vterm_mods(held);
    std::string out;
    auto alt_prefix = [&] { if (mod & VTERM_MOD_ALT) out += '\x1b'; };

    // The keys of the typewriter block with a control character, in their plain forms.
    switch (scan) {
    case 0x01: alt_prefix(); out += '\x1b'; return out;                       // Esc
    case 0x0E:                                                                // Backspace
        if (ch == 0 && !(mod & VTERM_MOD_CTRL)) mod = VTermModifier(mod | VTERM_MOD_ALT);
        alt_prefix();
        out += (mod & VTERM_MOD_CTRL) || ch == 0x7F ? '\x08' : '\x7f';
        return out;
    case 0x0F:                                                                // Tab
        if (ch == 0 && !(mod & VTERM_MOD_ALT)) return "\x1b[Z";               // Shift-Tab
        if (mod & VTERM_MOD_SHIFT) return "\x1b[Z";
        alt_prefix();
        out += '\t';
        return out;
    case 0x1C:                                                                // Enter
        if (ch == 0) mod = VTermModifier(mod | VTERM_MOD_ALT);
        alt_prefix();
        out += ch == 0x0A || (mod & VTERM_MOD_CTRL) ? '\n' : '\r';
        return out;
    case 0x94: return "\t";                                                   // Ctrl-Tab
    case 0xA5: return "\x1b\t";                                               // Alt-Tab
    default: break;
    }

    VTermKey key;
    VTermModifier implied;
    bool grey = ch == 0xE0;   // the separate cursor block of an enhanced keyboard
    if (scan == 0xE0 && (ch == 0x0D || ch == 0x0A)) {
        std::string cap;
        impl_->capture = &cap;
        vterm_keyboard_key(impl_->vt, VTERM_KEY_KP_ENTER, VTERM_MOD_NONE);
        impl_->capture = nullptr;
        return cap;
    }
    if ((ch == 0 || grey) && special_key(scan, &key, &implied)) {
        std::string cap;
        impl_->capture = &cap;
        vterm_keyboard_key(impl_->vt, key, VTermModifier(mod | implied));
        impl_->capture = nullptr;
        return cap;
    }
    if (VTermKey kp = keypad_key(scan, ch); kp != VTERM_KEY_NONE && mod == VTERM_MOD_NONE) {
        // A keypad key with its character (Num Lock): a digit, or ESC O and a letter when the
        // child asked for the application keypad.
        std::string cap;
        impl_->capture = &cap;
        vterm_keyboard_key(impl_->vt, kp, VTERM_MOD_NONE);
        impl_->capture = nullptr;
        return cap;
    }
    if (ch == 0) {
        // Alt with a letter or digit: ESC and the character.
        char c = char_of_scan(scan, (mod & VTERM_MOD_SHIFT) != 0);
        if (scan == 0x03) return std::string(1, '\0');   // Ctrl-2 is NUL
        if (!c) return {};
        out += '\x1b';
        out += c;
        return out;
    }
    alt_prefix();
    if (ch < 0x80) out += char(ch);
    else append_utf8(out, cp437_to_unicode(ch));
    return out;
}

// --- host helpers --------------------------------------------------------------------

}  // namespace pc::host
