// The three export formats as plain functions over a record: Comma Delimited text, Fixed
// Length records and dBASE III records with the table's header block.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "logman/export_encoders.h"

namespace logman {
using namespace logdb;

namespace {

struct field_spec {
    const char* name;
    char type;
    uint8_t length;
};
const field_spec DBASE_FIELDS[4] = {{"DATE", 'D', 8}, {"TIME", 'C', 8}, {"NOTE", 'C', 53}, {"CODE", 'C', 6}};
const uint8_t CHARACTER_ADDRESS[4] = {0x0F, 0x00, 0xF7, 0x4F};

// --- the three formats ---------------------------------------------------------------------

// A record's fields are looked at eight bytes at a time, the first byte the lowest.
static_assert(std::endian::native == std::endian::little);
constexpr uint64_t ONES = 0x0101010101010101ULL;
constexpr uint64_t TOP_BITS = 0x8080808080808080ULL;
constexpr uint64_t BLANKS = 0x2020202020202020ULL;

uint64_t word_at(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// The bits of the first n bytes of a word (n from 1 to 7).
constexpr uint64_t first_bytes(int n) {
    return (uint64_t(1) << (8 * n)) - 1;
}

// The first n bytes of w, then blanks.
uint64_t blank_behind(uint64_t w, int n) {
    return (w & first_bytes(n)) | (BLANKS & ~first_bytes(n));
}

// Nonzero when a byte of w is below 20h (a zero that ends the text, a line end, another
// control character), a double quote or a comma: such a field is looked at exactly.
uint64_t maybe_special(uint64_t w) {
    uint64_t quote = w ^ (ONES * '"'), comma = w ^ (ONES * ',');
    return (((w - ONES * 0x20) & ~w) | ((quote - ONES) & ~quote) | ((comma - ONES) & ~comma)) & TOP_BITS;
}

// The number of two characters, a character that is not a digit counting as 0.
int two_digits(const char* text) {
    const unsigned tens = unsigned(uint8_t(text[0])) - '0', ones = unsigned(uint8_t(text[1])) - '0';
    return int((tens < 10 ? tens : 0) * 10 + (ones < 10 ? ones : 0));
}

void plain_date(const log_record* record, char* date) {
    std::memcpy(date, record->DATE, 8);
    date[0] = char(date[0] & ~LOG_INACTIVE_MARK);
}

// The top bit of every byte of w that is zero.
uint64_t zero_bytes(uint64_t w) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    return ~(((w & low7) + low7) | w | low7);
}

uint64_t bytes_equal(uint64_t w, char c) {
    return zero_bytes(w ^ (ONES * uint8_t(c)));
}

// The most words of a field: enough for the 53 characters of NOTE.
constexpr int FIELD_WORDS = 7;

// A field given as count words, blanks behind its width, as Comma Delimited text at out;
// returns the end. The text ends at a zero byte; without its trailing blanks it is quoted
// when it holds a comma, a double quote or a line end. All words are copied to out (the
// room of the field takes them), which then moves on by the text's length.
[[gnu::always_inline]] inline uint8_t* put_words(uint8_t* out, uint64_t* words, int count, char separator) {
    uint64_t maybe = 0;
    for (int k = 0; k < count; ++k)
        maybe |= maybe_special(words[k]);
    uint64_t quotes = 0;
    bool quoted = false;
    if (maybe) {
        // the text ends at its first zero byte: from there on the field counts as blanks
        int k = 0;
        while (k < count && zero_bytes(words[k]) == 0)
            ++k;
        if (k < count) {
            int n = std::countr_zero(zero_bytes(words[k])) / 8;
            words[k] = n == 0 ? BLANKS : blank_behind(words[k], n);
            while (++k < count)
                words[k] = BLANKS;
        }
        // a special character is no blank: it is before the trailing blanks
        uint64_t line_ends = 0, commas = 0;
        for (int w = 0; w < count; ++w) {
            quotes |= bytes_equal(words[w], '"');
            commas |= bytes_equal(words[w], ',');
            line_ends |= bytes_equal(words[w], '\r') | bytes_equal(words[w], '\n');
        }
        quoted = (quotes | commas | line_ends) != 0;
    }
    int k = count - 1;
    while (k >= 0 && words[k] == BLANKS)
        --k;
    int length = k < 0 ? 0 : 8 * k + (63 - std::countl_zero(words[k] ^ BLANKS)) / 8 + 1;
    if (quoted)
        *out++ = '"';
    if (quotes == 0) {
        // word by word: one block copy of a few words is slower
        for (int w = 0; w < count; ++w)
            std::memcpy(out + 8 * w, &words[w], 8);
        out += length;
    } else {
        const char* text = reinterpret_cast<const char*>(words);
        for (int i = 0; i < length; ++i) {
            if (text[i] == '"')
                *out++ = '"';
            *out++ = uint8_t(text[i]);
        }
    }
    if (quoted)
        *out++ = '"';
    if (separator == '\n')
        *out++ = '\r';
    *out++ = uint8_t(separator);
    return out;
}

}  // namespace

uint8_t* encode_delimited_field(const char* field, int width, char separator, uint8_t* out) {
    uint64_t words[FIELD_WORDS];
    if (width > int(sizeof words))
        width = int(sizeof words);
    std::memset(words, ' ', sizeof words);
    std::memcpy(words, field, size_t(width));
    return put_words(out, words, (width + 7) / 8, separator);
}


void make_dbase_header(dbase_header* header, uint32_t count, const char* today) {
    std::memset(header, 0, sizeof *header);
    header->version = 0x03;
    header->year = uint8_t(window_year(two_digits(today + 6)) - 1900);
    header->month = uint8_t(two_digits(today));
    header->day = uint8_t(two_digits(today + 3));
    header->record_count = count;
    header->header_size = DBASE_HEADER_SIZE;
    header->record_size = DBASE_RECORD_SIZE;
    for (int i = 0; i < 4; ++i) {
        dbase_field& f = header->fields[i];
        std::memcpy(f.name, DBASE_FIELDS[i].name, 4);
        f.type = DBASE_FIELDS[i].type;
        if (f.type == 'C')
            std::memcpy(f.address, CHARACTER_ADDRESS, 4);
        f.length = DBASE_FIELDS[i].length;
    }
    header->terminator[0] = 0x0D;
}

// A table with this export's header block and four fields.
bool dbase_header_matches(const dbase_header* header) {
    if (header->version != 0x03 || header->header_size != DBASE_HEADER_SIZE ||
        header->record_size != DBASE_RECORD_SIZE || header->terminator[0] != 0x0D)
        return false;
    for (int i = 0; i < 4; ++i) {
        const dbase_field& f = header->fields[i];
        if (std::strncmp(f.name, DBASE_FIELDS[i].name, sizeof f.name) != 0 ||
            f.type != DBASE_FIELDS[i].type || f.length != DBASE_FIELDS[i].length || f.decimals != 0)
            return false;
    }
    return true;
}

uint8_t* encode_dbase_record(const log_record* record, uint8_t* r) {
    const char* bytes = reinterpret_cast<const char*>(record);
    const uint64_t word = word_at(bytes);
    r[0] = (word & LOG_INACTIVE_MARK) != 0 ? '*' : ' ';
    // YYYYMMDD: the century by the window, then YY, MM and DD of DATE ("MM/DD/YY", its bytes
    // from the lowest), put together as one word
    const uint64_t date = word & ~uint64_t(LOG_INACTIVE_MARK);
    const char* century = window_year(two_digits(bytes + 6)) < 2000 ? "19" : "20";
    uint16_t first_two;
    std::memcpy(&first_two, century, 2);
    const uint64_t ymd = uint64_t(first_two) | (date >> 48 & 0xFFFF) << 16 | (date & 0xFFFF) << 32 |
                         (date >> 24 & 0xFFFF) << 48;
    std::memcpy(r + 1, &ymd, 8);
    std::memcpy(r + 9, record->TIME, 8);
    std::memcpy(r + 17, record->NOTE, 53);
    std::memcpy(r + 70, record->CODE, 6);
    return r + DBASE_RECORD_SIZE;
}

uint8_t* encode_fixed_record(const log_record* record, uint8_t* r) {
    plain_date(record, reinterpret_cast<char*>(r));
    std::memcpy(r + 8, record->TIME, 8);
    std::memcpy(r + 16, record->NOTE, 53);
    std::memcpy(r + 69, record->CODE, 6);
    return r + FIXED_RECORD_SIZE;
}

namespace {

// The fields' offsets in the record: DATE 0-7, TIME 9-16, NOTE 18-70, CODE 72-77; bytes 8,
// 17, 71 and 78 hold the zero bytes that end the texts.
constexpr int TIME_AT = offsetof(log_record, TIME), NOTE_AT = offsetof(log_record, NOTE);
constexpr int CODE_AT = offsetof(log_record, CODE);
static_assert(TIME_AT == 9 && NOTE_AT == 18 && CODE_AT == 72 && LOG_RECORD_SIZE == 79);

// The record's bytes as bit masks, bit i for byte i: bytes 0 to 63 in low, 64 to 78 in
// high (the inactive mark of the first byte cleared). special: a byte below 20h or a double
// quote, which the field-by-field encoder has to look at; comma: a comma, which only quotes
// its field; filled: a byte that is not a blank.
struct record_bytes {
    uint64_t special_low, comma_low, filled_low;
    uint32_t special_high, comma_high, filled_high;
};

#if defined(__SSE2__)
// Sixteen bytes at a time: the record in five loads, the last one over bytes 63 to 78.
record_bytes classify(const char* bytes) {
    const __m128i below_blank = _mm_set1_epi8(0x1F), quote = _mm_set1_epi8('"');
    const __m128i comma = _mm_set1_epi8(','), blank = _mm_set1_epi8(' '), zero = _mm_setzero_si128();
    uint32_t special[5], commas[5], filled[5];
    const int at[5] = {0, 16, 32, 48, 63};
    for (int i = 0; i < 5; ++i) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at[i]));
        if (i == 0)
            v = _mm_and_si128(v, _mm_setr_epi8(0x7F, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
        __m128i s = _mm_or_si128(_mm_cmpeq_epi8(_mm_subs_epu8(v, below_blank), zero), _mm_cmpeq_epi8(v, quote));
        special[i] = uint32_t(_mm_movemask_epi8(s));
        commas[i] = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, comma)));
        filled[i] = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank))) ^ 0xFFFFu;
    }
    auto low = [](const uint32_t* m) {
        return uint64_t(m[0]) | uint64_t(m[1]) << 16 | uint64_t(m[2]) << 32 | uint64_t(m[3]) << 48;
    };
    return {low(special), low(commas), low(filled), special[4] >> 1, commas[4] >> 1, filled[4] >> 1};
}
#else
record_bytes classify(const char* bytes) {
    record_bytes r = {};
    for (int i = 0; i < LOG_RECORD_SIZE; ++i) {
        uint8_t b = uint8_t(bytes[i]);
        if (i == 0)
            b &= uint8_t(~LOG_INACTIVE_MARK);
        bool special = b < 0x20 || b == '"', comma = b == ',', filled = b != ' ';
        if (i < 64) {
            r.special_low |= uint64_t(special) << i;
            r.comma_low |= uint64_t(comma) << i;
            r.filled_low |= uint64_t(filled) << i;
        } else {
            r.special_high |= uint32_t(special) << (i - 64);
            r.comma_high |= uint32_t(comma) << (i - 64);
            r.filled_high |= uint32_t(filled) << (i - 64);
        }
    }
    return r;
}
#endif

