// The form text file "CTLOGP.F01" as its format has it: up to three sections separated by
// "~" (page header, page footer, end-of-report text), read through a small buffer from the
// source the caller gives (the print run's open file), never past FORM_TEXT_LIMIT bytes.
// Nothing here knows the screen or the printer: the section bytes go to a sink, and the
// end text's page breaks to a hook, both the caller's.
#pragma once
#include <cstdint>

namespace logman {

constexpr char SECTION_MARK = '~';
// The file is read up to this many bytes, and what lies beyond is as if the file ended
// there: the three texts are printed on every page and at the report's end, and a larger
// file (a runaway log under the name, say) would otherwise be read to its end.
constexpr uint32_t FORM_TEXT_LIMIT = 1u << 20;

enum : int { SECTION_HEADER = 0, SECTION_FOOTER = 1, SECTION_END_TEXT = 2 };

// Where the bytes come from: reads at the current position (0 with *got, which is 0 at the
// end; -1 on an error) and seeks from the start (0, or -1).
struct form_source {
    void* context;
    int (*read)(void* context, uint8_t* buffer, uint32_t count, uint32_t* got);
    int (*seek)(void* context, uint32_t offset);
};

// Where a section's bytes go: false ends the run.
struct form_sink {
    void* context;
    bool (*put)(void* context, char c);
};

struct form_reader {
    form_source source;
    uint32_t buffer_start;         // the buffer holds bytes buffer_start .. + buffer_count
    uint32_t buffer_count;
    uint32_t buffer_next;
    uint8_t buffer[512];
};

// What a first reading found: the sections that hold a letter or digit, and F, the carriage
// returns of section 2.
struct form_survey {
    bool present[3];
    int footer_lines;
};

void form_reader_init(form_reader* r, form_source source);
int form_seek(form_reader* r, uint32_t offset);           // 0, or -1
uint32_t form_position(const form_reader* r);
// The next byte: 1, 0 at the end of the file (or of FORM_TEXT_LIMIT), -1 when it cannot be
// read.
int form_byte(form_reader* r, uint8_t* b);
// Reads past the next "~": 1 when it was found, 0 at the end of the file, -1 on an error.
int skip_section(form_reader* r);
// The bytes up to the next "~" or the end of the file into the sink, their carriage returns
// added to *count; 0, or -1 when the run is to end.
int copy_section(form_reader* r, int* count, form_sink sink);
// The sections present and F, read once from the start.
void survey_sections(form_reader* r, form_survey* survey);
// Section 3 into the sink from where the reader stands (just after the second "~"), its
// line feeds added to *lines. When a line feed would reach `usable` lines, page_break is
// called first (with the reader's position kept and restored around it, so the hook may
// print the footer and header through the same reader); it returns the new page's line
// count, or -1. 0, or -1 when the run is to end.
int copy_end_text(form_reader* r, int* lines, int usable, int (*page_break)(void* context),
                  void* break_context, form_sink sink);

}  // namespace logman
