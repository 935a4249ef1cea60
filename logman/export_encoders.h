// The three export formats as plain functions over a log record: Comma Delimited text, Fixed
// Length records and dBASE III records with the table's header block. Each encoder writes one
// record into the caller's bytes and returns the end of what it wrote; nothing here knows a
// file. The log manager's Export Data and the command line's export share them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "logdb/logdb.h"

namespace logman {

constexpr int FIXED_RECORD_SIZE = 75;
constexpr int DBASE_HEADER_SIZE = 162;
constexpr int DBASE_RECORD_SIZE = 76;

#pragma pack(push, 1)
struct dbase_field {
    char name[11];
    char type;
    uint8_t address[4];
    uint8_t length;
    uint8_t decimals;
    uint8_t reserved[14];
};
struct dbase_header {
    uint8_t version;          // 03h
    uint8_t year;             // years since 1900
    uint8_t month;
    uint8_t day;
    uint32_t record_count;
    uint16_t header_size;     // 162
    uint16_t record_size;     // 76
    uint8_t reserved[20];
    dbase_field fields[4];    // DATE, TIME, NOTE, CODE
    uint8_t terminator[2];    // 0Dh, 00h
};
struct dbase_record {
    char deleted;             // "*" for an inactive log record, else a blank
    char DATE[8];             // YYYYMMDD
    char TIME[8];
    char NOTE[53];
    char CODE[6];
};
#pragma pack(pop)
static_assert(sizeof(dbase_field) == 32);
static_assert(sizeof(dbase_header) == DBASE_HEADER_SIZE);
static_assert(offsetof(dbase_header, record_count) == 4);
static_assert(offsetof(dbase_header, header_size) == 8);
static_assert(offsetof(dbase_header, fields) == 32);
static_assert(offsetof(dbase_header, terminator) == 160);
static_assert(sizeof(dbase_record) == DBASE_RECORD_SIZE);

constexpr uint8_t DBASE_END_OF_FILE = 0x1A;   // behind a dBASE table's records

// The bytes encode_comma_record may write at out: each field may double every character and
// gain two quotes and its separator ("\r\n" behind the last), and goes out in whole
// eight-byte words, so a few bytes behind the line's end may be written over too.
constexpr uint32_t comma_field_room(int width) {
    return uint32_t(2 * width + 4 + 8);
}
constexpr uint32_t COMMA_RECORD_ROOM =
    comma_field_room(8) + comma_field_room(8) + comma_field_room(53) + comma_field_room(6);

// One record as a Comma Delimited line ("\r\n" at its end): DATE (the inactive mark
// cleared), TIME, NOTE and CODE, each up to its first zero byte and without its trailing
// blanks, quoted when it holds a comma, a double quote or a line end (its quotes doubled).
// out holds at least COMMA_RECORD_ROOM bytes.
uint8_t* encode_comma_record(const logdb::log_record* record, uint8_t* out);
// The ways of encode_comma_record this processor runs, the first the one it takes: the
// look at the record 32 bytes at a time where the processor has AVX2, else 16 at a time.
// Each writes the same line; tests hold every one against the others. Returns how many.
using comma_encoder = uint8_t* (*)(const logdb::log_record* record, uint8_t* out);
int comma_encoders(comma_encoder encoders[2]);
// The same line, each field looked at on its own: what encode_comma_record falls back on for
// a record with a byte that may need quoting.
uint8_t* encode_comma_fields(const logdb::log_record* record, uint8_t* out);
// A field's text (width characters at most, up to its first zero byte) without its trailing
// blanks, quoted when it holds a comma, a double quote or a line end (its quotes doubled),
// then the separator (a line feed goes out as "\r\n"); out holds comma_field_room(width).
uint8_t* encode_delimited_field(const char* field, int width, char separator, uint8_t* out);
// One record as FIXED_RECORD_SIZE bytes: DATE (the inactive mark cleared), TIME, NOTE and
// CODE, without their zero bytes.
uint8_t* encode_fixed_record(const logdb::log_record* record, uint8_t* r);
// One record as a dBASE III record of DBASE_RECORD_SIZE bytes: "*" for an inactive record,
// DATE as YYYYMMDD through the century window, TIME, NOTE, CODE.
uint8_t* encode_dbase_record(const logdb::log_record* record, uint8_t* r);
// The 162-byte header block of a table of count records made on today (a date text).
void make_dbase_header(dbase_header* header, uint32_t count, const char* today);
// A table with this export's header block and four fields.
bool dbase_header_matches(const dbase_header* header);

}  // namespace logman
