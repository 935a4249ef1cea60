// The export encoders alone, a record in and its bytes out: the Comma Delimited line at the
// edges of its fields and their eight-byte words, raw bytes a damaged record may carry, the
// room the longest line takes, Fixed Length and dBASE III records, and the dBASE header block.
// The Comma Delimited line looks at the whole record once and writes a record without a
// character that may need quoting straight out: it is held against the field-by-field encoder
// (encode_delimited_field on each field), byte for byte, for a special byte at every position
// of every field, fields of every length, and seeded random records.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "logman/export_encoders.h"
#include "tests/logman/fixture.h"

using namespace logman_test;

namespace {

// The line of encode_comma_record, and of each other way this processor runs it: all the
// same, or the test fails here.
std::string comma_line(const log_record& record) {
    auto line = [&record](comma_encoder encode) {
        // exactly the room the encoder may use, on the heap, so the sanitizer build sees a
        // byte written beyond it
        std::vector<uint8_t> out(COMMA_RECORD_ROOM);
        uint8_t* end = encode(&record, out.data());
        return std::string(reinterpret_cast<const char*>(out.data()), size_t(end - out.data()));
    };
    std::string taken = line(encode_comma_record);
    comma_encoder encoders[2];
    const int n = comma_encoders(encoders);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(line(encoders[i]), taken) << "the way " << i << " of " << n;
    return taken;
}

std::string fixed_bytes(const log_record& record) {
    std::vector<uint8_t> out(FIXED_RECORD_SIZE);
    uint8_t* end = encode_fixed_record(&record, out.data());
    EXPECT_EQ(end - out.data(), FIXED_RECORD_SIZE);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

std::string dbase_bytes(const log_record& record) {
    std::vector<uint8_t> out(DBASE_RECORD_SIZE);
    uint8_t* end = encode_dbase_record(&record, out.data());
    EXPECT_EQ(end - out.data(), DBASE_RECORD_SIZE);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

std::string blank_padded(const char* s, size_t n) {
    std::string t(s);
    t.resize(n, ' ');
    return t;
}

TEST(ExportEncoders, CommaDelimitedFieldsOfEveryLength) {
    // quotes, commas and blanks at the edges of the field and of its eight-byte words
    const std::string full(52, 'x');
    struct field_case {
        std::string note;
        const char* code;
        std::string line_after_time;     // NOTE and CODE as written
    };
    const field_case cases[] = {
        {full + "\"", "END", "\"" + full + "\"\"\",END"},
        {"a", "B", "a,B"},
        {std::string(47, 'n') + ",", "C", "\"" + std::string(47, 'n') + ",\",C"},
        {"seven.,", "A,B", "\"seven.,\",\"A,B\""},
        {"eight...", "\"Q\"", "eight...,\"\"\"Q\"\"\""},
        {"two  blanks  inside", "NONE", "two  blanks  inside,NONE"},
        {"", "", ","},
    };
    for (const field_case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(comma_line(make_record(rec{"03/04/26", "00:00:01", c.note.c_str(), c.code})),
                  "03/04/26,00:00:01," + c.line_after_time + "\r\n");
    }
}

TEST(ExportEncoders, CommaDelimitedZeroBytesAndControlCharacters) {
    // raw bytes put into a field: a zero byte ends its text (what follows, a comma too, is
    // not written and quotes nothing); only a comma, a double quote, CR or LF quote it
    struct raw_case {
        size_t offset;              // in the record
        std::string bytes;
        std::string line;           // as written
    };
    const size_t TIME = offsetof(log_record, TIME), NOTE = offsetof(log_record, NOTE);
    const size_t CODE = offsetof(log_record, CODE);
    const raw_case cases[] = {
        {NOTE, std::string("ab\0,cd", 6), "03/04/26,00:00:01,ab,NONE"},
        {NOTE, std::string("\0x,", 3), "03/04/26,00:00:01,,NONE"},
        {NOTE + 50, std::string("\0,", 2), "03/04/26,00:00:01,note,NONE"},
        {NOTE, "x\ty\x01z", "03/04/26,00:00:01,x\ty\x01z,NONE"},
        {NOTE, "a\rb ", "03/04/26,00:00:01,\"a\rb\",NONE"},
        {NOTE, "a\nb ", "03/04/26,00:00:01,\"a\nb\",NONE"},
        {NOTE, "caf\xE9 \x80\xFF", "03/04/26,00:00:01,caf\xE9 \x80\xFF,NONE"},
        {NOTE, "  lead", "03/04/26,00:00:01,  lead,NONE"},
        {CODE, std::string("A,\0,", 4), "03/04/26,00:00:01,note,\"A,\""},
        {CODE, std::string("AB\0\"", 4), "03/04/26,00:00:01,note,AB"},
        {TIME + 4, std::string("\0\",", 3), "03/04/26,00:0,note,NONE"},
        {TIME, "00,00:01", "03/04/26,\"00,00:01\",note,NONE"},
    };
    for (const raw_case& c : cases) {
        SCOPED_TRACE(c.line);
        log_record record = make_record(rec{"03/04/26", "00:00:01", "note", "NONE"});
        std::memcpy(reinterpret_cast<char*>(&record) + c.offset, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(comma_line(record), c.line + "\r\n");
    }
}

TEST(ExportEncoders, TheLongestCommaDelimitedLinesStayWithinTheirRoom) {
    // every byte of every field a double quote (each doubled, the field quoted) or a comma
    // (the field quoted, copied in whole words): the line is as long as a line gets, and the
    // encoder writes nothing beyond COMMA_RECORD_ROOM
    for (char fill : {'"', ','}) {
        SCOPED_TRACE(fill);
        log_record record;
        std::memset(&record, fill, sizeof record);
        std::string line = comma_line(record);
        size_t doubled = fill == '"' ? 2 : 1;
        EXPECT_EQ(line, "\"" + std::string(8 * doubled, fill) + "\",\"" + std::string(8 * doubled, fill) + "\",\"" +
                            std::string(53 * doubled, fill) + "\",\"" + std::string(6 * doubled, fill) + "\"\r\n");
    }
}

TEST(ExportEncoders, FixedLengthRecords) {
    // the inactive mark cleared, the fields without their zero bytes, no line end
    const rec cases[] = {
        {"01/01/26", "00:00:00", "Record 5", "NONE"},
        off("12/31/79", "99:59:59", "Inactive", "OLD"),
        {"06/15/90", "01:02:03", "", ""},
    };
    for (const rec& r : cases) {
        SCOPED_TRACE(r.date);
        EXPECT_EQ(fixed_bytes(make_record(r)),
                  std::string(r.date) + r.time + blank_padded(r.note, 53) + blank_padded(r.code, 6));
    }
}

TEST(ExportEncoders, DbaseRecords) {
    // "*" marks an inactive record; the date as YYYYMMDD through the century window
    struct dbase_case {
        rec record;
        const char* head;           // deletion mark and date as written
    };
    const dbase_case cases[] = {
        {{"01/15/90", "01:02:03", "Call back", "NONE"}, " 19900115"},
        {off("06/30/99", "00:10:00", "Inactive one", "OLD"), "*19990630"},
        {{"12/22/26", "23:59:59", "This year, \"quoted\"", "NEW"}, " 20261222"},
        {{"01/01/80", "00:00:01", "", "A"}, " 19800101"},
        {{"12/31/79", "00:00:01", "", "B"}, " 20791231"},
        {{"02/29/00", "00:00:01", "", "C"}, " 20000229"},
    };
    for (const dbase_case& c : cases) {
        SCOPED_TRACE(c.record.date);
        EXPECT_EQ(dbase_bytes(make_record(c.record)), std::string(c.head) + c.record.time +
                                                          blank_padded(c.record.note, 53) +
                                                          blank_padded(c.record.code, 6));
    }
}

TEST(ExportEncoders, DbaseHeaderBlock) {
    dbase_header header;
    make_dbase_header(&header, 300, "12/22/26");
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&header);
    EXPECT_EQ(b[0], 0x03);
    EXPECT_EQ(b[1], 126);                   // 2026 - 1900
    EXPECT_EQ(b[2], 12);
    EXPECT_EQ(b[3], 22);
    EXPECT_EQ(b[4] | b[5] << 8 | b[6] << 16 | b[7] << 24, 300);
    EXPECT_EQ(b[8] | b[9] << 8, 162);
    EXPECT_EQ(b[10] | b[11] << 8, 76);
    const char* names[] = {"DATE", "TIME", "NOTE", "CODE"};
    const char types[] = {'D', 'C', 'C', 'C'};
    const int lengths[] = {8, 8, 53, 6};
    for (int i = 0; i < 4; ++i) {
        const uint8_t* f = b + 32 + 32 * i;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(f), 11), std::string(names[i]) + std::string(7, '\0'));
        EXPECT_EQ(f[11], uint8_t(types[i]));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(f + 12), 4),
                  types[i] == 'C' ? std::string("\x0F\x00\xF7\x4F", 4) : std::string(4, '\0'));
        EXPECT_EQ(f[16], lengths[i]);
        EXPECT_EQ(f[17], 0);
    }
    EXPECT_EQ(b[160], 0x0D);
    EXPECT_EQ(b[161], 0x00);
    make_dbase_header(&header, 1, "01/01/80");
    EXPECT_EQ(header.year, 80);

    // Append takes a table only with this export's header block: one byte off refuses it
    EXPECT_TRUE(dbase_header_matches(&header));
    struct change {
        size_t offset;
        uint8_t value;
    };
    const change changes[] = {
        {0, 0x83},                  // a version with a memo file
        {8, 161},                   // header size
        {10, 77},                   // record size
        {32 + 0, 'X'},              // the first field's name
        {32 + 32 + 11, 'N'},        // TIME numeric
        {32 + 64 + 16, 54},         // NOTE's length
        {32 + 96 + 17, 1},          // CODE with decimals
        {160, 0x00},                // the terminator
    };
    for (const change& c : changes) {
        SCOPED_TRACE(c.offset);
        dbase_header other = header;
        reinterpret_cast<uint8_t*>(&other)[c.offset] = c.value;
        EXPECT_FALSE(dbase_header_matches(&other));
    }
    // the count and the date do not matter
    dbase_header other = header;
    other.record_count = 12345;
    other.year = 99;
    EXPECT_TRUE(dbase_header_matches(&other));
}

