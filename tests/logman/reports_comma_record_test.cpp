// The Comma Delimited line of a record, which looks at the whole record once and writes a
// record without a character that may need quoting straight out, against the field-by-field
// encoder (encode_delimited_field on each field), byte for byte: records with a special byte
// at every position of every field, fields of every length, and seeded random records.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "logman/export_encoders.h"

using namespace logdb;
using namespace logman;

namespace {

std::string comma_line(const log_record& r) {
    std::vector<uint8_t> out(COMMA_RECORD_ROOM);
    uint8_t* end = encode_comma_record(&r, out.data());
    return std::string(reinterpret_cast<const char*>(out.data()), size_t(end - out.data()));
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
    const char specials[] = {',', '"', '\r', '\n', '\0', '\x01', ' ', '\x1F', char(0x80 | ',')};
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
    const char alphabet[] = {' ', ' ', ' ', 'a', 'Z', '0', ',', '"', '\r', '\n', '\0', '\t',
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
