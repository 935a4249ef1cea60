// The clock program CHRONTBP: nine stop-watch clocks, an alarm and the hotkey pop-up.
//
// Every value the program keeps lives in the one clock_state below, reset at each entry of
// chrontbp_main. The records that go into the work file have fixed layouts.
#pragma once
#include <cstddef>
#include <cstdint>

#include "logdb/logdb.h"
#include "pc/machine.h"

namespace clock_panel {

// --- records of the work file ------------------------------------------------------------

#pragma pack(push, 1)
struct clock_record {
    uint16_t running;        // 1 while running; 0 paused or off
    int32_t start_time;      // calendar time of the last start; 0 after a reset
    int32_t accumulated;     // seconds counted before the last start
    char time_text[9];       // "OFF     " or HH:MM:SS  } the clock's
    char note[54];           // 53 characters + zero    } 70-byte log entry
    char code[7];            // 6 characters + zero     }
};
struct alarm_record {
    char alarm_time[9];      // "OFF     " or HH:MM:SS
    char alarm_note[54];
};
struct work_header {
    uint16_t format_word;    // carried over; 101 when no work file was read
    uint16_t hotkey_mask;    // 1 right Shift, 2 left Shift, 4 Ctrl, 8 Alt
    uint16_t com_reentry;    // 0 Restricted, 1 Unrestricted
    uint8_t spare[10];       // the program's marks (work_marks)
};
// What the program keeps in the work header's spare bytes, which nothing else interprets:
// how its calendar times count, and a filing under way. A file whose spare bytes do not
// begin with WORK_MARK_TAG carries none of them (an older file).
struct work_marks {
    uint8_t tag;             // WORK_MARK_TAG
    uint8_t flags;           // MARK_STEADY_TIMES, MARK_FILING
    uint8_t filing_range;    // the clock filed, 0-8, or FILING_ALL
    uint8_t filing_count;    // the records the filing appends
    int32_t filing_after;    // the records the database counted before them
    uint16_t filing_date;    // their date text MM/DD/YY as (YY * 16 + MM) * 32 + DD
};
struct work_file_image {
    work_header header;
    alarm_record alarm;
    clock_record clocks[9];
};
#pragma pack(pop)

static_assert(sizeof(clock_record) == 80);
static_assert(offsetof(clock_record, start_time) == 2);
static_assert(offsetof(clock_record, accumulated) == 6);
static_assert(offsetof(clock_record, time_text) == 10);
static_assert(offsetof(clock_record, note) == 19);
static_assert(offsetof(clock_record, code) == 73);
static_assert(sizeof(logdb::log_entry) == sizeof(clock_record) - offsetof(clock_record, time_text));
static_assert(sizeof(alarm_record) == 63);
static_assert(sizeof(work_header) == 16);
static_assert(sizeof(work_marks) == sizeof(work_header::spare));
static_assert(offsetof(work_header, hotkey_mask) == 2 && offsetof(work_header, com_reentry) == 4);
static_assert(sizeof(work_file_image) == 799);
static_assert(offsetof(work_file_image, alarm) == 16 && offsetof(work_file_image, clocks) == 79);

// --- constants ---------------------------------------------------------------------------

enum : int { FOREGROUND = 0, LEAVING = 1, RESIDENT = 2 };
enum : int { EDIT_COMMAND = 0, EDIT_NOTE = 1, EDIT_CODE = 2 };
enum : int { TIME_ENTRY = 0, DATE_ENTRY = 1 };

constexpr int CLOCK_COUNT = 9;
constexpr uint16_t WORK_FORMAT = 101;
constexpr uint16_t DEFAULT_HOTKEY = 6;              // Ctrl and left Shift
constexpr uint8_t WORK_MARK_TAG = 0xC7;
constexpr uint8_t MARK_STEADY_TIMES = 0x01;         // calendar times count from UTC
constexpr uint8_t MARK_FILING = 0x02;               // a filing was under way
constexpr uint8_t FILING_ALL = 9;
constexpr int32_t ALARM_DISARMED = 0x7FFFFFFF;
constexpr uint32_t RESIDENCY_SIGNATURE = pc::far_ptr(0x4354, 0x4250);   // "CT" "BP"
constexpr const char OFF_TEXT[] = "OFF     ";
constexpr const char NONE_CODE[] = "NONE  ";
constexpr const char VERSION_TEXT[] = "Version 1.10";

// --- the program's state -----------------------------------------------------------------

struct clock_state {
    // start-up and exit
    char install_dir[65];
    char work_path[80];
    char log_path[80];
    char manager_command[80];
    uint32_t recorded_com2;          // vectors 0Bh and 0Ch as found at start-up
    uint32_t recorded_com1;
    pc::Vector recorded_timer;       // vector 08h as found at start-up
    bool timer_hooked;
    int run_state;
    bool work_file_read;             // load_work_file finished: an end may save it
    bool ending_on_request;          // asked to end: no message waits for a key

    // the work file's contents
    work_header header;
    work_marks filing;               // a filing under way: written with MARK_FILING
    alarm_record alarm;
    clock_record clocks[CLOCK_COUNT];