// What the field-by-field encoder makes of the record's four fields.
std::string field_by_field(const log_record& r) {
    std::vector<uint8_t> out(COMMA_RECORD_ROOM);
    char date[8];
    std::memcpy(date, r.DATE, 8);
    date[0] = char(date[0] & ~LOG_INACTIVE_MARK);
    uint8_t* end = encode_delimited_field(date, 8, ',', out.data());
    end = encode_delimited_field(r.TIME, 8, ',', end);
    end = encode_delimited_field(r.NOTE, 53, ',', end);
    end = encode_delimited_field(r.CODE, 6, '\n', end);
    return std::string(reinterpret_cast<const char*>(out.data()), size_t(end - out.data()));
}

log_record plain_record() {
    log_record r;
    std::memcpy(r.DATE, "03/04/26", 9);
    std::memcpy(r.TIME, "01:02:03", 9);
    std::memset(r.NOTE, 'n', 53);
    r.NOTE[53] = 0;
    std::memcpy(r.CODE, "CLIENT", 7);
    return r;
}

struct field_at {
    const char* name;
    size_t offset, width;
};
const field_at FIELDS[] = {{"DATE", offsetof(log_record, DATE), 8},
                           {"TIME", offsetof(log_record, TIME), 8},
                           {"NOTE", offsetof(log_record, NOTE), 53},
                           {"CODE", offsetof(log_record, CODE), 6}};

