// One PC per process: video memory, the BIOS data area, the vector table, the keyboard
// buffer, the DOS file handles and the clock. Every service call pumps the machine: the timer
// interrupt is raised once for every tick that has passed, in order, and the front end's
// input events are raised on the keyboard interrupt. A test makes a machine in one line.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/bda.h"
#include "pc/front_end.h"
#include "pc/printer.h"
#include "pc/regs.h"

namespace pc {
namespace host {
struct WriteBehind;
}

class ChildRunner;
class ChildSession;

// Thrown by dos_terminate and caught at the program's boundary (main or the test harness).
struct ProgramExit {
    int code;
};

using Handler = void (*)(Regs&);

// An interrupt vector: the far address a program sees and the routine behind it.
struct Vector {
    uint32_t address = 0;
    Handler handler = nullptr;
};

enum class FileOp : uint8_t { WRITE, COMMIT, RENAME, CLOSE, LINK, CREATE, DELETE, OPEN, COUNT };

// Where a planned crash cuts a mutating file call: before it, in the middle (a write of more
// than one byte stops after half its bytes), or after it.
enum class CrashWhen : uint8_t { BEFORE, MIDDLE, AFTER };
// The exit code of a process whose planned MIDDLE crash met a call that has no middle.
constexpr int CRASH_NO_MIDDLE_EXIT = 86;

struct MachineConfig {
    // Where the DOS clock offset and the machine-wide user vectors are kept.
    std::string state_dir;
    // Host directory that C: names ("/" unless set).
    std::string drive_c = "/";
    // "NAME=value" entries; the program's whole environment.
    std::vector<std::string> environment;
    // The real terminal checks the host at most about once a millisecond while a program
    // polls busily; the headless front end pumps on every call, so scripts stay exact.
    bool rate_limit_polls = false;
    // The longest idle sleep, in microseconds: a little more than one timer tick (55 ms),
    // so an idle program wakes once a tick.
    int64_t max_idle_us = 60000;
    // Runs the child programs of EXEC and keep resident (pc/child_runner.h); not owned.
    // Without one a program cannot be started (EXEC fails, keep resident ends the program).
    ChildRunner* child_runner = nullptr;
    // Where print jobs go (pc/printer.h); not owned. None: they are kept in memory.
    PrinterBackend* printer_backend = nullptr;
};

class Machine;
Machine& machine();          // the machine of this process (or of the running test)
bool have_machine();

class Machine {
public:
    Machine(FrontEnd& front_end, MachineConfig config);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    FrontEnd& front_end() { return *fe_; }
    const MachineConfig& config() const { return cfg_; }

    // --- memory -------------------------------------------------------------------------
    uint8_t video[4000] = {};        // page 0 of the text buffer (B800h, or B000h in mode 7)
    uint8_t bda[256] = {};           // BIOS data area, segment 0040h

    uint16_t bda_word(uint16_t off) const { return uint16_t(bda[off] | (bda[off + 1] << 8)); }
    void set_bda_word(uint16_t off, uint16_t v) { bda[off] = uint8_t(v); bda[off + 1] = uint8_t(v >> 8); }
    uint32_t bda_dword(uint16_t off) const { return bda_word(off) | (uint32_t(bda_word(off + 2)) << 16); }
    void set_bda_dword(uint16_t off, uint32_t v) { set_bda_word(off, uint16_t(v)); set_bda_word(off + 2, uint16_t(v >> 16)); }

    // --- video state (int 10h) ---------------------------------------------------------
    uint8_t active_page = 0;
    // The program set a video mode: it takes the screen over and gives it back that way (the
    // screen kit, the help manager). One that never did writes on the DOS screen itself.
    bool mode_was_set = false;
    std::array<uint8_t, 8> cursor_row{}, cursor_col{};
    uint8_t cursor_start = 6, cursor_end = 7;

    // --- keyboard ----------------------------------------------------------------------
    static constexpr int KEY_BUFFER = 16;        // 15 keys fit, as in the BIOS
    uint16_t key_buffer[KEY_BUFFER] = {};
    int key_head = 0, key_tail = 0;
    InputEvent keyboard_latch;                   // what the keyboard interrupt reads ("port 60h")
    // When set, keys go to a child program instead of the buffer (the default 09h handler
    // asks it); it returns true when it took the key. key_forward_open tells whether it
    // takes keys at this moment: not while a pop-up over the child reads them from the buffer.
    std::function<bool(const InputEvent&)> key_forward;
    std::function<bool()> key_forward_open;

    // --- the end of a program asked for by the user's side ------------------------------
    // The program's own end when it is asked to end (dos_set_end_handler); it does not come
    // back. Called once, from a poll or a wait for input, after end_children has ended the
    // programs it runs (set by whoever runs one).
    void (*end_handler)() = nullptr;
    std::function<void()> end_children;
    bool ending = false;

    bool key_buffer_empty() const { return key_head == key_tail; }
    // Input is taken from the front end only while the buffer can hold a key (or a child
    // takes the keys): a paste longer than the buffer waits in the terminal, none is lost.
    bool key_room() const {
        if (key_forward && key_forward_open && key_forward_open()) return true;
        return (key_tail + 1) % KEY_BUFFER != key_head;
    }
    bool push_key(uint16_t code);
    uint16_t peek_key() const { return key_buffer[key_head]; }
    uint16_t pop_key();

    // --- vectors -----------------------------------------------------------------------
    Vector vectors[256];
    bool interrupts_enabled = true;

