// The work file "CHRONTBP.W01": the clocks, the alarm and the options between runs.
//
// A save never loses the previous file: the new contents go into a temporary file in the
// same directory, with the old one's owner and mode, which is flushed to the disk and then
// renamed over the old one. When any step fails the temporary file is removed and the old
// work file is still there.
#include <bit>
#include <cstring>
#include <string>

#include "clock/clock.h"
#include "pc/dos_files.h"
#include "screen/screen.h"

namespace clock_panel {
using namespace screen;

namespace {

bool read_exact(uint16_t h, void* buf, uint32_t count) {
    uint32_t got = 0;
    return pc::dos_read(h, buf, count, &got) == pc::DOS_OK && got == count;
}

// The temporary file's path: the work file's with the extension "$$W".
// The file a save replaces: the one the work file's name reaches, so that a work file kept
// behind a symbolic link stays behind it; and the temporary name beside that file.
void save_paths(std::string* target, std::string* temp) {
    if (pc::dos_true_name(clk.work_path, target) != pc::DOS_OK)
        *target = clk.work_path;   // no work file yet: it is made under its own name
    *temp = *target;
    size_t separator = temp->find_last_of("/\\");
    size_t name = separator == std::string::npos ? 0 : separator + 1;
    if (temp->size() - name >= 3)
        temp->replace(temp->size() - 3, 3, "$$W");   // CHRONTBP.W01 -> CHRONTBP.$$W
    else
        *temp += ".$$W";
}

}  // namespace

bool write_work_file() {
    std::string target_path, temp_path;
    save_paths(&target_path, &temp_path);
    const char* target = target_path.c_str();
    const char* temp = temp_path.c_str();
    uint16_t h = 0;
    int rc = pc::dos_create_replacement(temp, target, &h);
    if (rc == pc::DOSERR_FILE_EXISTS) {
        // Left behind by a save that was cut short: it never became the work file.
        pc::dos_delete(temp);
        rc = pc::dos_create_replacement(temp, target, &h);
    }
    if (rc != pc::DOS_OK)
        return false;
    work_file_image image;
    image.header = clk.header;
    work_marks marks = clk.filing;
    marks.tag = WORK_MARK_TAG;
    marks.flags |= MARK_STEADY_TIMES;
    std::memcpy(image.header.spare, &marks, sizeof marks);
    image.alarm = clk.alarm;
    std::memcpy(image.clocks, clk.clocks, sizeof image.clocks);
    uint32_t written = 0;
    bool ok = pc::dos_write(h, &image, sizeof image, &written) == pc::DOS_OK &&
              written == sizeof image;
    ok = ok && pc::dos_commit(h) == pc::DOS_OK;
    ok = (pc::dos_close(h) == pc::DOS_OK) && ok;
    ok = ok && pc::dos_rename(temp, target) == pc::DOS_OK;
    if (!ok)
        pc::dos_delete(temp);
    return ok;
}

void set_defaults() {
    std::memset(clk.last_note, ' ', 53);
    clk.last_note[53] = 0;
    std::memcpy(clk.last_code, NONE_CODE, sizeof NONE_CODE);
    for (int i = 0; i < CLOCK_COUNT; ++i)
        reset_clock(i);
    reset_alarm();
    clk.header.format_word = WORK_FORMAT;
    clk.header.hotkey_mask = DEFAULT_HOTKEY;
    clk.header.com_reentry = 0;
    std::memset(clk.header.spare, 0, sizeof clk.header.spare);
}

void load_work_file() {
    set_defaults();
    uint16_t h = 0;
    int rc = pc::dos_open(clk.work_path, pc::OPEN_READ, &h);
    // Only a work file that is not there means a first start; one that is there but cannot
    // be opened must not be replaced by the defaults at the next save.
    if (rc == pc::DOSERR_FILE_NOT_FOUND || rc == pc::DOSERR_PATH_NOT_FOUND) {
        clk.work_file_read = true;
        return;
    }
    if (rc != pc::DOS_OK)
        terminate(5);
    work_header header;
    alarm_record alarm;
    clock_record clocks[CLOCK_COUNT];
    bool ok = read_exact(h, &header, sizeof header) && read_exact(h, &alarm, sizeof alarm) &&
              read_exact(h, clocks, sizeof clocks);
    // A longer file is not the program's: its end would go at the next save without a word.
    uint8_t more = 0;
    uint32_t extra = 0;
    bool longer = ok && pc::dos_read(h, &more, 1, &extra) == pc::DOS_OK && extra > 0;
    pc::dos_close(h);
    if (!ok)
        terminate(5);
    if (longer) {
        uint8_t saved[160];
        save_dialogue(saved, true);
        put_text("Work file longer than 799 bytes: its end is not kept", ATTR_BLINK, 23, 2);
        put_text(" Press ENTER ", ATTR_REVERSE, 23, 65);
        beep(1);
        wait_enter(false);
        restore_dialogue(saved);
    }
    {
        work_file_image image;
        image.header = header;
        image.alarm = alarm;
        std::memcpy(image.clocks, clocks, sizeof clocks);
        check_work_image(&image);
        alarm = image.alarm;
        std::memcpy(clocks, image.clocks, sizeof clocks);
    }
    // A hotkey of fewer than two shift keys (a damaged file; the HOTKEY dialogue never makes
    // one) would pop the program up on every key, or on one shift key alone.
    if (std::popcount(unsigned(header.hotkey_mask & 0x0F)) < 2)
        header.hotkey_mask = DEFAULT_HOTKEY;
    // The start times of an older file count local time: on the steady base from now on.
    int32_t shift = start_time_shift(header);
    for (clock_record& c : clocks)
        if (c.running == 1 && shift != 0)
            c.start_time = int32_t(int64_t(c.start_time) + shift);
    clk.header = header;
    clk.alarm = alarm;
    std::memcpy(clk.clocks, clocks, sizeof clocks);
    work_marks marks;
    std::memcpy(&marks, header.spare, sizeof marks);
    if (marks.tag == WORK_MARK_TAG && (marks.flags & MARK_FILING))
        settle_filing(marks);
    clk.work_file_read = true;
}

bool save_work_file() {
    uint8_t saved[160];
    save_dialogue(saved, true);
    put_text("Writing:", ATTR_NORMAL, 23, 2);
    put_path(clk.work_path, ATTR_BRIGHT, 23, 11, 78);
    bool ok = write_work_file();
    if (!ok && !clk.ending_on_request)
        report_write_error(clk.work_path);
    restore_dialogue(saved);
    return ok;
}

}  // namespace clock_panel