constexpr uint64_t FIELDS_LOW = 0xFFull | 0xFFull << TIME_AT | ~uint64_t(0) << NOTE_AT;
constexpr uint32_t FIELDS_HIGH = 0x7Fu | 0x3Fu << (CODE_AT - 64);

// The four fields' bits of a record's masks, each from bit 0: DATE, TIME, NOTE, CODE.
struct field_bits {
    uint64_t date, time, note, code;
};
field_bits fields_of(uint64_t low, uint32_t high) {
    return {low & 0xFF, low >> TIME_AT & 0xFF, low >> NOTE_AT | uint64_t(high & 0x7F) << (64 - NOTE_AT),
            high >> (CODE_AT - 64) & 0x3F};
}

// The length of a field without its trailing blanks, from the bits of its filled bytes
// (at most 62 of them): the highest set bit's place plus one, 0 for none, without a branch.
int filled_length(uint64_t filled) {
    return 63 - std::countl_zero(filled << 1 | 1);
}

// A field of width bytes (no special byte in it) as its text without the trailing blanks,
// between double quotes when quoted, then the separator (a line feed as "\r\n"); all width
// bytes are copied to out.
template <int width>
uint8_t* put_field(uint8_t* out, const char* field, int length, bool quoted, char separator) {
    *out = '"';
    out += quoted;
    std::memcpy(out, field, width);
    out += length;
    *out = '"';
    out += quoted;
    if (separator == '\n')
        *out++ = '\r';
    *out++ = uint8_t(separator);
    return out;
}