    // --- timer and clock ---------------------------------------------------------------
    int64_t clock_offset_us = 0;      // DOS clock minus host local time
    int64_t last_abs_tick = -1;       // last tick delivered, counted from day 0
    int timer_depth = 0;              // 08h is not raised again while its handler runs

    // The piece of file I/O that the BIOS disk service (vector 13h) is doing right now.
    void (*disk_op)(void*) = nullptr;
    void* disk_ctx = nullptr;

    // --- DOS ---------------------------------------------------------------------------
    static constexpr int MAX_HANDLES = 20;
    int handles[MAX_HANDLES];         // host descriptors, -1 when free
    // A handle that writes behind (dos_write_behind): the host's writing thread, started at
    // its first piece and ended when it is closed; the piece handed over and not yet waited
    // for; the error a finished piece met, which the next write, wait or close of the handle
    // returns.
    struct WritingBehind {
        host::WriteBehind* writer = nullptr;
        int handle = -1;
        bool outstanding = false;
        int64_t at = 0;               // where the piece begins in the file
        int error = 0;                // a DOS error
    } behind;
    uint8_t indos = 0;
    uint16_t psp = 0x1000;
    uint32_t dta = far_ptr(0x1000, 0x0080);
    uint8_t dos_major = 6, dos_minor = 22;
    char switch_char = '-';
    char current_drive = 'C';
    std::vector<std::string> env;     // "NAME=value"
    // The program's routine for the end of the resident session's command interpreter: true
    // gives the user a new one; none, or false, ends the program (dos_set_shell_end_routine).
    bool (*shell_ended)() = nullptr;

    // --- child programs with their screen in front (pc/child_session.h) -----------------
    // The outermost keyboard routine of the child sessions: the vector it took over, how
    // deep the parent's hooks run inside it, and the sessions it serves (innermost last).
    Vector child_keyboard_previous{};
    int child_hook_depth = 0;
    std::vector<ChildSession*> child_sessions;

    // --- printer (pc/printer.h) ---------------------------------------------------------
    PrinterState printer;

    // --- speaker -----------------------------------------------------------------------
    struct Tone {
        int64_t at_us;      // machine time of the change
        bool on;
        uint32_t hz;        // frequency while on
    };
    std::vector<Tone> speaker_log;
    uint8_t port61 = 0;
    uint16_t pit2_divisor = 0;
    bool pit2_low_next = true;
    bool tone_on = false;
    int64_t last_bell_us = -1000000000;

    // --- failure injection for tests -----------------------------------------------------
    // The nth call (1-based) of the operation fails; for WRITE it may instead write
    // short_bytes and then fail, as a full disk does.
    void inject_fault(FileOp op, int nth, int short_bytes = -1);
    bool fault_now(FileOp op, int* short_bytes = nullptr);
    // Crash points: the process is killed at its nth mutating file call (1-based, counted
    // over every create, write, truncation, commit, rename, delete and link of the DOS file
    // services), as a power cut or SIGKILL would end it. 0 plans nothing.
    void plan_crash(int nth, CrashWhen when);
    // Counts one mutating call; true when the planned crash is due at it (*when says where).
    bool crash_due(CrashWhen* when);
    int mutating_calls() const { return crash_calls_; }

    // --- pumping ---------------------------------------------------------------------
    enum class Pump : uint8_t { SERVICE, POLL, WAIT };
    // SERVICE: deliver what is due. POLL: the program tests for a key; when nothing
    // changed since the last poll the machine sleeps until the next tick or input.
    // WAIT: the program waits for input; always sleeps when nothing came.
    bool pump(Pump kind);           // true when an input event arrived
    void note_work() { work_ = true; }
    int64_t now_us();               // machine time = host local time (no DOS offset)
    int64_t dos_now_us() { return now_us() + clock_offset_us; }
    // The DOS clock on the steady base: UTC moved by the offset the DOS clock was set by.
    int64_t dos_steady_us() { return fe_->utc_us() + clock_offset_us; }
    void resync_ticks();            // after the DOS clock was set: no ticks for the jump
    void flush_frame();             // present the screen now if it changed
    // Before work that may wait on the host (every file operation, every call of the printer
    // backend): the screen as the program drew it is shown, and stays readable meanwhile.
    void before_host_work();
    // The program's entry has ended: its last screen is shown, and it stays on the user's
    // own screen after the program when the program wrote on the DOS screen itself.
    void program_ended();
    void deliver_input(const InputEvent& ev);
    uint8_t display_mode() const { return bda[BDA_VIDEO_MODE]; }

private:
    void deliver_ticks(int64_t dos_us);
    void load_clock_offset();

    FrontEnd* fe_;
    MachineConfig cfg_;
    Machine* previous_ = nullptr;
    bool work_ = true;
    bool idle_ = false;
    uint32_t poll_count_ = 0, service_count_ = 0;
    int64_t last_full_us_ = 0, last_service_us_ = 0;
    int64_t last_present_us_ = -1000000000;
    int64_t last_offset_check_us_ = 0;
    uint8_t prev_video_[4000] = {};
    uint8_t presented_[4000] = {};
    Frame presented_frame_{};
    bool presented_once_ = false;
    std::array<int, size_t(FileOp::COUNT)> fault_nth_{};
    std::array<int, size_t(FileOp::COUNT)> fault_calls_{};
    int fault_short_ = -1;
    int crash_nth_ = 0;
    int crash_calls_ = 0;
    CrashWhen crash_when_ = CrashWhen::BEFORE;
};

// Runs a program's entry function on this machine and returns its exit code.
int run_program(int (*entry)(int, char**), const std::vector<std::string>& args);

}  // namespace pc
