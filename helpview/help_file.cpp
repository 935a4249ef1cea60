// Reading a help file: one line at a time, from the first line, as often as needed. The
// file ends at its physical end or at the first 1Ah byte; text after the last line feed is
// no line, and so is a line that runs on past HELP_LINE_SCAN_LIMIT characters: the file ends
// there.
#include <cctype>
#include <cstring>

#include "helpview/viewer.h"
#include "pc/dos_files.h"

namespace helpview {

bool starts_with_nocase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        if (!*text) return false;
        if (std::toupper(static_cast<unsigned char>(*text)) != std::toupper(static_cast<unsigned char>(*prefix)))
            return false;
    }
    return true;
}

int help_open() {
    help_close();
    kwido.file_ended = false;
    kwido.terminators_read = 0;
    kwido.line[0] = 0;
    kwido.line_length = 0;
    if (pc::dos_parse_file_name(kwido.file_name, &kwido.file) != 0) return pc::DOSERR_FILE_NOT_FOUND;
    return pc::dos_file_open(&kwido.file);
}

void help_close() { pc::dos_file_close(&kwido.file); }

int help_read_line() {
    kwido.line_length = 0;
    kwido.line[0] = 0;
    if (kwido.file_ended) return 0;
    int length = 0;
    for (;;) {
        uint8_t b;
        if (!pc::dos_file_read_byte(&kwido.file, &b) || b == 0x1A || length == HELP_LINE_SCAN_LIMIT) {
            // An open line at the end of the file is dropped.
            kwido.file_ended = true;
            kwido.line[0] = 0;
            return 0;
        }
        if (b == 0x0A) break;
        if (length < HELP_LINE_MAX) kwido.line[length] = char(b);
        ++length;
    }
    if (length > HELP_LINE_MAX) length = HELP_LINE_MAX;
    if (length > 0 && kwido.line[length - 1] == 0x0D) --length;
    kwido.line[length] = 0;
    kwido.line_length = length;
    if (kwido.line[0] == '~') ++kwido.terminators_read;
    return 1;
}

int line_class() {
    if (kwido.line[0] == ';') return COMMENT_LINE;
    if (kwido.line[0] == '~') return TERMINATOR_LINE;
    return TEXT_LINE;
}

namespace {

// The next line that is not a comment line; 0 at the end of the file.
int read_non_comment() {
    while (help_read_line())
        if (line_class() != COMMENT_LINE) return 1;
    return 0;
}

}  // namespace

int read_file_start() {
    if (!read_non_comment() || line_class() == TERMINATOR_LINE) return 1;
    std::memcpy(kwido.date_text, kwido.line, size_t(kwido.line_length) + 1);
    kwido.date_length = kwido.line_length;
    if (!read_non_comment()) return 1;
    if (kwido.line[0] < '1' || kwido.line[0] > '9') return 1;
    int value = 0;
    for (const char* p = kwido.line; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > 32767) value = 32767;
    }
    kwido.n = int16_t(value);
    return 0;
}

int scan_header_block() {
    while (help_read_line()) {
        if (line_class() == TERMINATOR_LINE) return 0;
        if (std::strncmp(kwido.line, "PRINTOK", 7) == 0) kwido.printing_allowed = true;
    }
    return 1;
}

int read_title() {
    kwido.has_title = false;
    kwido.title[0] = 0;
    kwido.title_length = 0;
    if (!read_non_comment()) return 1;   // date line
    if (!read_non_comment()) return 1;   // count line
    while (help_read_line()) {
        if (line_class() == TERMINATOR_LINE) return 0;
        if (starts_with_nocase(kwido.line, "TITLE:")) {
            // The title begins after "TITLE:" and its separating character.
            const int length = kwido.line_length > 7 ? kwido.line_length - 7 : 0;
            std::memcpy(kwido.title, kwido.line + 7, size_t(length));
            kwido.title[length] = 0;
            kwido.title_length = length;
            kwido.has_title = true;
            return 0;
        }
    }
    return 1;
}

}  // namespace helpview