// The line of a record that needs no quoting: DATE (its mark cleared) and CODE given as
// words, their first bytes the lowest, and the blanks of NOTE (bytes 18 to 70) and CODE as
// bits. Each field goes out as it is without its trailing blanks; a few bytes behind the
// line's end are written over.
[[gnu::always_inline]] inline uint8_t* unquoted_line(const char* bytes, uint64_t date, uint64_t code,
                                                      uint64_t note_blanks, uint64_t code_blanks, uint8_t* out) {
    std::memcpy(out, &date, 8);
    out[8] = ',';
    std::memcpy(out + 9, bytes + TIME_AT, 8);
    out[17] = ',';
    out += 18;
    std::memcpy(out, bytes + NOTE_AT, 53);
    out += filled_length(~note_blanks & ((uint64_t(1) << 53) - 1));
    *out++ = ',';
    std::memcpy(out, &code, 8);
    out += filled_length(~code_blanks & 0x3F);
    std::memcpy(out, "\r\n", 2);
    return out + 2;
}

// A record that the quick look at the record in encode_comma_record cannot write: looked
// at exactly. Without a byte that needs the field-by-field encoder, its fields go out as
// they are, each between quotes when it holds a comma.
[[gnu::noinline]] uint8_t* comma_record_exactly(const log_record* record, uint8_t* out) {
    const char* bytes = reinterpret_cast<const char*>(record);
    record_bytes b = classify(bytes);
    if (((b.special_low & FIELDS_LOW) | (b.special_high & FIELDS_HIGH)) != 0)
        return encode_comma_fields(record, out);
    const field_bits commas = fields_of(b.comma_low, b.comma_high);
    const field_bits filled = fields_of(b.filled_low, b.filled_high);
    uint8_t* date = out + (commas.date != 0);
    out = put_field<8>(out, bytes, filled_length(filled.date), commas.date != 0, ',');
    *date = uint8_t(*date & ~LOG_INACTIVE_MARK);
    out = put_field<8>(out, bytes + TIME_AT, filled_length(filled.time), commas.time != 0, ',');
    out = put_field<53>(out, bytes + NOTE_AT, filled_length(filled.note), commas.note != 0, ',');
    return put_field<6>(out, bytes + CODE_AT, filled_length(filled.code), commas.code != 0, '\n');
}

}  // namespace

