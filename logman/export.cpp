// Export Data: every selected record into a file of the user's choice, as Comma Delimited
// text, Fixed Length records or a dBASE III table. The log database is only read.
//
// A file that the export created or emptied is deleted when a write fails; a file it
// appended to is cut back to what it held before, so nothing that was there is lost.
// Appending to a dBASE table adds the records behind those of the table and raises its
// count; a file that is not a table of these four fields is refused. The log database
// itself is refused as an export file.
#include <bit>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "logman/reports.h"
#include "pc/dos_files.h"
#include "pc/keys.h"

namespace logman {
using namespace screen;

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

// --- choosing the format and the file --------------------------------------------------------

// EXPORT_COMMA, EXPORT_FIXED, EXPORT_DBASE, or 0 for ESC.
int choose_format() {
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

// Whether the last part of a typed name (behind its last backslash, slash or drive colon)
// is the file name `own` ("\\NAME.EXT"), whatever its case.
bool last_part_is(const char* name, const char* own) {
    const char* part = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            part = p + 1;
    ++own;
    for (; *part && *own; ++part, ++own)
        if (std::toupper(static_cast<unsigned char>(*part)) != *own)
            return false;
    return *part == 0 && *own == 0;
}

// The other files of the suite beside the database, which an export would ruin (Overwrite
// puts CSV over the running clocks) or spoil (Append): the message that refuses the name,
// or nullptr when the name is none of them (by the file it names, under any spelling).
// A file the export has just made is reached by no other name than its own: only the names
// of the suite's files are looked at then.
const char* suite_file_message(const char* name, bool just_made) {
    static const struct {
        const char* file;
        const char* message;
    } OWN[] = {
        {CLOCK_WORK_NAME, "Can't export into the clock program's work file"},
        {FORM_TEXT_NAME, "Can't export into the form text file"},
        {ZAP_BACKUP_NAME, "Can't export into the data base backup"},
    };
    for (const auto& own : OWN) {
        if (just_made && !last_part_is(name, own.file))
            continue;
        char path[HVDIR_LIMIT + 16];
        std::strcpy(path, lm.hvdir);
        std::strcat(path, own.file);
        bool same = false;
        if (pc::dos_same_path(name, path, &same) == pc::DOS_OK && same)
            return own.message;
    }
    return nullptr;
}

void cant_open() {
    put_text("Can't open that file", ATTR_NORMAL, 22, 2);
    press_enter();
}

// Opens an existing file for appending: the end of its content, or for a dBASE table the
// end of its records, after a check that it is a table of these fields.
int open_for_append(const char* name, int format, append_state* state) {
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
        ok = export_seek(out.handle, 0) &&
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
            table = export_seek(out.handle, records_end) &&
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
    if (!ok || !export_seek(out.handle, start)) {
        pc::dos_close(out.handle);
        cant_open();
        return 0;
    }
    return 1;
}

// Asks for the file name and opens the file; 1 with out.handle open, 0 when the user aborted.
int open_export_file(int format, append_state* state) {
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
        // A name that names no file yet is made at once: a file new in this instant is
        // neither the log database nor another of the suite's files. Any other name goes
        // through the checks below.
        int made = pc::dos_create_new(name, 0, &out.handle, false);
        if (made == pc::DOS_OK) {
            // not even a file the suite has not made yet (a work file before the clock program
            // saved one, a backup before the first zap): the suite would take it for its own
            if (const char* own = suite_file_message(name, true)) {
                pc::dos_close(out.handle);
                pc::dos_delete(name);
                put_text(own, ATTR_NORMAL, 22, 2);
                press_enter();
                continue;
            }
            std::strcpy(out.name, name);
            return 1;
        }
        if (made != pc::DOSERR_FILE_EXISTS) {
            cant_open();
            continue;
        }
        // the log database itself is never an export file: Overwrite would empty it
        bool database = false;
        if (pc::dos_same_file(lm.db.handle, name, &database) == pc::DOS_OK && database) {
            put_text("Can't export into the log database itself", ATTR_NORMAL, 22, 2);
            press_enter();
            continue;
        }
        if (const char* own = suite_file_message(name, false)) {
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

// --- the records ---------------------------------------------------------------------------

// Each selected record through encode (which writes at most room bytes), from the one
// next_selected brought, until a write fails: that record, then the run that follows it in
// the read-ahead buffer, and so on. A block of the run that the inactive mark alone selects
// goes into the buffer in one go, the place to write kept from record to record. The
// records written.
template <uint8_t* (*encode)(const logdb::log_record*, uint8_t*), uint32_t room>
uint32_t write_selected() {
    uint32_t written = 0;
    auto one = [&](const logdb::log_record* r) {
        write_record<encode, room>(r, &out);
        ++written;
        return !out.failed;
    };
    auto block = [&](const uint8_t* at, int32_t, uint8_t mark_mask, uint8_t mark_want, int32_t* brought,
                     const logdb::log_record** last) {
        if (out.failed)
            return false;
        const uint64_t taken = block_selection(at, mark_mask, mark_want, brought);
        uint8_t* to = export_room(&out, uint32_t(PASS_BLOCK) * room);
        for (uint64_t bits = taken; bits != 0; bits &= bits - 1)
            to = encode(reinterpret_cast<const logdb::log_record*>(at + size_t(std::countr_zero(bits)) *
                                                                          logdb::LOG_RECORD_SIZE),
                        to);
        export_room_used(&out, to);
        block_last(at, taken, last);
        written += uint32_t(*brought);
        return true;
    };
    do {
        if (one(lm.brought))
            (void)pass_in_buffer([&](const logdb::log_record* r, int32_t, bool) { return one(r); }, block);
    } while (!out.failed && next_in_pass());
    return written;
}

// --- after a failed write --------------------------------------------------------------------

// The appended file cut back to what it held: its length, its end mark and its header.
void undo_append(const append_state& state) {
    uint16_t h = out.handle;
    if (state.dbase) {
        export_write_at(h, 0, &state.old_header, DBASE_HEADER_SIZE);
        uint32_t records_end = state.old_size - (state.had_end_mark ? 1 : 0);
        if (state.had_end_mark)
            export_write_at(h, records_end, &DBASE_END_OF_FILE, 1);
    }
    uint32_t written = 0;
    char none = 0;
    if (export_seek(h, state.old_size))
        pc::dos_write(h, &none, 0, &written);      // a write of nothing sets the file's end
    pc::dos_commit(h);
    pc::dos_close(h);
}

void write_failed(const append_state& state) {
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

void export_records() {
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
            put_dbase_header(0, &out);
        else if (!export_seek(out.handle, DBASE_HEADER_SIZE + count * DBASE_RECORD_SIZE))
            out.failed = true;
    }
    begin_bulk_scan();                    // the panel shows a record now and then
    if (format == EXPORT_COMMA)
        write_selected<encode_comma_record, COMMA_RECORD_ROOM>();
    else if (format == EXPORT_FIXED)
        write_selected<encode_fixed_record, FIXED_RECORD_SIZE>();
    else
        count += write_selected<encode_dbase_record, DBASE_RECORD_SIZE>();
    end_bulk_scan();
    export_finish(&out);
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

}  // namespace logman
