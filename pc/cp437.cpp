/*
 * Translates between code page 437 bytes and Unicode, with UTF-8 as the text form. Two literal
 * tables give the code point of a byte; the UTF-8 table and the sorted reverse index are both
 * computed from that one function, so a changed glyph reaches every direction. Each computed table
 * is a local static, built by the first call that needs it and only read afterwards. Text
 * conversion decodes one UTF-8 sequence at a time and hands each code point beyond ASCII to the
 * reverse look-up.
 */
#include "pc/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace pc {
namespace {

// The glyphs of 00h-1Fh (00h blank) and 80h-FFh; 20h-7Eh are ASCII and 7Fh is the house.
constexpr char16_t LOW[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,   // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,   // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,   // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,   // 18-1F
};

constexpr char16_t HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,   // 80-87
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,   // 88-8F
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,   // 90-97
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,   // 98-9F
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,   // A0-A7
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,   // A8-AF
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,   // B0-B7
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,   // B8-BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,   // C0-C7
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,   // C8-CF
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,   // D0-D7
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,   // D8-DF
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,   // E0-E7
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,   // E8-EF
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,   // F0-F7
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,   // F8-FF
};

// The bytes carry no terminator, so the length has to travel with them.
struct Utf8Glyph {
    char bytes[4];
    uint8_t length;
};

std::array<Utf8Glyph, 256> build_utf8() {
    std::array<Utf8Glyph, 256> t{};
    // Byte 80h, for example, becomes U+00C7 and is stored as C3 87 with length 2.
    for (int b = 0; b < 256; ++b) t[size_t(b)].length = uint8_t(utf8_encode(cp437_to_unicode(uint8_t(b)), t[size_t(b)].bytes));
    return t;
}

const std::array<Utf8Glyph, 256>& utf8_table() {
    // The views cp437_utf8 returns point into this array, so it must live as long as the program
    // and never change after it is built.
    static const std::array<Utf8Glyph, 256> table = build_utf8();
    return table;
}

}  // namespace

char32_t cp437_to_unicode(uint8_t byte) {
    if (byte < 0x20) return LOW[byte];
    if (byte < 0x7F) return byte;
    if (byte == 0x7F) return 0x2302;
    // The table starts at 80h: byte E1h reads entry 61h, U+00DF.
    return HIGH[byte - 0x80];
}

std::string_view cp437_utf8(uint8_t byte) {
    const Utf8Glyph& g = utf8_table()[byte];
    return std::string_view(g.bytes, g.length);
}

// Writes from out[0] on without a terminator; the leading byte carries the sequence length, each
// later byte six bits, highest first.
int utf8_encode(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        // U+2588 splits into 2h, 16h and 08h and gives E2 96 88.
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

namespace {

// Every glyph's code point with its byte, sorted for the look-up the other way round.
struct Cp437Index {
    // Byte 00h is left out because its blank glyph is the same code point as 20h; byte b starts in
    // slot b - 1.
    std::array<std::pair<char32_t, uint8_t>, 255> pairs{};
    Cp437Index() {
        for (int b = 1; b < 256; ++b) pairs[size_t(b - 1)] = {cp437_to_unicode(uint8_t(b)), uint8_t(b)};
        std::sort(pairs.begin(), pairs.end());
    }
};

}  // namespace

uint8_t unicode_to_cp437(char32_t cp) {
    if (cp == 0 || cp == U' ') return 0x20;
    // U+007F is not taken here: byte 7Fh shows the house, so that code point finds no entry and
    // ends as '?', as do U+0001 to U+001F.
    if (cp >= 0x21 && cp < 0x7F) return uint8_t(cp);
    static const Cp437Index index;
    // Pairs compare by code point first, and no stored byte is below 0, so the search lands on the
    // entry for cp if there is one.
    auto it = std::lower_bound(index.pairs.begin(), index.pairs.end(), std::make_pair(cp, uint8_t(0)));
    if (it != index.pairs.end() && it->first == cp) return it->second;
    return '?';
}

std::string utf8_to_cp437(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint8_t lead = uint8_t(text[i]);
        // A continuation byte (80h-BFh) or F8h and above cannot start a sequence and gets length
        // 0.
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        // The length is checked against the end of the text before the loop reads any continuation
        // byte.
        bool whole = length > 0 && i + size_t(length) <= text.size();
        for (int k = 1; whole && k < length; ++k) {
            uint8_t next = uint8_t(text[i + size_t(k)]);
            whole = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Only the leading byte is dropped, so a good character right after a broken sequence
        // survives: E2 41 gives "?A".
        if (!whole) {
            out += '?';
            ++i;
            continue;
        }
        // ASCII bypasses the look-up, which would turn control characters such as a line feed into
        // '?'.
        out += char(lead < 0x80 ? lead : unicode_to_cp437(cp));
        i += size_t(length);
    }
    return out;
}

}  // namespace pc