namespace {

#if defined(__SSE2__)
uint8_t* comma_record_16(const log_record* record, uint8_t* out) {
    // The usual record in one look: DATE and TIME whole (no blank, no byte up to a comma),
    // NOTE and CODE without a byte up to a comma other than blanks. Such a record needs no
    // quoting: its fields go out as they are, without their trailing blanks. Any other record
    // (a comma, a quote, a control character, but also "(" or "'") is looked at exactly.
    const char* bytes = reinterpret_cast<const char*>(record);
    auto load = [bytes](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)); };
    // the inactive mark cleared, and the zero bytes behind the fields (8, 17, 71, 78) made
    // 40h, so that only the fields' bytes are looked at
    const __m128i v0 = _mm_or_si128(_mm_and_si128(load(0), _mm_setr_epi8(0x7F, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
                                    _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0));
    const __m128i v1 = _mm_or_si128(load(16), _mm_setr_epi8(0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    const __m128i v2 = load(32), v3 = load(48);
    const __m128i v4 = _mm_or_si128(load(63), _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0x40));
    const __m128i comma = _mm_set1_epi8(','), blank = _mm_set1_epi8(' '), zero = _mm_setzero_si128();
    auto up_to_comma = [&](__m128i v) { return _mm_cmpeq_epi8(_mm_subs_epu8(v, comma), zero); };
    const __m128i b1 = _mm_cmpeq_epi8(v1, blank), b2 = _mm_cmpeq_epi8(v2, blank);
    const __m128i b3 = _mm_cmpeq_epi8(v3, blank), b4 = _mm_cmpeq_epi8(v4, blank);
    // v1 holds TIME's last byte (16), which may not be a blank either
    const __m128i b1_note = _mm_and_si128(b1, _mm_setr_epi8(0, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const __m128i odd = _mm_or_si128(
        _mm_or_si128(up_to_comma(v0), _mm_andnot_si128(b1_note, up_to_comma(v1))),
        _mm_or_si128(_mm_andnot_si128(b2, up_to_comma(v2)),
                     _mm_or_si128(_mm_andnot_si128(b3, up_to_comma(v3)), _mm_andnot_si128(b4, up_to_comma(v4)))));
    if (_mm_movemask_epi8(odd) != 0)
        return comma_record_exactly(record, out);
    // the blanks of NOTE (bytes 18 to 70) and CODE (72 to 77)
    const uint64_t blanks1 = uint32_t(_mm_movemask_epi8(b1)), blanks2 = uint32_t(_mm_movemask_epi8(b2));
    const uint64_t blanks3 = uint32_t(_mm_movemask_epi8(b3)), blanks4 = uint32_t(_mm_movemask_epi8(b4));
    const uint64_t note_blanks = blanks1 >> 2 | blanks2 << 14 | blanks3 << 30 | (blanks4 & 0xFF) << 45;
    const uint64_t code_blanks = blanks4 >> 9;
    // DATE with the mark cleared, CODE from v4
    const uint64_t date = uint64_t(_mm_cvtsi128_si64(v0));
    const uint64_t code = uint64_t(_mm_cvtsi128_si64(_mm_srli_si128(v4, CODE_AT - 63)));
    return unquoted_line(bytes, date, code, note_blanks, code_blanks, out);
}
#endif

#if defined(__x86_64__)
// The same look, 32 bytes at a time: the record in three loads, the last over bytes 47 to 78.
[[gnu::target("avx2")]] uint8_t* comma_record_32(const log_record* record, uint8_t* out) {
    const char* bytes = reinterpret_cast<const char*>(record);
    // the inactive mark cleared, and the zero bytes behind the fields (8, 17; 71, 78) made 40h
    const __m256i a = _mm256_or_si256(
        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)),
                         _mm256_setr_epi8(0x7F, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
        _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         0, 0, 0, 0));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
    const __m256i c = _mm256_or_si256(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 47)),
        _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0,
                         0, 0x40));
    const __m256i comma = _mm256_set1_epi8(','), blank = _mm256_set1_epi8(' '), zero = _mm256_setzero_si256();
    const __m256i ba = _mm256_cmpeq_epi8(a, blank), bb = _mm256_cmpeq_epi8(b, blank);
    const __m256i bc = _mm256_cmpeq_epi8(c, blank);
    // a blank in DATE or TIME (bytes 0 to 16) is odd too
    const __m256i ba_note = _mm256_and_si256(
        ba, _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1,
                             -1, -1, -1, -1, -1, -1));
    const __m256i odd = _mm256_or_si256(
        _mm256_andnot_si256(ba_note, _mm256_cmpeq_epi8(_mm256_subs_epu8(a, comma), zero)),
        _mm256_or_si256(_mm256_andnot_si256(bb, _mm256_cmpeq_epi8(_mm256_subs_epu8(b, comma), zero)),
                        _mm256_andnot_si256(bc, _mm256_cmpeq_epi8(_mm256_subs_epu8(c, comma), zero))));
    if (_mm256_movemask_epi8(odd) != 0)
        return comma_record_exactly(record, out);
    // the blanks of NOTE (bytes 18 to 70) and CODE (72 to 77)
    const uint64_t blanks_a = uint32_t(_mm256_movemask_epi8(ba)), blanks_b = uint32_t(_mm256_movemask_epi8(bb));
    const uint64_t blanks_c = uint32_t(_mm256_movemask_epi8(bc));
    const uint64_t note_blanks = blanks_a >> 18 | blanks_b << 14 | (blanks_c >> 17 & 0x7F) << 46;
    const uint64_t code_blanks = blanks_c >> 25;
    // DATE with the mark cleared, CODE from c's upper half (bytes 63 to 78)
    const uint64_t date = uint64_t(_mm_cvtsi128_si64(_mm256_castsi256_si128(a)));
    const uint64_t code = uint64_t(_mm_cvtsi128_si64(_mm_srli_si128(_mm256_extracti128_si256(c, 1), CODE_AT - 63)));
    return unquoted_line(bytes, date, code, note_blanks, code_blanks, out);
}
#endif

}  // namespace

