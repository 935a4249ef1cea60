// CTLOGP, the log manager: the program's state and the operations its files share.
//
// Everything the program knows lives in the one struct `lm`, which ctlogp_main resets at
// every start (tests run the program many times in one process). Screen coordinates are
// row first, counted from 0; key codes are the BIOS's 16-bit codes.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "logdb/logdb.h"
#include "screen/screen.h"

namespace logman {

// --- constants ------------------------------------------------------------------------------

constexpr int FORWARD = 1;
constexpr int REVERSE = -1;

constexpr int FIRST_MENU_ROW = 7;
constexpr int LAST_MENU_ROW = 19;

constexpr int DIALOGUE_BYTES = 320;          // rows 22 and 23
constexpr int HVDIR_LIMIT = 64;

constexpr const char VERSION_TEXT[] = "Version 1.10";
constexpr const char NOT_A_DATABASE[] = "CHRONTBP.L01 is not a CHRONOTAB data base: the file is left unchanged";

// A pass over the whole selection (totals, inactivate all, mass tag) shows every
// BULK_SHOW_EVERY-th record in the record panel, and the first, and tests the keyboard for
// ESC as often, right after the panel changed (a look at the keyboard that follows no change
// on the screen and no file access would pass for a program waiting idle, and the machine
// would let it sleep); a search shows the number of every PASSED_SHOW_EVERY-th record it
// passes over. That is thousands of times a second, more than the display can show, and
// keeps a pass over 2,000,000 records bound by reading the file.
constexpr int32_t BULK_SHOW_EVERY = 1024;
constexpr int32_t BULK_KEY_EVERY = BULK_SHOW_EVERY;
constexpr int32_t PASSED_SHOW_EVERY = 1024;

// Text entry kinds (text_entry) and date and time entry kinds (date_time_entry).
enum : int {
    ENTRY_MATCH = 0,
    ENTRY_RECORD_NUMBER,
    ENTRY_NOTE,
    ENTRY_CODE,
    ENTRY_TEXT_LINE,
    ENTRY_FILE_NAME,
};
enum : int {
    ENTRY_TIME = 0,
    ENTRY_START_DATE,
    ENTRY_END_DATE,
    ENTRY_NEW_DATE,
};

// The selection criteria as record_selected tests them, worked out whenever they change.
struct selection {
    bool all;                      // all four criteria ALL: every record is selected
    bool date_all;
    int32_t start_key, end_key;    // date_order_key of the date range
    uint64_t start_pass_key, end_pass_key;   // their date_pass_key (the log manager's passes)
    bool code_all;
    int tag;                       // 0 ALL, 1 TAGGED, 2 UNTAGGED
    int active;                    // 0 ALL, 1 ACTIVE, 2 INACTIVE
};

// Whether a record meets the criteria: inactive as its mark is (the date's order ignores the
// mark on DATE), code the code criterion (6 characters), tagged whether the record is tagged (asked
// only when the tag criterion counts; -1 when tags are not available: the criterion then
// selects every record). The log manager's stepping and the command line share it.
// The criteria other than the date range.
inline bool selection_matches_but_date(const selection& s, const char* code, const logdb::log_record& record,
                                       bool inactive, int tagged) {
    if (!s.code_all && std::memcmp(record.CODE, code, 6) != 0)
        return false;
    if (s.tag != 0 && tagged >= 0 && (tagged != 0) != (s.tag == 1))
        return false;
    if (s.active == 1 && inactive)
        return false;
    if (s.active == 2 && !inactive)
        return false;
    return true;
}
inline bool selection_matches(const selection& s, const char* code, const logdb::log_record& record, bool inactive,
                              int tagged) {
    if (s.all)
        return true;
    if (!s.date_all) {
        int32_t key = logdb::date_order_key(record.DATE);
        if (key < s.start_key || key > s.end_key)
            return false;
    }
    return selection_matches_but_date(s, code, record, inactive, tagged);
}

// A reverse-video function-key label: the key name on row 22, its meaning below it.
struct key_label {
    const char* name;
    const char* meaning;
    int column;
};

// --- the program's state --------------------------------------------------------------------

struct logman_state {
    char hvdir[HVDIR_LIMIT + 1];
    char db_path[HVDIR_LIMIT + 16];
    logdb::log_db db;                     // the open database with its header copy and read-ahead
    logdb::log_record record;             // the record buffer
    int32_t current;               // current record number (0 or total_count + 1: none)
    int direction;                 // FORWARD or REVERSE
    bool quiet;                    // running out is not reported
    bool inactive;                 // inactive state of the record in the buffer