TEST(CommaRecord, OneSpecialByteInOneFieldAtEveryPosition) {
    // a comma, a quote, a line end, a zero byte, another control character, or a blank in
    // one field only, at each of its positions; the other fields plain
    // ... and bytes just below and above the comma, which need no quoting
    const char specials[] = {',', '"', '\r', '\n', '\0', '\x01', ' ', '\x1F', char(0x80 | ','), '!', '\'', '+', '-'};
    int quoted = 0;
    for (const field_at& f : FIELDS)
        for (size_t i = 0; i < f.width; ++i)
            for (char c : specials) {
                log_record r = plain_record();
                reinterpret_cast<char*>(&r)[f.offset + i] = c;
                const std::string line = comma_line(r);
                ASSERT_EQ(line, field_by_field(r)) << f.name << " byte " << i << " = " << int(uint8_t(c));
                quoted += line.find('"') != std::string::npos;
            }
    EXPECT_GT(quoted, 0);
    // the zero bytes behind the fields are no part of them, whatever they hold
    for (size_t at : {size_t(8), size_t(17), size_t(71), size_t(78)})
        for (char c : specials) {
            log_record r = plain_record();
            reinterpret_cast<char*>(&r)[at] = c;
            ASSERT_EQ(comma_line(r), "03/04/26,01:02:03," + std::string(53, 'n') + ",CLIENT\r\n")
                << "byte " << at << " = " << int(uint8_t(c));
        }
}

TEST(CommaRecord, FieldsOfEveryLengthAndTheInactiveMark) {
    // trailing blanks at every length of each field, with and without the mark
    for (const field_at& f : FIELDS)
        for (size_t length = 0; length <= f.width; ++length)
            for (bool inactive : {false, true}) {
                log_record r = plain_record();
                std::memset(reinterpret_cast<char*>(&r) + f.offset + length, ' ', f.width - length);
                set_record_inactive(&r, inactive);
                ASSERT_EQ(comma_line(r), field_by_field(r)) << f.name << " length " << length << " inactive " << inactive;
            }
    log_record r = plain_record();
    set_record_inactive(&r, true);
    EXPECT_EQ(comma_line(r), "03/04/26,01:02:03," + std::string(53, 'n') + ",CLIENT\r\n");
}

TEST(CommaRecord, SeededRandomRecords) {
    // every byte of the record, its zero bytes too, drawn from the bytes that matter
    const char alphabet[] = {' ', ' ', ' ', 'a', 'Z', '0', ',', '"', '\r', '\n', '\0', '\t', '(', '-',
                             char(0x80), char(0xB0), char(0xFF), char(0xA2), char(0xAC), '\x1F'};
    std::mt19937 random(16);
    for (int n = 0; n < 20000; ++n) {
        log_record r;
        char* bytes = reinterpret_cast<char*>(&r);
        // plain records with blanks here and there, with a few bytes of the alphabet, and
        // wholly random ones
        const int kind = n % 4;
        r = plain_record();
        for (int i = 0; i < LOG_RECORD_SIZE; ++i) {
            if (kind == 1 && random() % 8 == 0)
                bytes[i] = ' ';
            else if ((kind == 2 && random() % 16 == 0) || kind == 3)
                bytes[i] = alphabet[random() % sizeof alphabet];
        }
        ASSERT_EQ(comma_line(r), field_by_field(r)) << "record " << n;
    }
}

}  // namespace
