// Resident operation: going resident, the hooks that watch for the hotkey, and the pop-up.
//
// The pop-up is the program's own flow running inside the keyboard or idle hook. It is left
// through go_resident, which finds the program already installed and jumps back to the
// resume point of popup_entry (an exception, popup_leave, abandons every call in between).
#include <cstdio>
#include <cstring>

#include "clock/clock.h"
#include "pc/dos_exec.h"
#include "pc/bda.h"
#include "pc/bios_video.h"
#include "pc/dos_process.h"
#include "pc/vectors.h"
#include "screen/screen.h"

namespace clock_panel {
using namespace screen;

namespace {

struct popup_leave {};

constexpr uint32_t KEYBOARD_HOOK_ADDRESS = pc::far_ptr(0x1010, 0x0120);
constexpr uint32_t IDLE_HOOK_ADDRESS = pc::far_ptr(0x1010, 0x0140);
constexpr uint32_t DISK_HOOK_ADDRESS = pc::far_ptr(0x1010, 0x0160);

// The hooks read the shift-state word straight from the BIOS data area: a service call
// inside an interrupt routine would take the next input events in the middle of it.
bool hotkey_in(uint16_t flags) {
    uint16_t mask = clk.hooks_hotkey;
    return (flags & mask) == mask;
}

bool hotkey_held_now() {
    const uint8_t* p = pc::memory(pc::SEG_BDA, pc::BDA_SHIFT_STATE);
    return p && hotkey_in(uint16_t(p[0] | (p[1] << 8)));
}

// A new pop-up, or the end of one that go_resident is leaving.
void popup_entry() {
    for (;;) {
        try {
            clk.popped_up = 1;
            if (clk.run_state == LEAVING) {
                end_screen();
                clk.run_state = RESIDENT;
                return;
            }
            if (clk.run_state != RESIDENT)
                return;
            // A program that took over a serial port's interrupt since we were loaded.
            if (clk.header.com_reentry == 0 &&
                (pc::get_vector(pc::VEC_COM2).address != clk.recorded_com2 ||
                 pc::get_vector(pc::VEC_COM1).address != clk.recorded_com1)) {
                beep(1);
                return;
            }
            if (*clk.indos == 0 && looks_graphic()) {
                beep(1);
                return;
            }
            if (clk.alarm_ringing) {
                // This press only silences the alarm (the timer routine sees it).
                while (hotkey_in(get_shift_flags())) {
                }
                return;
            }
            disarm_alarm();
            main_menu();
        } catch (const popup_leave&) {
            // go_resident left the pop-up: back to the resume point.
        }
    }
}

// Puts the interrupted program's disk transfer area and process back, whatever way the
// pop-up ends.
struct interrupted_program {
    uint32_t dta;
    uint16_t psp;
    bool psp_switched;
    ~interrupted_program() {
        if (psp_switched)
            pc::dos_set_psp(psp);
        pc::dos_set_dta(dta);
    }
};

void enter_popup() {
    // The pop-up runs on the program's own flow; there is no separate stack to switch to.
    interrupted_program saved{pc::dos_get_dta(), 0, false};
    pc::dos_set_dta(clk.program_dta);
    if (*clk.indos == 0) {
        saved.psp = pc::dos_get_psp();
        saved.psp_switched = true;
        pc::dos_set_psp(clk.program_psp);
    }
    popup_entry();
}

// Takes the hook for the test and the pop-up; false when one is already under way.
bool take_hook() {
    pc::disable_interrupts();
    if (clk.hook_busy) {
        pc::enable_interrupts();
        return false;
    }
    clk.hook_busy = 1;
    pc::enable_interrupts();
    return true;
}

struct hook_release {
    ~hook_release() { clk.hook_busy = 0; }
};

void keyboard_hook(pc::Regs& r) {
    pc::chain(clk.old_keyboard, r);
    if (!take_hook())
        return;
    hook_release release;
    if (hotkey_held_now() && !clk.disk_busy && *clk.indos == 0)
        enter_popup();
}

void idle_hook(pc::Regs& r) {
    pc::chain(clk.old_idle, r);
    if (!take_hook())
        return;
    hook_release release;
    if (hotkey_held_now() && !clk.disk_busy)
        enter_popup();
}

void disk_hook(pc::Regs& r) {
    clk.disk_busy = 1;
    pc::chain(clk.old_disk, r);
    clk.disk_busy = 0;
}

// The user left the resident session's shell: the program ends as by Quit, with the work
// file written. With the alarm set the Quit question comes first; N gives the user a new
// shell, the program resident and the alarm still set.
bool shell_ended() {
    draw_main_screen(true);
    disarm_alarm();
    if (alarm_set() && !ask_alarm_quit()) {
        end_screen();
        arm_alarm();
        return true;
    }
    clk.run_state = FOREGROUND;
    terminate(0);
}

const char* install_failure_text(install_failure reason) {
    switch (reason) {
    case INSTALL_DOS_TOO_OLD: return "requires DOS 2.0 or later";
    case INSTALL_NO_FREE_VECTOR: return "no free user interrupts";
    default: return "unspecified error...please report";
    }
}

}  // namespace

install_failure install_resident(uint16_t hotkey_mask, uint32_t signature) {
    clk.hooks_hotkey = hotkey_mask;
    if (pc::dos_version_major() < 2)
        return INSTALL_DOS_TOO_OLD;
    for (int n = pc::VEC_USER_FIRST; n <= pc::VEC_USER_LAST; ++n)
        if (pc::get_vector(uint8_t(n)).address == signature)
            return INSTALL_ALREADY_RESIDENT;
    int free_vector = -1;
    for (int n = pc::VEC_USER_FIRST; n <= pc::VEC_USER_LAST && free_vector < 0; ++n)
        if (pc::get_vector(uint8_t(n)).address == 0)
            free_vector = n;
    if (free_vector < 0)
        return INSTALL_NO_FREE_VECTOR;
    pc::set_vector(uint8_t(free_vector), pc::Vector{signature, nullptr});
    clk.signature_vector = free_vector;

    clk.program_dta = pc::dos_get_dta();
    clk.program_psp = pc::dos_get_psp();
    clk.indos = pc::dos_indos_ptr();
    clk.old_idle = pc::get_vector(pc::VEC_DOS_IDLE);
    clk.old_disk = pc::get_vector(pc::VEC_DISK);
    clk.old_keyboard = pc::get_vector(pc::VEC_KEYBOARD);
    pc::set_vector(pc::VEC_DOS_IDLE, pc::Vector{IDLE_HOOK_ADDRESS, idle_hook});
    pc::set_vector(pc::VEC_DISK, pc::Vector{DISK_HOOK_ADDRESS, disk_hook});
    pc::set_vector(pc::VEC_KEYBOARD, pc::Vector{KEYBOARD_HOOK_ADDRESS, keyboard_hook});
    clk.hooks_installed = true;
    pc::dos_set_shell_end_routine(shell_ended);
    // The shell's first line says how to reach the panel and how to end it.
    char hotkey[40], notice[96];
    hotkey_text(hotkey, hotkey_mask);
    std::snprintf(notice, sizeof notice, "%s pops up the clock panel; exit ends the resident panel.", hotkey);
    pc::dos_keep_resident(0, notice);
}

void remove_resident() {
    if (!clk.hooks_installed)
        return;
    clk.hooks_installed = false;
    pc::set_vector(pc::VEC_KEYBOARD, clk.old_keyboard);
    pc::set_vector(pc::VEC_DISK, clk.old_disk);
    pc::set_vector(pc::VEC_DOS_IDLE, clk.old_idle);
    if (clk.signature_vector >= 0)
        pc::set_vector(uint8_t(clk.signature_vector), pc::Vector{});
    clk.signature_vector = -1;
}

void go_resident() {
    arm_alarm();
    end_screen();
    clk.run_state = RESIDENT;
    install_failure reason = install_resident(clk.header.hotkey_mask, RESIDENCY_SIGNATURE);
    if (reason == INSTALL_ALREADY_RESIDENT && clk.popped_up) {
        clk.run_state = LEAVING;
        throw popup_leave{};
    }
    disarm_alarm();
    set_own_video_mode();
    hide_cursor();
    draw_main_screen(false);
    uint8_t saved[160];
    save_dialogue(saved, true);
    beep(1);
    char message[80] = "Can't install as TSR--";
    std::strcat(message, install_failure_text(reason));
    put_text(message, ATTR_BLINK, 23, 2);
    put_text(" Press ENTER ", ATTR_REVERSE, 23, 65);
    wait_enter(true);
    restore_dialogue(saved);
    clk.run_state = FOREGROUND;
}

}  // namespace clock_panel
