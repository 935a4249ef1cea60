// CTLOGP's zap, printed reports, form texts and export: the operations the four files share
// (the entry points the menus call are in logman.h).
//
// zap.cpp         Zap Inactive Records (main menu row 18)
// print.cpp       Print Selected Records (main menu row 16) and browse F10
// form_texts.cpp  the page header, page footer and end-of-report text of "CTLOGP.F01" (its
//                 sections read by form_text_reader.cpp), and the page-one lines typed for a run
// export.cpp      Export Data (utility menu F2): Comma Delimited, Fixed Length, dBASE III,
//                 written through export_file.cpp with the encoders of export_encoders.h
#pragma once
#include <cstddef>
#include <cstdint>

#include "logman/export_encoders.h"
#include "logman/form_text_reader.h"
#include "logman/logman.h"

namespace logman {

// --- zap (zap.cpp) -------------------------------------------------------------------------

constexpr const char ZAP_TEMP_NAME[] = "\\CHRONTBP.$$A";
constexpr const char ZAP_BACKUP_NAME[] = "\\CHRONTBP.BAK";
// The backup a zap replaces, under this name until it is deleted (delete_replaced_backup).
constexpr const char ZAP_REPLACED_NAME[] = "\\CHRONTBP.$$B";
// The clock program's work file, beside the database: no export may replace it.
constexpr const char CLOCK_WORK_NAME[] = "\\CHRONTBP.W01";

// Rebuilds the database with its active records only, the old file kept as the backup.
// Holds the database's lock from the first read to the last rename; "CHRONTBP.L01" names a
// whole database at every instant.
void zap_files();
void zap_failure_message();

// --- printing (print.cpp) ------------------------------------------------------------------

constexpr int PAGE_LENGTH = 50;             // counted lines per page
constexpr int RECORD_BLOCK_LINES = 18;      // an INDIVIDUAL record block
constexpr int HEADING_LINES = 12;           // the COMBINED page heading
constexpr int TOTALS_LINES = 5;             // what the COMBINED totals need
constexpr uint8_t READY_STATUS = 0x90;
constexpr int PRINTER_RETRIES = 20;
constexpr int64_t PRINTER_RETRY_US = 1000000;
constexpr char FORM_FEED = 0x0C;

// true for ENTER, false for ESC.
[[nodiscard]] bool confirm_print(bool blink);
void individual_report(bool all);
void combined_report();
// true when the character went to the printer, false when the run is to end.
[[nodiscard]] bool print_char(char c);
[[nodiscard]] bool print_text(const char* text);
// true once the printer shows the ready status, false when the user gave up with ESC.
[[nodiscard]] bool printer_ready();
// true for ENTER (go on), false for ESC (end the run).
[[nodiscard]] bool pause_between_pages();
bool single_sheet();
// The Form Stock's pause after a form feed that more pages follow: true to go on, false
// when the run is to end.
[[nodiscard]] bool pause_if_single_sheet();

// --- form texts (form_texts.cpp) -----------------------------------------------------------

constexpr const char FORM_TEXT_NAME[] = "\\CTLOGP.F01";
constexpr int PAGE_ONE_LINES = 6;
constexpr int PAGE_ONE_SIZE = 44;           // 43 characters and a zero byte

// One print run's form texts: the open file, what the user included, the footer's line
// count F and the page-one lines.
struct form_text_state {
    bool open;
    uint16_t handle;
    bool present[3];
    bool include[3];
    int footer_lines;
    char page_one[PAGE_ONE_LINES][PAGE_ONE_SIZE];
    form_reader reader;            // the open file's sections
};
extern form_text_state forms;

// Opens the form text file, asks which texts to include and takes the page-one lines;
// returns F, the footer's carriage returns.
int prepare_form_texts();
int ask_include(int section);
// Each returns the lines it printed, or -1 when the run is to end.
int print_page_header();
int print_page_one_text();
int print_page_footer();
// 0, or -1 when the run is to end.
int print_end_text(int lines, int usable);
void close_form_texts();

// --- export (export.cpp) -------------------------------------------------------------------

enum : int { EXPORT_COMMA = 1, EXPORT_FIXED = 2, EXPORT_DBASE = 3 };

constexpr int EXPORT_NAME_SIZE = 44;

// The export file with its output buffer: two halves of 1 MB, so that an export of a large
// selection goes out in few large writes, each written behind while the encoders fill the
// other half.
constexpr uint32_t EXPORT_BUFFER_SIZE = 1024 * 1024;
struct export_file {
    char name[EXPORT_NAME_SIZE];
    uint16_t handle;
    bool failed;              // a write failed: the export is to be undone
    uint32_t used;
    int half;                 // the half the encoders fill
    uint8_t halves[2][EXPORT_BUFFER_SIZE];
};

// --- the export file (export_file.cpp): the encoders' records through its buffer --------

inline uint8_t* export_buffer(export_file* file) { return file->halves[file->half]; }
// Hands what the buffer holds to be written behind and goes on in the other half (a failure
// of this write or of the one before sets file->failed).
void flush_out(export_file* file);
// The end of the writes: what the buffer holds is written, and every write is in the file
// (a failure sets file->failed).
void export_finish(export_file* file);

// Room for up to count bytes at the end of the buffer (written out first when they do not
// fit); export_room_used says how many were used.
inline uint8_t* export_room(export_file* file, uint32_t count) {
    if (file->used + count > EXPORT_BUFFER_SIZE)
        flush_out(file);
    return export_buffer(file) + file->used;
}
inline void export_room_used(export_file* file, const uint8_t* end) {
    file->used = uint32_t(end - export_buffer(file));
}

// One record at the end of the buffer through one of the formats' encoders
// (export_encoders.h), which writes at most room bytes.
template <uint8_t* (*encode)(const logdb::log_record*, uint8_t*), uint32_t room>
inline void write_record(const logdb::log_record* record, export_file* file) {
    export_room_used(file, encode(record, export_room(file, room)));
}
// Seeks to the start and writes the 162-byte header block with the count; 0 or a DOS error.
int write_dbase_header(uint32_t count, export_file* file);
// The header block with the count into the buffer: the start of a new or emptied file, which
// goes out with the first records (write_dbase_header puts the final count over it).
void put_dbase_header(uint32_t count, export_file* file);
// Bytes as they are.
void export_put(export_file* file, const void* data, uint32_t count);
bool export_seek(uint16_t handle, uint32_t offset);
bool export_write_at(uint16_t handle, uint32_t offset, const void* data, uint32_t count);

}  // namespace logman
