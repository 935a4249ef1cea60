// Export Data: every selected record into a file of the user's choice, as Comma Delimited
// text, Fixed Length records or a dBASE III table. The log database is only read.
//
// A file that the export created or emptied is deleted when a write fails; a file it
// appended to is cut back to what it held before, so nothing that was there is lost.
// Appending to a dBASE table adds the records behind those of the table and raises its
// count; a file that is not a table of these four fields is refused. The log database
// itself is refused as an export file.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "logman/reports.h"
#include "pc/dos_files.h"
#include "pc/keys.h"

namespace {

const key_label FORMAT_LABELS[] = {
    {"       F1        ", " Comma Delimited ", 23},
    {"      F2      ", " Fixed Length ", 42},
    {"    F3   ", "  dBASE  ", 58},
    {"  ESC  ", " Abort ", 70},
};

const key_label EXISTS_LABELS[] = {
    {"    F1     ", " Overwrite ", 26},
    {"   F2   ", " Append ", 39},
    {"    F3    ", " New Name ", 49},
    {"  ESC  ", " Abort ", 61},
};

struct field_spec {
    const char* name;
    char type;
    uint8_t length;
};
const field_spec DBASE_FIELDS[4] = {{"DATE", 'D', 8}, {"TIME", 'C', 8}, {"NOTE", 'C', 53}, {"CODE", 'C', 6}};
const uint8_t CHARACTER_ADDRESS[4] = {0x0F, 0x00, 0xF7, 0x4F};
constexpr uint8_t DBASE_END_OF_FILE = 0x1A;

// The working buffer of the export, obtained once.
export_file out;

// What the file held before an append, to put back when a write fails.
struct append_state {
    bool appending;
    uint32_t old_size;
    bool dbase;
    uint32_t old_count;
    bool had_end_mark;        // a 1Ah byte behind the records, written over by the append
    dbase_header old_header;
};

// --- writing through the buffer --------------------------------------------------------------

void flush_out(export_file* file)
{
    if (file->failed || file->used == 0) {
        file->used = 0;
        return;
    }
    uint32_t written = 0;
    int rc = pc::dos_write(file->handle, file->buffer, file->used, &written);
    if (rc != pc::DOS_OK || written != file->used)
        file->failed = true;
    file->used = 0;
}

// Room for up to count bytes at the end of the buffer; end_room says how many were used.
uint8_t* room(export_file* file, uint32_t count)
{
    if (file->used + count > sizeof file->buffer)
        flush_out(file);
    return file->buffer + file->used;
}

void end_room(export_file* file, const uint8_t* end)
{
    file->used = uint32_t(end - file->buffer);
}

bool seek_to(uint16_t handle, uint32_t offset)
{
    uint32_t position = 0;
    return pc::dos_seek(handle, offset, pc::SEEK_FROM_START, &position) == pc::DOS_OK;
}

bool write_at(uint16_t handle, uint32_t offset, const void* data, uint32_t count)
{
    uint32_t written = 0;
    return seek_to(handle, offset) && pc::dos_write(handle, data, count, &written) == pc::DOS_OK &&
           written == count;
}

// --- the three formats ---------------------------------------------------------------------

// A record's fields are looked at eight bytes at a time, the first byte the lowest.
static_assert(std::endian::native == std::endian::little);
constexpr uint64_t ONES = 0x0101010101010101ULL;
constexpr uint64_t TOP_BITS = 0x8080808080808080ULL;
constexpr uint64_t BLANKS = 0x2020202020202020ULL;

uint64_t word_at(const char* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// The bits of the first n bytes of a word (n from 1 to 7).
constexpr uint64_t first_bytes(int n)
{
    return (uint64_t(1) << (8 * n)) - 1;
}

// The first n bytes of w, then blanks.
uint64_t blank_behind(uint64_t w, int n)
{
    return (w & first_bytes(n)) | (BLANKS & ~first_bytes(n));
}

// Nonzero when a byte of w is below 20h (a zero that ends the text, a line end, another
// control character), a double quote or a comma: such a field is looked at exactly.
uint64_t maybe_special(uint64_t w)
{
    uint64_t quote = w ^ (ONES * '"'), comma = w ^ (ONES * ',');
    return (((w - ONES * 0x20) & ~w) | ((quote - ONES) & ~quote) | ((comma - ONES) & ~comma)) & TOP_BITS;
}

int two_digits(const char* text)
{
    int value = 0;
    for (int i = 0; i < 2; ++i)
        value = value * 10 + (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : 0);
    return value;
}

void plain_date(const log_record* record, char* date)
{
    std::memcpy(date, record->DATE, 8);
    date[0] = char(date[0] & ~LOG_INACTIVE_MARK);
}

void make_dbase_header(dbase_header* header, uint32_t count, const char* today)
{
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
bool dbase_header_matches(const dbase_header* header)
{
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

void write_dbase_record(const log_record* record, export_file* file)
{
    uint8_t* r = room(file, DBASE_RECORD_SIZE);
    r[0] = record_inactive(record) ? '*' : ' ';
    char date[8];
    plain_date(record, date);
    // the century by the window, then YY, MM and DD of DATE
    const char* century = window_year(two_digits(date + 6)) < 2000 ? "19" : "20";
    r[1] = uint8_t(century[0]);
    r[2] = uint8_t(century[1]);
    std::memcpy(r + 3, date + 6, 2);
    std::memcpy(r + 5, date, 2);
    std::memcpy(r + 7, date + 3, 2);
    std::memcpy(r + 9, record->TIME, 8);
    std::memcpy(r + 17, record->NOTE, 53);
    std::memcpy(r + 70, record->CODE, 6);
    end_room(file, r + DBASE_RECORD_SIZE);
}

void write_fixed_record(const log_record* record, export_file* file)
{
    uint8_t* r = room(file, FIXED_RECORD_SIZE);
    plain_date(record, reinterpret_cast<char*>(r));
    std::memcpy(r + 8, record->TIME, 8);
    std::memcpy(r + 16, record->NOTE, 53);
    std::memcpy(r + 69, record->CODE, 6);
    end_room(file, r + FIXED_RECORD_SIZE);
}

// The most a field of width characters can take: every character doubled, two quotes, and
// the line end; and room for its words copied whole behind a quote.
constexpr uint32_t field_room(int width)
{
    return uint32_t(2 * width + 4 + 8);
}

// The top bit of every byte of w that is zero.
uint64_t zero_bytes(uint64_t w)
{
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    return ~(((w & low7) + low7) | w | low7);
}

uint64_t bytes_equal(uint64_t w, char c)
{
    return zero_bytes(w ^ (ONES * uint8_t(c)));
}

// The most words of a field: enough for the 53 characters of NOTE.
constexpr int FIELD_WORDS = 7;

// A field given as count words, blanks behind its width, as Comma Delimited text at out;
// returns the end. The text ends at a zero byte; without its trailing blanks it is quoted
// when it holds a comma, a double quote or a line end. All words are copied to out (the
// room of the field takes them), which then moves on by the text's length.
[[gnu::always_inline]] inline uint8_t* put_words(uint8_t* out, uint64_t* words, int count, char separator)
{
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
        for (int k = 0; k < count; ++k) {
            quotes |= bytes_equal(words[k], '"');
            commas |= bytes_equal(words[k], ',');
            line_ends |= bytes_equal(words[k], '\r') | bytes_equal(words[k], '\n');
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

// The same for a field of width characters (up to 56) at field, not read past its width.
uint8_t* put_field(uint8_t* out, const char* field, int width, char separator)
{
    uint64_t words[FIELD_WORDS];
    if (width > int(sizeof words))
        width = int(sizeof words);
    std::memset(words, ' ', sizeof words);
    std::memcpy(words, field, size_t(width));
    return put_words(out, words, (width + 7) / 8, separator);
}

void write_comma_record(const log_record* record, export_file* file)
{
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

    uint8_t* out = room(file, field_room(8) + field_room(8) + field_room(53) + field_room(6));
    out = put_words(out, &date, 1, ',');
    out = put_words(out, &time, 1, ',');
    out = put_words(out, note, FIELD_WORDS, ',');
    out = put_words(out, &code, 1, '\n');
    end_room(file, out);
}

// --- choosing the format and the file --------------------------------------------------------

// EXPORT_COMMA, EXPORT_FIXED, EXPORT_DBASE, or 0 for ESC.
int choose_format()
{
    put_text("Export file format:", ATTR_NORMAL, 23, 2);
    show_labels(FORMAT_LABELS, 4);
    for (;;) {
        switch (wait_key()) {
        case pc::KEY_F1:
            return EXPORT_COMMA;
        case pc::KEY_F2:
            return EXPORT_FIXED;
        case pc::KEY_F3:
            return EXPORT_DBASE;
        case pc::KEY_ESC:
            return 0;
        default:
            beep();
        }
    }
}

// The other files of the suite beside the database, which an export would ruin (Overwrite
// puts CSV over the running clocks) or spoil (Append): the message that refuses the name,
// or nullptr when the name is none of them (by the file it names, under any spelling).
const char* suite_file_message(const char* name)
{
    static const struct {
        const char* file;
        const char* message;
    } OWN[] = {
        {CLOCK_WORK_NAME, "Can't export into the clock program's work file"},
        {FORM_TEXT_NAME, "Can't export into the form text file"},
        {ZAP_BACKUP_NAME, "Can't export into the data base backup"},
    };
    for (const auto& own : OWN) {
        char path[HVDIR_LIMIT + 16];
        std::strcpy(path, lm.hvdir);
        std::strcat(path, own.file);
        bool same = false;
        if (pc::dos_same_path(name, path, &same) == pc::DOS_OK && same)
            return own.message;
    }
    return nullptr;
}

void cant_open()
{
    put_text("Can't open that file", ATTR_NORMAL, 22, 2);
    press_enter();
}

// Opens an existing file for appending: the end of its content, or for a dBASE table the
// end of its records, after a check that it is a table of these fields.
int open_for_append(const char* name, int format, append_state* state)
{
    if (pc::dos_open(name, pc::OPEN_READ_WRITE, &out.handle) != pc::DOS_OK) {
        cant_open();
        return 0;
    }
    int64_t size = 0;
    bool ok = pc::dos_file_size(out.handle, &size) == pc::DOS_OK;
    if (ok && size > int64_t(UINT32_MAX) - DBASE_HEADER_SIZE) {
        pc::dos_close(out.handle);   // a file this program's export could not address
        cant_open();
        return 0;
    }
    state->appending = true;
    state->old_size = uint32_t(size);
    state->dbase = format == EXPORT_DBASE;
    uint32_t start = uint32_t(size);
    if (ok && state->dbase) {
        uint32_t got = 0;
        ok = seek_to(out.handle, 0) &&
             pc::dos_read(out.handle, &state->old_header, DBASE_HEADER_SIZE, &got) == pc::DOS_OK;
        bool table = ok && got == uint32_t(DBASE_HEADER_SIZE) && dbase_header_matches(&state->old_header);
        uint32_t records_end = 0;
        if (table) {
            state->old_count = state->old_header.record_count;
            uint64_t end = uint64_t(DBASE_HEADER_SIZE) + uint64_t(state->old_count) * DBASE_RECORD_SIZE;
            records_end = uint32_t(end);
            table = end == uint64_t(size) || end + 1 == uint64_t(size);
        }
        if (table && records_end + 1 == size) {
            uint8_t last = 0;
            table = seek_to(out.handle, records_end) &&
                    pc::dos_read(out.handle, &last, 1, &got) == pc::DOS_OK && got == 1 &&
                    last == DBASE_END_OF_FILE;
            state->had_end_mark = table;
        }
        if (ok && !table) {
            pc::dos_close(out.handle);
            put_text("Can't append: that file is not a dBASE table of these four fields", ATTR_NORMAL, 22, 2);
            press_enter();
            return 0;
        }
        start = records_end;
    }
    if (!ok || !seek_to(out.handle, start)) {
        pc::dos_close(out.handle);
        cant_open();
        return 0;
    }
    return 1;
}

// Asks for the file name and opens the file; 1 with out.handle open, 0 when the user aborted.
int open_export_file(int format, append_state* state)
{
    for (;;) {
        std::memset(state, 0, sizeof *state);
        char name[EXPORT_NAME_SIZE];
        std::memset(name, 0, sizeof name);
        text_entry(name, EXPORT_NAME_SIZE, ENTRY_FILE_NAME);
        int len = int(strnlen(name, sizeof name));
        while (len > 0 && name[len - 1] == ' ')
            name[--len] = 0;
        if (len == 0)
            return 0;
        dialogue_clear();
        // the log database itself is never an export file: Overwrite would empty it
        bool database = false;
        if (pc::dos_same_file(lm.db.handle, name, &database) == pc::DOS_OK && database) {
            put_text("Can't export into the log database itself", ATTR_NORMAL, 22, 2);
            press_enter();
            continue;
        }
        if (const char* own = suite_file_message(name)) {
            put_text(own, ATTR_NORMAL, 22, 2);
            press_enter();
            continue;
        }

        uint16_t probe = 0;
        if (pc::dos_open(name, pc::OPEN_READ, &probe) != pc::DOS_OK) {
            if (pc::dos_create(name, 0, &out.handle) == pc::DOS_OK) {
                std::strcpy(out.name, name);
                return 1;
            }
            cant_open();
            continue;
        }
        pc::dos_close(probe);
        beep();
        put_text("File currently exists!", ATTR_NORMAL, 23, 2);
        show_labels(EXISTS_LABELS, 4);
        for (;;) {
            uint16_t key = wait_key();
            if (key == pc::KEY_ESC)
                return 0;
            if (key == pc::KEY_F1 || key == pc::KEY_F2 || key == pc::KEY_F3)
                dialogue_clear();
            if (key == pc::KEY_F1) {
                if (pc::dos_create(name, 0, &out.handle) == pc::DOS_OK) {
                    std::strcpy(out.name, name);
                    return 1;
                }
                cant_open();
                break;
            }
            if (key == pc::KEY_F2) {
                if (open_for_append(name, format, state)) {
                    std::strcpy(out.name, name);
                    return 1;
                }
                break;
            }
            if (key == pc::KEY_F3)
                break;
            beep();
        }
    }
}

// --- after a failed write --------------------------------------------------------------------

// The appended file cut back to what it held: its length, its end mark and its header.
void undo_append(const append_state& state)
{
    uint16_t h = out.handle;
    if (state.dbase) {
        write_at(h, 0, &state.old_header, DBASE_HEADER_SIZE);
        uint32_t records_end = state.old_size - (state.had_end_mark ? 1 : 0);
        if (state.had_end_mark)
            write_at(h, records_end, &DBASE_END_OF_FILE, 1);
    }
    uint32_t written = 0;
    char none = 0;
    if (seek_to(h, state.old_size))
        pc::dos_write(h, &none, 0, &written);      // a write of nothing sets the file's end
    pc::dos_commit(h);
    pc::dos_close(h);
}

void write_failed(const append_state& state)
{
    dialogue_clear();
    beep();
    if (state.appending) {
        put_text("File I/O error! Restoring the export file to its prior content...", ATTR_NORMAL, 22, 2);
        undo_append(state);
    } else {
        put_text("File I/O error! Attempting to delete corrupted export file...", ATTR_NORMAL, 22, 2);
        pc::dos_close(out.handle);
        pc::dos_delete(out.name);
    }
    lm.quiet = false;
    press_enter();
}

}  // namespace

void write_delimited_field(const char* field, int width, char separator, export_file* file)
{
    end_room(file, put_field(room(file, field_room(width)), field, width, separator));
}

int write_dbase_header(uint32_t count, export_file* file)
{
    flush_out(file);
    if (file->failed)
        return pc::DOSERR_WRITE_FAULT;
    char today[9];
    today_date_text(today);
    dbase_header header;
    make_dbase_header(&header, count, today);
    if (!write_at(file->handle, 0, &header, DBASE_HEADER_SIZE)) {
        file->failed = true;
        return pc::DOSERR_WRITE_FAULT;
    }
    return pc::DOS_OK;
}

void export_records()
{
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, false);
    rewind_scan(true);
    show_working();
    int found = next_selected(false);
    dialogue_clear();
    if (!found) {
        show_no_matching();
        dialogue_restore(saved);
        restore_record_panel();
        rewind_scan(false);
        return;
    }
    append_state state;
    int format = choose_format();
    if (format == 0 || !open_export_file(format, &state)) {
        dialogue_restore(saved);
        restore_record_panel();
        rewind_scan(false);
        return;
    }

    out.used = 0;
    out.failed = false;
    uint32_t count = 0;
    if (format == EXPORT_DBASE) {
        count = state.appending ? state.old_count : 0;
        if (!state.appending)
            write_dbase_header(0, &out);
        else if (!seek_to(out.handle, DBASE_HEADER_SIZE + count * DBASE_RECORD_SIZE))
            out.failed = true;
    }
    begin_bulk_scan();                    // the panel shows a record now and then
    do {
        if (format == EXPORT_COMMA)
            write_comma_record(&lm.record, &out);
        else if (format == EXPORT_FIXED)
            write_fixed_record(&lm.record, &out);
        else {
            write_dbase_record(&lm.record, &out);
            ++count;
        }
    } while (!out.failed && next_selected(false));
    end_bulk_scan();
    flush_out(&out);
    if (format == EXPORT_DBASE)
        write_dbase_header(count, &out);
    // a failure the system reports only when the file is closed is a write error too
    if (!out.failed && pc::dos_close(out.handle) != pc::DOS_OK) {
        out.failed = true;
        if (pc::dos_open(out.name, pc::OPEN_READ_WRITE, &out.handle) != pc::DOS_OK)
            out.handle = 0xFFFF;
    }
    if (out.failed) {
        write_failed(state);
        restore_record_panel();
        dialogue_restore(saved);
        return;
    }
    restore_record_panel();
    rewind_scan(false);
}