    // selection criteria and print options, as shown from column 15 of their rows
    char date_start[9];            // "ALL", a date text, or empty (a date not yet given)
    char date_end[9];
    char code[7];
    char tag_status[9];
    char active_status[9];
    char report_format[11];
    char form_stock[13];
    selection sel;

    // tags: one bit per record number
    uint8_t* tag_table;
    int32_t tag_bytes;
    int32_t tag_count;

    char search[36];               // search string, all zero until the first search
    bool insert_mode;              // shared by every text_entry
    int menu_row;                  // the highlighted menu row
    char today[9];

    uint32_t header_poll_tick;     // BIOS tick of the last look at the file's header

    bool in_header_poll;           // no nested header polls from dialogues it opens
    // The backup the last zap replaced, renamed aside and deleted once the program waits for
    // a key (freeing a large file's blocks takes the disk a while); empty when there is none.
    char replaced_backup[HVDIR_LIMIT + 16];

    bool bulk_scan;                // a pass over the whole selection is running
    int32_t bulk_shown;            // records it brought
    // The record next_selected brought: the record buffer, or during a pass over the whole
    // selection the record where it was read (in the read-ahead buffer, its inactive mark
    // as in the file), which holds until the next call.
    const logdb::log_record* brought;
    int32_t passed;                // records next_selected passed over
};
extern logman_state lm;

// The main screen template (main_screen.cpp).
extern uint8_t main_template[screen::SCREEN_BYTES];

// --- entry ----------------------------------------------------------------------------------

int ctlogp_main(int argc, char** argv);

// --- start-up and database (startup.cpp) -----------------------------------------------------

[[noreturn]] void fatal_exit(const char* message);
void open_log_database();
void nearly_full_check();
// What follows a read of record n that did not succeed: a read error is fatal; LOGDB_END
// is returned.
logdb::log_status read_record_done(int32_t n, logdb::log_status rc);
void write_current_record(int delta);
void write_header(int delta);
void append_record();
// Takes the counts of a timing filed by another program meanwhile (while a key is awaited).
void follow_header();
// Inactivate All Selected: the marks are set where the records were read and written back
// block by block, each block with its header update, under one lock (log_begin_marking);
// the end forces them to the disk. A failure is fatal and leaves the file as its header says.
void begin_marking();
void mark_current_inactive();              // the record next_selected brought
void end_marking();

// --- main screen (main_screen.cpp) ----------------------------------------------------------

void build_main_template();
void show_main_screen();
void show_counters();
void show_today();
void clear_record_panel();
void restore_record_panel();
void show_number(int32_t value, int attr, int row, int column);
// A field of a record, width characters at most (a damaged record may carry no zero byte).
void show_field(const char* field, int width, int row, int column);
// text of a number in decimal into out (at least 12 bytes); returns its length
int number_text(int32_t value, char* out);

// --- menu (menu.cpp) ------------------------------------------------------------------------

void main_loop();
void redraw_menu();

// --- dialogue helpers (dialogue.cpp) --------------------------------------------------------

void beep();
uint16_t wait_key();
void press_enter();
void dialogue_save(uint8_t* buffer, bool clear);
void dialogue_restore(const uint8_t* buffer);
void dialogue_clear();
void show_warning();
void show_working();
void show_no_matching();
void show_labels(const key_label* labels, int count);

// --- field entry editors (entry.cpp) --------------------------------------------------------

void text_entry(char* buffer, int size, int kind);
int date_time_entry(char* buffer, int kind);

// --- selection criteria (criteria.cpp) ------------------------------------------------------

bool record_selected();
// Works the criteria out into lm.sel; called whenever one of them changes.
void update_selection();
void rewind_scan(bool quiet);
void set_direction(int direction);
int next_selected(bool show_any);
// A pass over the whole selection going forward takes the selected records that follow the
// current one in the read-ahead buffer where they lie, inline, a run at a time:
// visit(record, n, inactive) for each, in order, while it returns true (false: the run ends
// behind that record). A run ends before the first record that next_selected is to take
// itself: the one the record panel shows (every BULK_SHOW_EVERY-th brought, the first
// included), the one whose number it shows (every PASSED_SHOW_EVERY-th passed over), and
// it ends at the end of the buffer or of the records the header counts. No run is taken
// going in reverse, outside such a pass, or when the tags are among the criteria. The
// records passed over and brought are counted as next_selected counts them, once per run;
// lm.current is left on the last record looked at, lm.brought and lm.inactive on the last
// one brought. Returns the records brought: 0 when next_selected is to take the next step.
template <class Visit>
inline int32_t pass_in_buffer(Visit&& visit);
template <class Visit, class Block>
inline int32_t pass_in_buffer(Visit&& visit, Block&& block);

// What a run may take (begin_pass_run), and what it took (end_pass_run).
struct pass_run {
    const uint8_t* at;             // the first record to look at, number first
    int32_t first;
    int32_t count;                 // records to look at, to the end of the buffer or the file
    int32_t may_bring;             // before the panel shows one
    int32_t may_pass;              // before the panel shows the number of one
    // Criteria that ask only for the inactive mark, or nothing: a record is selected when
    // its first byte and mark_mask give mark_want.
    bool marks_only;
    uint8_t mark_mask, mark_want;
};
// False when no run is to be taken now.
bool begin_pass_run(pass_run* run);
void end_pass_run(const pass_run& run, int32_t looked, int32_t brought, int32_t passed,
                  const logdb::log_record* last);

// The loop of a run over records that the test `selected` selects. With in_blocks (the
// test a look at the inactive mark, as cheap as the counting around it) it goes a block of
// PASS_BLOCK records at a time while neither the records to bring nor those to pass over
// can run out within the block, so that only the records at the end of the run test them,
// and a block is offered whole to `block` first (pass_in_buffer).
constexpr int32_t PASS_BLOCK = 64;
template <bool in_blocks, class Selected, class Visit, class Block>
inline int32_t pass_loop(const pass_run& run, Selected&& selected, Visit&& visit, Block&& block) {
    const uint8_t* at = run.at;
    const logdb::log_record* last = nullptr;
    int32_t i = 0, brought = 0, passed = 0;
    bool stopped = false;
    while (in_blocks && !stopped && run.count - i >= PASS_BLOCK && run.may_bring - brought >= PASS_BLOCK &&
           run.may_pass - passed >= PASS_BLOCK) {
        const int32_t from = i;
        int32_t got = 0;
        if (block(at, run.first + i, run.mark_mask, run.mark_want, &got, &last)) {
            i += PASS_BLOCK;
            at += size_t(PASS_BLOCK) * logdb::LOG_RECORD_SIZE;
        } else {
            for (const int32_t end = i + PASS_BLOCK; i < end;) {
                const logdb::log_record* r = reinterpret_cast<const logdb::log_record*>(at);
                const bool inactive = (uint8_t(r->DATE[0]) & logdb::LOG_INACTIVE_MARK) != 0;
                ++i;
                at += logdb::LOG_RECORD_SIZE;
                if (!selected(r, inactive))
                    continue;
                ++got;
                last = r;
                if (!visit(r, run.first + i - 1, inactive)) {
                    stopped = true;
                    break;
                }
            }
        }
        brought += got;
        passed += i - from - got;
    }
    for (; !stopped && i < run.count; ++i, at += logdb::LOG_RECORD_SIZE) {
        const logdb::log_record* r = reinterpret_cast<const logdb::log_record*>(at);
        const bool inactive = (uint8_t(r->DATE[0]) & logdb::LOG_INACTIVE_MARK) != 0;
        if (!selected(r, inactive)) {
            if (passed == run.may_pass)
                break;
            ++passed;
            continue;
        }
        if (brought == run.may_bring)
            break;
        ++brought;
        last = r;
        if (!visit(r, run.first + i, inactive)) {
            ++i;
            break;
        }
    }
    end_pass_run(run, i, brought, passed, last);
    return brought;
}

// A pass's visit of a whole block: block(at, n, mark_mask, mark_want, &brought, &last)
// takes the PASS_BLOCK records at `at`, numbered from n, whose first byte and mark_mask give
// mark_want, as visit would take them one by one, and gives their number and the last of
// them (block_selection, block_last); or it returns false, having changed nothing, and they
// are visited one by one. This one never takes a block.
struct no_block {
    bool operator()(const uint8_t*, int32_t, uint8_t, uint8_t, int32_t*, const logdb::log_record**) const {
        return false;
    }
};
static_assert(PASS_BLOCK == 64, "a block's selection is one bit a record in a 64-bit word");
// Which records of the block at `at` are taken: bit k for its k-th record; *count of them.
inline uint64_t block_selection(const uint8_t* at, uint8_t mark_mask, uint8_t mark_want, int32_t* count) {
    uint64_t bits = 0;
    int32_t n = 0;
    // eight records to a byte of the bits, so that each goes to a place known beforehand
    for (int32_t k = 0; k < PASS_BLOCK; k += 8, at += 8 * logdb::LOG_RECORD_SIZE) {
        uint32_t byte = 0;
        for (int32_t j = 0; j < 8; ++j) {
            const uint32_t taken = uint32_t((at[j * logdb::LOG_RECORD_SIZE] & mark_mask) == mark_want);
            byte |= taken << j;
            n += int32_t(taken);
        }
        bits |= uint64_t(byte) << k;
    }
    *count = n;
    return bits;
}
// The last of them (`last` stays when there is none).
inline void block_last(const uint8_t* at, uint64_t bits, const logdb::log_record** last) {
    if (bits != 0)
        *last = reinterpret_cast<const logdb::log_record*>(at + size_t(63 - std::countl_zero(bits)) *
                                                                  logdb::LOG_RECORD_SIZE);
}

template <class Visit, class Block>
inline int32_t pass_in_buffer(Visit&& visit, Block&& block) {
    pass_run run;
    if (!begin_pass_run(&run))
        return 0;
    if (run.marks_only) {
        const uint8_t mask = run.mark_mask, want = run.mark_want;
        return pass_loop<true>(
            run, [mask, want](const logdb::log_record* r, bool) { return (uint8_t(r->DATE[0]) & mask) == want; },
            visit, block);
    }
    const selection s = lm.sel;
    char code[6];
    std::memcpy(code, lm.code, 6);
    // the date range as date_pass_key orders the dates (selection_matches otherwise)
    return pass_loop<false>(
        run,
        [&s, &code](const logdb::log_record* r, bool inactive) {
            if (!s.date_all) {
                const uint64_t key = logdb::date_pass_key(r->DATE);
                if (key < s.start_pass_key || key > s.end_pass_key)
                    return false;
            }
            return selection_matches_but_date(s, code, *r, inactive, 0);
        },
        visit, block);
}

template <class Visit>
inline int32_t pass_in_buffer(Visit&& visit) {
    return pass_in_buffer(visit, no_block{});
}

// next_selected's step during such a pass, taken inline while the records lie in the
// read-ahead buffer: a run of one record. True when it brought one (lm.current, lm.brought,
// lm.inactive as next_selected leaves them); false when next_selected is to take the step.
inline bool next_selected_in_buffer() {
    return pass_in_buffer([](const logdb::log_record*, int32_t, bool) { return false; }) != 0;
}
// The next record of a pass over the whole selection: next_selected_in_buffer, else
// next_selected(false).
inline int next_in_pass() {
    return next_selected_in_buffer() ? 1 : next_selected(false);
}
// A pass over the whole selection: the panel shows a record now and then (BULK_SHOW_EVERY).
// The records are looked at where they were read (lm.brought), not copied into the record
// buffer; the end copies the current record, if any, into it.
void begin_bulk_scan();
void end_bulk_scan();
// Whether the pass should look for a key now (the first record and every BULK_KEY_EVERY-th).
inline bool bulk_key_check(int32_t count) {
    return count % BULK_KEY_EVERY == 1;
}
// Whether the pass should redraw its own counters for the count-th record.
inline bool bulk_show(int32_t count) {
    return count % BULK_SHOW_EVERY == 1;
}
void show_criterion(const char* value);
void show_note();                          // the record's NOTE on the panel's row 13
void date_criterion_text(char* out);       // "ALL" or start "-" end (18 bytes)
void edit_date_criterion();
void edit_code_criterion();
void toggle_tag_status();
void toggle_active_status();
void toggle_report_format();
void toggle_form_stock();

// --- browse, search and edit (browse.cpp, search.cpp, edit.cpp) -----------------------------

void browse();
void jump();
void search_again(bool ask);
void edit_record();
void toggle_active();

// --- tags (tags.cpp) ------------------------------------------------------------------------

void make_tag_table();
void free_tag_table();
void grow_tag_table();
bool tags_available();
bool is_tagged(int32_t n);
void tag(int32_t n);
void untag(int32_t n);
void show_tag_count();
void tagging_memory_message();
void tag_current();
void mass_tag();

// --- totals, utilities and elapsed-time sums (totals.cpp, utilities.cpp, elapsed.cpp) --------

void utility_menu();
void display_totals();
void inactivate_all_selected();
void create_record();
// Builds the totals time line ("%ld hours %ld minutes %ld seconds  ") into out (64 bytes).
void totals_time_line(int32_t hours, int32_t minutes, int32_t seconds, bool overflow, char* out);
// Adds TIME (HH:MM:SS) to the sums; returns false once the hours overflow.
bool add_elapsed(const char* time, int32_t* hours, int32_t* minutes, int32_t* seconds);
// Adds a TIME of the usual shape HH:MM:SS (minutes and seconds below 60) to sums whose
// minutes and seconds are below 60; false, with nothing changed, for any other TIME.
inline bool add_plain_time(const char* t, int32_t* hours, int32_t* minutes, int32_t* seconds) {
    unsigned h1 = unsigned(t[0] - '0'), h2 = unsigned(t[1] - '0');
    unsigned m1 = unsigned(t[3] - '0'), m2 = unsigned(t[4] - '0');
    unsigned s1 = unsigned(t[6] - '0'), s2 = unsigned(t[7] - '0');
    bool plain = (h1 < 10) & (h2 < 10) & (m1 < 6) & (m2 < 10) & (s1 < 6) & (s2 < 10) &
                 (t[2] == ':') & (t[5] == ':');
    if (!plain || *hours >= INT32_MAX - 100)
        return false;
    // the carries without a branch: they come and go from one record to the next
    int32_t s = *seconds + int32_t(s1 * 10 + s2);
    int32_t carry_s = int32_t(s >= 60);
    int32_t m = *minutes + int32_t(m1 * 10 + m2) + carry_s;
    int32_t carry_m = int32_t(m >= 60);
    *seconds = s - 60 * carry_s;
    *minutes = m - 60 * carry_m;
    *hours += int32_t(h1 * 10 + h2) + carry_m;
    return true;
}
// The characters of a TIME of the usual shape HH:MM:SS (minutes and seconds below 60), each
// less '0', as one word, the first the lowest byte: the digits at most 9, 9, -, 5, 9, -, 5, 9
// and the colons 10. False for any other TIME.
// A byte below '0' comes out with its top bit set, and the lowest byte out of range is
// always seen (nothing borrows or carries into it): a TIME is of the usual shape when
// neither its word less PLAIN_TIME_ZEROS nor that plus PLAIN_TIME_UP_TO_TOP has a byte's top
// bit set (PLAIN_TIME_TOP_BITS), and its colons come out as 10.
constexpr uint64_t PLAIN_TIME_ZEROS = 0x3030303030303030ULL;
constexpr uint64_t PLAIN_TIME_UP_TO_TOP = 0x767A75767A757676ULL;   // 7Fh less each byte's largest value
constexpr uint64_t PLAIN_TIME_TOP_BITS = 0x8080808080808080ULL;
inline bool plain_time_digits(const char* t, uint64_t* digits) {
    uint64_t w;
    std::memcpy(&w, t, 8);
    const uint64_t d = w - PLAIN_TIME_ZEROS;
    if (((d | (d + PLAIN_TIME_UP_TO_TOP)) & PLAIN_TIME_TOP_BITS) != 0 ||
        (d & 0x0000FF0000FF0000ULL) != 0x00000A00000A0000ULL)
        return false;
    *digits = d;
    return true;
}
// The seconds of plain_time_digits' word.
inline int64_t plain_time_seconds(uint64_t d) {
    // each pair of digits as tens and units in the lower byte of the pair
    const uint64_t v = d * 10 + (d >> 8);
    return int64_t(v & 0xFF) * 3600 + int64_t((v >> 24) & 0xFF) * 60 + int64_t((v >> 48) & 0xFF);
}
// The seconds of a TIME of the usual shape added to *sum; false, with nothing added, for
// any other TIME.
inline bool add_plain_seconds(const char* t, int64_t* sum) {
    uint64_t d;
    if (!plain_time_digits(t, &d))
        return false;
    *sum += plain_time_seconds(d);
    return true;
}

// --- zap, printing and export (zap.cpp, print.cpp, export.cpp) ----------------------------

void zap_inactive_records();       // main menu row 18
// Deletes the backup the last zap replaced, if any: while the program waits for a key, and
// at its end.
void delete_replaced_backup();
void print_selected_records();     // main menu row 16
void print_current_record();       // browse F10
void export_records();             // utility menu F2

}  // namespace logman
