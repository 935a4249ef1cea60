// Start-up of the clock program, its command-line letters, and terminate, the one way out.
#include <cctype>
#include <cstring>

#include "clock/clock.h"
#include "pc/dos_process.h"
#include "pc/vectors.h"
#include "screen/screen.h"

namespace clock_panel {
using namespace logdb;
using namespace screen;

clock_state clk;

namespace {

// The far address at which the program's timer routine sits.
constexpr uint32_t TIMER_HANDLER_ADDRESS = pc::far_ptr(0x1010, 0x0104);

const char* const FATAL_MESSAGES[] = {
    nullptr,
    nullptr,
    "Insufficient memory",
    "Environment variable too long",
    "Product improperly installed--see manual",
    "File I/O error",
    "Program already in memory--Press ENTER, then use hotkey",
};

void restore_timer_vector() {
    if (clk.timer_hooked) {
        pc::set_vector(pc::VEC_TIMER, clk.recorded_timer);
        clk.timer_hooked = false;
    }
}

// Whatever way the program ends (terminate puts the timer vector back itself; the end of
// the resident session, or a test script that ends meanwhile, come here), the vectors it
// changed go back to what they were.
struct vector_guard {
    ~vector_guard() {
        remove_resident();
        restore_timer_vector();
    }
};

// Asked to end by the user's side (the terminal closed, a logout, a shutdown), in the
// foreground, in a pop-up or idle in the resident session (whose shell has been ended): the
// work file is saved as Quit saves it, unless the program is on its way out after a failure
// or never read its work file, and the program ends. Nothing waits for a key any more.
void end_on_request() {
    clk.ending_on_request = true;
    if (clk.work_file_read)
        save_work_file();
    remove_resident();
    restore_timer_vector();
    end_screen();
    pc::dos_terminate(clk.work_file_read ? 0 : 1);
}

struct end_handler_guard {
    end_handler_guard() { pc::dos_set_end_handler(end_on_request); }
    ~end_handler_guard() { pc::dos_set_end_handler(nullptr); }
};

void join_path(char* out, size_t size, const char* dir, const char* name) {
    size_t n = std::strlen(dir);
    size_t m = std::strlen(name);
    if (n + m + 1 > size)
        n = m = 0;
    std::memcpy(out, dir, n);
    std::memcpy(out + n, name, m);
    out[n + m] = 0;
}

}  // namespace

bool find_resident_copy() {
    for (int n = pc::VEC_USER_FIRST; n <= pc::VEC_USER_LAST; ++n)
        if (pc::get_vector(uint8_t(n)).address == RESIDENCY_SIGNATURE)
            return true;
    return false;
}

void do_option_letters(const char* argument) {
    bool seen[26] = {};
    for (const char* p = argument; *p; ++p) {
        int c = std::toupper(static_cast<unsigned char>(*p));
        if (c >= 'A' && c <= 'Z')
            seen[c - 'A'] = true;
    }
    // Nothing has been shown yet: one refresh before pausing or filing gives the clocks that
    // run their time up to now (a pause keeps the time last shown) and the records a date.
    if (seen['F' - 'A'] || seen['P' - 'A'])
        refresh_screen();
    if (seen['P' - 'A'])
        pause_all();
    if (seen['F' - 'A'])
        log_clocks(-1);
    if (seen['D' - 'A'])
        set_system_time();
    if (seen['Q' - 'A'])
        terminate(0);
    if (seen['T' - 'A'])
        go_resident();
}

[[noreturn]] void terminate(int code) {
    // A failure on its way out leaves the work file as it is, also when asked to end now.
    if (code != 0 && clk.run_state == FOREGROUND)
        clk.work_file_read = false;
    clear_dialogue();
    if (code >= 2 && code <= 6) {
        put_text(FATAL_MESSAGES[code], ATTR_BLINK, 23, 2);
        put_text(" Press ENTER ", ATTR_REVERSE, 23, 65);
        beep(1);
        wait_enter(code == 6);
        code = 1;
    }
    if (code == 0)
        save_work_file();
    if (clk.run_state != FOREGROUND)
        go_resident();   // leaves the pop-up; does not come back
    restore_timer_vector();
    end_screen();
    pc::dos_terminate(code);
}

int chrontbp_main(int argc, char** argv) {
    clk = clock_state{};
    clk.run_state = FOREGROUND;
    clk.alarm_ticks = ALARM_DISARMED;
    clk.menu_row = 4;
    clk.signature_vector = -1;
    clk.shown_hour = clk.shown_minute = clk.shown_second = -1;
    clk.shown_day = 255;
    set_defaults();
    build_main_template(clk.main_template);

    // The vectors as found (restored at the end), then the timer routine of the alarm.
    clk.recorded_com2 = pc::get_vector(pc::VEC_COM2).address;
    clk.recorded_com1 = pc::get_vector(pc::VEC_COM1).address;
    clk.recorded_timer = pc::get_vector(pc::VEC_TIMER);
    vector_guard guard;
    end_handler_guard end_guard;
    pc::set_vector(pc::VEC_TIMER, pc::Vector{TIMER_HANDLER_ADDRESS, timer_handler});
    clk.timer_hooked = true;

    // The main screen is up before anything can be reported on its dialogue line.
    draw_main_screen(true);

    // The installation directory (HVDIR) and the command interpreter must be named.
    const char* hvdir = pc::dos_getenv("HVDIR");
    const char* comspec = pc::dos_getenv("COMSPEC");
    if (!hvdir || !*hvdir || !comspec || !*comspec)
        terminate(4);
    if (std::strlen(hvdir) > 64)
        terminate(3);
    std::strcpy(clk.install_dir, hvdir);
    join_path(clk.work_path, sizeof clk.work_path, clk.install_dir, "\\CHRONTBP.W01");
    join_path(clk.log_path, sizeof clk.log_path, clk.install_dir, LOG_FILE_NAME);
    join_path(clk.manager_command, sizeof clk.manager_command, clk.install_dir, "\\CTLOGP");

    // The clocks, alarm and options of the work file; the Elapsed Time starts now.
    load_work_file();
    show_options();
    clk.elapsed_start = calendar_now();

    // With a copy already resident this one ends, saying so, its hotkey shown blinking.
    if (find_resident_copy()) {
        paint_attr(ATTR_BLINK, 19, 57, 19, 78);
        terminate(6);
    }
    // Option letters after "/": P pauses, F files, D sets the time, Q quits, T goes resident.
    if (argc > 1 && argv[1] && argv[1][0] == '/')
        do_option_letters(argv[1] + 1);
    // The main menu, which never returns: the program ends through terminate.
    main_menu();
}

}  // namespace clock_panel