    // clocks and the top line
    char last_note[54];
    char last_code[7];
    int32_t elapsed_start;
    int32_t elapsed_carry;
    int32_t elapsed_shown;
    char now_time_text[9];
    char now_date_text[9];
    int shown_hour, shown_minute, shown_second;    // -1: nothing shown yet
    int shown_day, shown_month, shown_year;        // day 255: rewrite on the next refresh
    int unavailable_shown;

    // menus
    int menu_row;
    int submenu_choice;
    uint8_t main_template[4000];

    // the alarm
    volatile int32_t alarm_ticks;
    volatile int alarm_ringing;
    uint16_t ring_counter;
    int banner_saved;
    uint8_t banner_row[160];
    char banner[81];
    int alarm_showing;

    // resident operation
    int popped_up;
    volatile uint16_t hooks_hotkey;  // the hooks' copy of hotkey_mask
    volatile int hook_busy;
    volatile int disk_busy;
    uint8_t* indos;
    uint32_t program_dta;
    uint16_t program_psp;
    pc::Vector old_idle, old_disk, old_keyboard;
    bool hooks_installed;
    int signature_vector;            // the user vector holding the signature, or -1
};
extern clock_state clk;

// --- startup.cpp -------------------------------------------------------------------------
int chrontbp_main(int argc, char** argv);
[[noreturn]] void terminate(int code);
bool find_resident_copy();
void do_option_letters(const char* argument);

// --- calendar.cpp --------------------------------------------------------------------------
int32_t calendar_now();
int32_t local_calendar_now();
// What to add to the start times of a work file with this header so that they count on the
// steady base: 0 for a file that says they do, else the local time's distance from it now.
int32_t start_time_shift(const work_header& header);
void format_hms(int32_t seconds, char out[9]);

// --- clocks.cpp ----------------------------------------------------------------------------
inline bool clock_off(const clock_record& c) { return c.time_text[0] == 'O'; }
void start_clock(int i);
void pause_clock(int i);
void reset_clock(int i);
void pause_all();
void start_all();
void remember_note_and_code(const clock_record& c);
void again_clock(int i);
void unique_clock(int i);
void before_time_change();
void after_time_change();
void refresh_screen();

// --- main_screen.cpp -----------------------------------------------------------------------
void build_main_template(uint8_t* img);
void draw_main_screen(bool save_dos_screen);
void show_options();
// The hotkey as the option box shows it ("Ctrl+LShift"); out holds at least 24 characters.
void hotkey_text(char* out, uint16_t mask);
void move_highlight();
void show_unavailable_marks();
void set_own_video_mode();

// --- commands.cpp --------------------------------------------------------------------------
[[noreturn]] void main_menu();
void clock_submenu();
void all_clocks_submenu();
void utilities_submenu();

// --- dialogue.cpp --------------------------------------------------------------------------
uint16_t wait_key();
void wait_enter(bool refresh);
void beep(int n);
void speaker_tone(uint32_t hz);
void speaker_off();
void save_dialogue(uint8_t* buffer, bool clear);
void restore_dialogue(const uint8_t* buffer);
void clear_dialogue();
// A file path on a dialogue row, cut at last_column so it never runs into the next row or
// over " Press ENTER ".
void put_path(const char* path, uint8_t attr, int row, int column, int last_column);
bool confirm_reset();
void edit_line(char* destination, int kind);

// --- work_image.cpp ------------------------------------------------------------------------
// The seconds a clock shows at calendar time now, within 0 and INT32_MAX whatever its fields.
int32_t elapsed_seconds(const clock_record& c, int32_t now);
// Makes a work file's image as read safe to use: every text field ends with its zero byte, a
// running flag other than 1 is a paused clock, a negative count of seconds is none.
void check_work_image(work_file_image* image);

// --- work_file.cpp -------------------------------------------------------------------------
void set_defaults();
void load_work_file();
bool save_work_file();
// The save without its dialogue: true when the work file was replaced.
bool write_work_file();

// --- log_timings.cpp -----------------------------------------------------------------------
void log_clocks(int index);
// At start-up, for a work file saved while a filing was under way: when the database holds
// the filing's records the clocks are reset as the filing would have left them.
void settle_filing(const work_marks& marks);
void report_write_error(const char* path);

// --- alarm.cpp -----------------------------------------------------------------------------
void reset_alarm();
bool alarm_set();
void arm_alarm();
void disarm_alarm();
void timer_handler(pc::Regs& r);
void alarm_function();
void foreground_alarm();
bool ask_alarm_quit();
bool looks_graphic();

// --- utilities.cpp -------------------------------------------------------------------------
int edit_time_text(char* text, int kind);
void set_system_time();
void ask_com_reentry();
void define_hotkey();

// --- resident.cpp --------------------------------------------------------------------------
void go_resident();
// Why the program could not stay resident (it returns only then).
enum [[nodiscard]] install_failure : int {
    INSTALL_DOS_TOO_OLD = 2,         // DOS before 2.0
    INSTALL_ALREADY_RESIDENT = 3,    // a user vector holds the signature already
    INSTALL_NO_FREE_VECTOR = 4,      // no user vector is free for the signature
};
install_failure install_resident(uint16_t hotkey_mask, uint32_t signature);
void remove_resident();

// --- gateway.cpp ---------------------------------------------------------------------------
void run_commands(const char* command);

}  // namespace clock_panel
