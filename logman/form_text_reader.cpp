// The form text file's sections, read through a small buffer (form_text_reader.h).
#include "logman/form_text_reader.h"

namespace logman {

namespace {

// Only ASCII counts: bytes from 80h up, such as accented letters, do not make a section present.
bool letter_or_digit(uint8_t b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

}  // namespace

void form_reader_init(form_reader* r, form_source source) {
    r->source = source;
    r->buffer_start = 0;
    r->buffer_count = 0;
    r->buffer_next = 0;
}

// A failed seek leaves the reader's fields as they were. A successful one drops the buffer, so the
// next form_byte reads from the source again.
int form_seek(form_reader* r, uint32_t offset) {
    if (r->source.seek(r->source.context, offset) != 0)
        return -1;
    r->buffer_start = offset;
    r->buffer_count = 0;
    r->buffer_next = 0;
    return 0;
}

uint32_t form_position(const form_reader* r) {
    return r->buffer_start + r->buffer_next;
}

int form_byte(form_reader* r, uint8_t* b) {
    // The buffer is used up: its start moves on by the bytes it held, so form_position gives the
    // same offset before and after a refill, even when a read came back short.
    if (r->buffer_next == r->buffer_count) {
        r->buffer_start += r->buffer_count;
        r->buffer_next = 0;
        r->buffer_count = 0;
        if (r->buffer_start >= FORM_TEXT_LIMIT)
            return 0;
        // Near the limit the read is cut down: with buffer_start 100 bytes below FORM_TEXT_LIMIT,
        // 100 bytes are asked for, not 512.
        uint32_t room = FORM_TEXT_LIMIT - r->buffer_start;
        uint32_t want = room < sizeof r->buffer ? room : uint32_t(sizeof r->buffer);
        uint32_t got = 0;
        // A count above the one asked for is an error too, since buffer_next would otherwise run
        // past the array.
        if (r->source.read(r->source.context, r->buffer, want, &got) != 0 || got > want)
            return -1;
        r->buffer_count = got;
        if (got == 0)
            return 0;
    }
    *b = r->buffer[r->buffer_next++];
    return 1;
}

int skip_section(form_reader* r) {
    for (;;) {
        uint8_t b = 0;
        int rc = form_byte(r, &b);
        if (rc <= 0)
            return rc;
        if (b == SECTION_MARK)
            return 1;
    }
}

int copy_section(form_reader* r, int* count, form_sink sink) {
    for (;;) {
        uint8_t b = 0;
        int rc = form_byte(r, &b);
        if (rc < 0)
            return -1;
        if (rc == 0 || b == SECTION_MARK)
            return 0;
        // Added to what the caller already counted: print_page_footer starts from 2.
        if (b == '\r')
            ++*count;
        if (!sink.put(sink.context, char(b)))
            return -1;
    }
}

void survey_sections(form_reader* r, form_survey* survey) {
    survey->present[SECTION_HEADER] = survey->present[SECTION_FOOTER] = survey->present[SECTION_END_TEXT] = false;
    survey->footer_lines = 0;
    if (form_seek(r, 0) < 0)
        return;
    for (int section = SECTION_HEADER; section <= SECTION_END_TEXT; ++section) {
        for (;;) {
            uint8_t b = 0;
            // An end or a read error stops the survey, and what was found so far stands.
            if (form_byte(r, &b) <= 0)
                return;
            if (b == SECTION_MARK)
                break;
            if (letter_or_digit(b))
                survey->present[section] = true;
            if (section == SECTION_FOOTER && b == '\r')
                ++survey->footer_lines;
        }
    }
}

int copy_end_text(form_reader* r, int* lines, int usable, int (*page_break)(void* context),
                  void* break_context, form_sink sink) {
    for (;;) {
        uint8_t b = 0;
        int rc = form_byte(r, &b);
        if (rc < 0)
            return -1;
        if (rc == 0 || b == SECTION_MARK)
            return 0;
        if (b == '\n' && ++*lines >= usable) {
            // Taken after the line feed was read, so going back does not read it twice. The seek
            // is needed because the hook may move both the source and the buffer.
            uint32_t position = form_position(r);
            int page = page_break(break_context);
            if (page < 0 || form_seek(r, position) < 0)
                return -1;
            *lines = page;
        }
        if (!sink.put(sink.context, char(b)))
            return -1;
    }
}

}  // namespace logman
