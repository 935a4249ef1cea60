// Printed reports: the main menu's Print command (every selected record, INDIVIDUAL or
// COMBINED) and browse F10 (the current record as an INDIVIDUAL page). Every character goes
// to the standard printer device after a look for ESC and a test of the printer's status;
// one print command is one print run, so it leaves the machine as one job.
#include <cstdio>
#include <cstring>
#include <string>

#include "logman/reports.h"
#include "pc/bios_timer.h"
#include "pc/keys.h"
#include "pc/machine.h"
#include "pc/printer.h"

namespace logman {
using namespace logdb;
using namespace screen;

namespace {

// The sums of the COMBINED totals; the hours stop counting once they overflow.
struct elapsed_sum {
    int32_t hours;
    int32_t minutes;
    int32_t seconds;
    bool overflow;
};

void show_printing() {
    put_text("Printing...", ATTR_BLINK, 22, 2);
    put_text(" ESC to abort ", ATTR_REVERSE, 23, 64);
}

// A key that waits is taken: true when it was ESC.
bool escape_waiting() {
    return key_waiting() && read_key() == pc::KEY_ESC;
}

// Count "=" characters, then the line end.
int print_rule(int count, const char* line_end) {
    char rule[81];
    std::memset(rule, '=', size_t(count));
    rule[count] = 0;
    return print_text(rule) && print_text(line_end);
}

// A field of the record as a text: width characters from field, without the inactive mark.
void field_text(char* out, const char* field, int width) {
    std::memcpy(out, field, size_t(width));
    out[width] = 0;
    out[0] = char(out[0] & ~LOG_INACTIVE_MARK);
}

// The seven lines of an INDIVIDUAL record block for the record in the buffer.
int print_record_block() {
    char today[9], date[9], time[9], note[54], code[7], number[12];
    today_date_text(today);
    field_text(date, lm.record.DATE, 8);
    std::memcpy(time, lm.record.TIME, 8);
    time[8] = 0;
    std::memcpy(note, lm.record.NOTE, 53);
    note[53] = 0;
    std::memcpy(code, lm.record.CODE, 6);
    code[6] = 0;
    number_text(lm.current, number);
    bool active = !record_inactive(&lm.record);

    char line[128];
    std::snprintf(line, sizeof line, "\r\nToday's Date:  %s\r\n\n\n", today);
    if (!print_text(line) || !print_rule(80, "\r\n\n"))
        return 0;
    std::snprintf(line, sizeof line, "           Date of Timing: %s\r\n\n", date);
    if (!print_text(line))
        return 0;
    std::snprintf(line, sizeof line, "           Elapsed Time:   %s\r\n\n", time);
    if (!print_text(line))
        return 0;
    std::snprintf(line, sizeof line, "           Clock Note:     %s\r\n\n", note);
    if (!print_text(line))
        return 0;
    std::snprintf(line, sizeof line, "           Assigned Code:  %s\r\n\n\n", code);
    if (!print_text(line))
        return 0;
    std::snprintf(line, sizeof line, "[Record: %s Active: %s]\r\n\n\n", number, active ? "Y" : "N");
    return print_text(line);
}

// The title line of a COMBINED page: today's date text and the page number.
int print_page_title(int page) {
    char today[9], line[48];
    today_date_text(today);
    std::snprintf(line, sizeof line, "\r\n\n%s -- page %d\r\n\n\n", today, page);
    return print_text(line);
}

int print_combined_heading(int page) {
    if (!print_page_title(page) || !print_rule(78, "\r\n"))
        return 0;
    char columns[80];
    std::memset(columns, ' ', 74);
    std::memcpy(columns, "DATE", 4);
    std::memcpy(columns + 63, "CODE", 4);
    std::memcpy(columns + 70, "TIME", 4);
    std::memcpy(columns + 74, "\r\n", 3);
    return print_text(columns) && print_rule(78, "\r\n") && print_text("\n");
}

int print_combined_line() {
    char date[9], line[96];
    field_text(date, lm.record.DATE, 8);
    std::snprintf(line, sizeof line, "%s %.53s %.6s %.8s\r\n", date, lm.record.NOTE,
                  lm.record.CODE, lm.record.TIME);
    return print_text(line);
}

int print_totals(int32_t count, const elapsed_sum& sum) {
    char line[96];
    std::snprintf(line, sizeof line, "\r\n\n*** Total Line Items:   %ld\r\n", long(count));
    if (!print_text(line))
        return 0;
    if (sum.overflow)
        return print_text("*** Total Elapsed Time: [greater than 2,000,000,000 hours]\r\n");
    std::snprintf(line, sizeof line, "*** Total Elapsed Time: %ld hours %ld minutes %ld seconds\r\n",
                  long(sum.hours), long(sum.minutes), long(sum.seconds));
    return print_text(line);
}

// The end of the main menu's Print command and of browse F10. The run goes to the printer
// as one job, while "Printing..." says so (handing it over may take a while); when the
// printer will not take it, the user hears of it instead of believing the report printed.
void end_print_run() {
    close_form_texts();
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    put_text("Printing...", ATTR_BLINK, 22, 2);
    const bool refused = pc::printer_end_run() != 0;
    dialogue_clear();
    if (!refused) {
        dialogue_restore(saved);
        return;
    }
    beep();
    put_text("Printer error: the report could not be handed to the printer", ATTR_BLINK, 22, 2);
    press_enter();
    dialogue_restore(saved);
}

// No printer at all (none set up, or one the system does not know) is said at once, and
// how one is set up: no waiting would bring it. True when it was said.
bool no_printer() {
    const std::string why = pc::printer_missing();
    if (why.empty())
        return false;
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    beep();
    put_text(why.substr(0, 76).c_str(), ATTR_BLINK, 22, 2);
    put_text("Set CHRONOTAB_PRINTER or a CUPS default printer", ATTR_NORMAL, 23, 2);
    press_enter();
    dialogue_restore(saved);
    return true;
}

}  // namespace

bool single_sheet() {
    return std::strcmp(lm.form_stock, "SINGLE SHEET") == 0;
}

bool pause_if_single_sheet() {
    return !single_sheet() || pause_between_pages();
}

bool confirm_print(bool blink) {
    dialogue_clear();
    put_text("Press ENTER when ready to print (ESC aborts)", ATTR_NORMAL, 22, 2);
    if (blink)
        paint_attr(ATTR_BLINK, 12, 15, 13, 31);
    int result = -1;   // 1 ENTER, 0 ESC
    while (result < 0) {
        uint16_t key = wait_key();
        if (key == pc::KEY_ESC)
            result = 0;
        else if (key == pc::KEY_ENTER)
            result = 1;
        else
            beep();
    }
    dialogue_clear();
    paint_attr(ATTR_NORMAL, 12, 15, 13, 31);
    return result == 1;
}

bool print_char(char c) {
    if (escape_waiting())
        return false;
    if (!printer_ready())
        return false;
    pc::dos_print_char(uint8_t(c));
    // printing is work: the next look for ESC must not take the machine for idle
    pc::machine().note_work();
    return true;
}

bool print_text(const char* text) {
    for (; *text; ++text)
        if (!print_char(*text))
            return false;
    return true;
}

bool printer_ready() {
    for (int i = 0; i < PRINTER_RETRIES; ++i) {
        if (pc::bios_printer_status(0) == READY_STATUS)
            return true;
        if (i == 0 && no_printer())
            return false;
        pc::bios_wait_us(PRINTER_RETRY_US);
        if (escape_waiting()) {
            dialogue_clear();
            return false;
        }
    }
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    put_text(" Printer not ready ", ATTR_REVERSE, 22, 2);
    put_text("Prepare printer, then press ENTER (ESC aborts)", ATTR_BLINK, 23, 2);
    for (;;) {
        uint16_t key = 0;
        if (key_waiting()) {
            key = read_key();
            if (key == pc::KEY_ESC) {
                dialogue_clear();
                return false;
            }
        }
        // an ENTER while the printer is still not ready is used up without effect
        if (pc::bios_printer_status(0) == READY_STATUS && key == pc::KEY_ENTER)
            break;
    }
    dialogue_restore(saved);
    return true;
}

bool pause_between_pages() {
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    put_text(" Pausing between pages. Press ENTER when ready ", ATTR_REVERSE, 22, 2);
    for (;;) {
        uint16_t key = wait_key();
        if (key == pc::KEY_ENTER) {
            dialogue_restore(saved);
            return true;
        }
        if (key == pc::KEY_ESC) {
            dialogue_clear();
            return false;
        }
        beep();
    }
}

void individual_report(bool all) {
    dialogue_clear();
    if (lm.current < 1 || lm.current > lm.db.header.total_count) {
        put_text("Select record before printing", ATTR_BLINK, 22, 2);
        press_enter();
        dialogue_clear();
        return;
    }
    int footer = prepare_form_texts();
    show_printing();
    for (;;) {
        int header = print_page_header();
        if (header < 0)
            break;
        int page_one = print_page_one_text();
        if (page_one < 0)
            break;
        int lines = footer + header + page_one;
        if (!print_record_block())
            break;
        lines += RECORD_BLOCK_LINES;
        if (print_end_text(lines, PAGE_LENGTH) < 0 || !print_char(FORM_FEED))
            break;
        if (!all)
            break;
        if (!pause_if_single_sheet())
            break;
        if (!next_selected(false))
            break;
    }
    dialogue_clear();
}

namespace {

// One record of a COMBINED report: the page's top when it is the first line of a page, the
// record line, and the page's end when the page is full. False when the run is to end.
struct combined_run {
    int32_t count;
    elapsed_sum sum;
    int page;
    int lines;
    int usable;
    int last_block;          // the page-one text's lines, later the last footer's
};

bool combined_record(combined_run* run) {
    ++run->count;
    if (!run->sum.overflow &&
        !add_elapsed(lm.record.TIME, &run->sum.hours, &run->sum.minutes, &run->sum.seconds))
        run->sum.overflow = true;
    ++run->lines;
    if (run->lines == 1) {
        int header = print_page_header();
        if (header < 0)
            return false;
        run->lines += header;
        if (run->page == 1) {
            run->last_block = print_page_one_text();
            if (run->last_block < 0)
                return false;
        }
        run->lines += run->last_block;
        if (!print_combined_heading(run->page))
            return false;
        ++run->page;
        run->lines += HEADING_LINES;
    }
    if (!print_combined_line())
        return false;
    if (run->lines >= run->usable) {
        run->last_block = print_page_footer();
        run->lines = 0;
        if (run->last_block < 0 || !print_char(FORM_FEED) || !pause_if_single_sheet())
            return false;
    }
    return true;
}

// The totals page break: when the totals do not fit on the page, the page is closed as every
// full page is (its footer, a form feed, the Form Stock's pause) and the next one opens with
// the page header and the title line with the page number; a page that the last record
// line closed is opened the same way, so the totals never stand on a page without them.
bool combined_totals(combined_run* run) {
    if (run->lines > run->usable - TOTALS_LINES) {
        if (print_page_footer() < 0 || !print_char(FORM_FEED) || !pause_if_single_sheet())
            return false;
        run->lines = 0;
    }
    if (run->lines == 0) {
        int header = print_page_header();
        if (header < 0 || !print_page_title(run->page))
            return false;
        ++run->page;
        run->lines = header + 5;     // the title's five line ends
    }
    run->lines += 4;           // the sums are normalised with every record
    return print_totals(run->count, run->sum) && print_end_text(run->lines, run->usable) >= 0 &&
           print_char(FORM_FEED);
}

}  // namespace

void combined_report() {
    dialogue_clear();
    show_printing();
    combined_run run{};
    run.page = 1;
    run.usable = PAGE_LENGTH - prepare_form_texts();
    bool ok = true;
    while (ok && next_selected(false))
        ok = combined_record(&run);
    if (ok)
        combined_totals(&run);
    dialogue_clear();
}

void print_selected_records() {
    rewind_scan(true);
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    if (!confirm_print(true)) {
        dialogue_restore(saved);
        lm.quiet = false;
        return;
    }
    bool combined = std::strcmp(lm.report_format, "COMBINED  ") == 0;
    if (!next_selected(false)) {
        show_no_matching();
    } else {
        pc::printer_begin_run();
        if (combined) {
            --lm.current;            // the report finds the same record first
            combined_report();
        } else {
            individual_report(true);
        }
        end_print_run();
    }
    flush_keys();
    restore_record_panel();
    dialogue_restore(saved);
    lm.quiet = false;
}

void print_current_record() {
    if (!confirm_print(false))
        return;
    pc::printer_begin_run();
    individual_report(false);
    end_print_run();
}

}  // namespace logman