int comma_encoders(comma_encoder encoders[2]) {
    int n = 0;
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        encoders[n++] = comma_record_32;
#endif
#if defined(__SSE2__)
    encoders[n++] = comma_record_16;
#else
    encoders[n++] = comma_record_exactly;
#endif
    return n;
}

namespace {

// The way encode_comma_record takes, chosen once as the program starts.
comma_encoder first_comma_encoder() {
#if defined(__x86_64__)
    __builtin_cpu_init();   // the processor's features may not be known yet this early
#endif
    comma_encoder encoders[2];
    (void)comma_encoders(encoders);
    return encoders[0];
}
const comma_encoder CHOSEN_COMMA_ENCODER = first_comma_encoder();

}  // namespace

uint8_t* encode_comma_record(const log_record* record, uint8_t* out) {
    return CHOSEN_COMMA_ENCODER(record, out);
}

// Field by field, each looked at for what needs quoting.
uint8_t* encode_comma_fields(const log_record* record, uint8_t* out) {
    // the record's bytes by their offsets: a word may run into the next field, never past
    // the record
    const char* bytes = reinterpret_cast<const char*>(record);
    uint64_t date = word_at(bytes + offsetof(log_record, DATE)) & ~uint64_t(LOG_INACTIVE_MARK);
    uint64_t time = word_at(bytes + offsetof(log_record, TIME));
    uint64_t note[FIELD_WORDS];
    for (int k = 0; k < FIELD_WORDS; ++k)
        note[k] = word_at(bytes + offsetof(log_record, NOTE) + 8 * k);
    note[6] = blank_behind(note[6], 53 - 48);
    uint64_t code = blank_behind(word_at(bytes + offsetof(log_record, CODE) - 1) >> 8, 6);

    out = put_words(out, &date, 1, ',');
    out = put_words(out, &time, 1, ',');
    out = put_words(out, note, FIELD_WORDS, ',');
    return put_words(out, &code, 1, '\n');
}

}  // namespace logman
