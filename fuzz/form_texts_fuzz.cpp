// The form text reader over any bytes, as a print run uses it: the survey, the page header
// and footer, and the end-of-report text with page breaks that print the footer and header
// through the same reader. Each result is checked against a plain reading of the same bytes
// (the sections split at "~", within FORM_TEXT_LIMIT); a read error injected at the nth read
// must end the call with -1 and nothing else.
//
// The first two input bytes steer the run: the page's usable lines (1 to 64) and after which
// read (1 to 255; 0: none) the file reports an error. The rest is the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "logman/form_text_reader.h"

using namespace logman;

namespace {

struct memory_file {
    std::string_view bytes;
    size_t position = 0;
    int reads = 0;
    int fail_at = 0;               // this read reports an error (0: none)
    bool failed = false;
};

int memory_read(void* context, uint8_t* buffer, uint32_t count, uint32_t* got) {
    auto* f = static_cast<memory_file*>(context);
    if (++f->reads == f->fail_at) {
        f->failed = true;
        return -1;
    }
    size_t left = f->position < f->bytes.size() ? f->bytes.size() - f->position : 0;
    size_t n = left < count ? left : count;
    std::memcpy(buffer, f->bytes.data() + f->position, n);
    f->position += n;
    *got = uint32_t(n);
    return 0;
}

int memory_seek(void* context, uint32_t offset) {
    static_cast<memory_file*>(context)->position = offset;
    return 0;
}

bool collect(void* context, char c) {
    static_cast<std::string*>(context)->push_back(c);
    return true;
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "form text reader: %s\n", what);
        std::abort();
    }
}

// The plain reading: up to three sections split at "~", within the limit; whether each was
// ended by a "~".
struct sections {
    std::string text[3];
    bool closed[3] = {};
};

sections split(std::string_view file) {
    sections s;
    if (file.size() > FORM_TEXT_LIMIT)
        file = file.substr(0, FORM_TEXT_LIMIT);
    size_t at = 0;
    for (int i = 0; i < 3 && at <= file.size(); ++i) {
        size_t mark = file.find(SECTION_MARK, at);
        s.text[i] = std::string(file.substr(at, mark == std::string_view::npos ? std::string_view::npos : mark - at));
        s.closed[i] = mark != std::string_view::npos;
        if (!s.closed[i])
            break;
        at = mark + 1;
    }
    return s;
}

bool has_letter_or_digit(const std::string& t) {
    for (unsigned char c : t)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return true;
    return false;
}

int count_of(const std::string& t, char c) {
    int n = 0;
    for (char x : t)
        n += x == c;
    return n;
}

// What a page break prints through the reader: the footer (section 2) and the header
// (section 1), as the print run does.
struct break_state {
    form_reader* reader;
    std::string printed;
    int breaks = 0;
};

int page_break(void* context) {
    auto* b = static_cast<break_state*>(context);
    ++b->breaks;
    int footer = 2, header = 0;
    form_sink sink{&b->printed, collect};
    if (form_seek(b->reader, 0) < 0 || skip_section(b->reader) != 1 ||
        copy_section(b->reader, &footer, sink) < 0)
        return -1;
    if (form_seek(b->reader, 0) < 0 || copy_section(b->reader, &header, sink) < 0)
        return -1;
    return footer + header + 2 + 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const int usable = 1 + data[0] % 64;
    memory_file file;
    file.fail_at = data[1];
    file.bytes = std::string_view(reinterpret_cast<const char*>(data + 2), size - 2);
    const sections want = split(file.bytes);

    form_reader reader;
    form_reader_init(&reader, form_source{&file, memory_read, memory_seek});

    form_survey survey;
    survey_sections(&reader, &survey);
    if (!file.failed) {
        for (int i = 0; i < 3; ++i)
            check(survey.present[i] == has_letter_or_digit(want.text[i]), "a section's presence");
        check(survey.footer_lines == count_of(want.text[SECTION_FOOTER], '\r'), "the footer's lines");
    }

    // the header: section 1, its carriage returns counted
    std::string header;
    int count = 0;
    bool failed_before = file.failed;
    int rc = form_seek(&reader, 0) < 0 ? -1 : copy_section(&reader, &count, form_sink{&header, collect});
    if (!file.failed) {
        check(rc == 0 && header == want.text[SECTION_HEADER], "the header's bytes");
        check(count == count_of(want.text[SECTION_HEADER], '\r'), "the header's lines");
    } else if (!failed_before) {
        check(rc == -1, "a read error during the header");
    }

    // the footer: skip one section, then section 2 (the end of the file first gives -1)
    std::string footer;
    count = 0;
    failed_before = file.failed;
    rc = form_seek(&reader, 0) < 0 ? -1 : skip_section(&reader);
    if (rc == 1)
        rc = copy_section(&reader, &count, form_sink{&footer, collect});
    else
        rc = -1;
    if (!file.failed) {
        check((rc == 0) == want.closed[SECTION_HEADER], "the footer found");
        if (rc == 0)
            check(footer == want.text[SECTION_FOOTER], "the footer's bytes");
    }

    // the end text from after the second "~", with page breaks
    if (failed_before || file.failed)
        return 0;
    if (form_seek(&reader, 0) < 0 || skip_section(&reader) != 1 || skip_section(&reader) != 1)
        return 0;
    std::string end_text;
    break_state breaks{&reader, {}, 0};
    int lines = 2;
    rc = copy_end_text(&reader, &lines, usable, page_break, &breaks, form_sink{&end_text, collect});
    if (file.failed) {
        check(rc == -1, "a read error during the end text");
        return 0;
    }
    check(rc == 0, "the end text's result");
    check(end_text == want.text[SECTION_END_TEXT], "the end text's bytes, around its page breaks");
    check(breaks.breaks <= count_of(want.text[SECTION_END_TEXT], '\n'), "no more page breaks than line feeds");
    std::string one_break = want.text[SECTION_FOOTER] + want.text[SECTION_HEADER];
    check(breaks.printed.size() == one_break.size() * size_t(breaks.breaks), "what each page break printed");
    return 0;
}
