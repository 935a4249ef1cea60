// Zap Inactive Records: the database rebuilt with its active records only, the file as it
// was kept as "CHRONTBP.BAK".
//
// The database stays locked from the first read of its header to the rename that puts the
// new file in its place, so a timing filed meanwhile by a resident clock program waits and
// then goes into the new file. The new file is built in "CHRONTBP.$$A", with the owner and
// mode of the database it replaces; the backup is a second name (a hard link, or a copy
// where links cannot be made) of the old file; the new file and the backup's name are
// forced to the disk, and only then is the new file renamed over "CHRONTBP.L01", so that
// name holds a whole database at every instant, and once it holds the new one the old one
// is the backup, after a power cut as after a killed program. The backup's names are made
// without a flush of their own and forced after the new file's sync: on a journalling file
// system that sync's commit takes them along, and the directory's sync finds little left.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "logman/reports.h"
#include "pc/dos_files.h"
#include "pc/keys.h"

namespace logman {
using namespace logdb;
using namespace screen;

namespace {

constexpr int ZAP_BLOCK = 4096;              // records read and written in one go

// The database is rebuilt where it lies: when "CHRONTBP.L01" is a symbolic link, the new
// file is made beside the file it names and renamed over that file, so the link stays and
// names the new database.
struct zap_paths {
    std::string target;          // the database file itself
    std::string temp;            // beside it
    char backup[HVDIR_LIMIT + 16];
    char replaced[HVDIR_LIMIT + 16];   // the backup it replaces, aside
};

void make_paths(zap_paths* p) {
    size_t slash = std::string::npos;
    if (pc::dos_true_name(lm.db.path, &p->target) == pc::DOS_OK)
        slash = p->target.rfind('/');
    if (slash != std::string::npos) {
        p->temp = p->target.substr(0, slash) + "/" + (ZAP_TEMP_NAME + 1);
    } else {
        p->target = lm.db.path;
        p->temp = std::string(lm.hvdir) + ZAP_TEMP_NAME;
    }
    std::strcpy(p->backup, lm.hvdir);
    std::strcat(p->backup, ZAP_BACKUP_NAME);
    std::strcpy(p->replaced, lm.hvdir);
    std::strcat(p->replaced, ZAP_REPLACED_NAME);
}

bool write_all(uint16_t handle, const void* data, uint32_t count) {
    uint32_t written = 0;
    return pc::dos_write(handle, data, count, &written) == pc::DOS_OK && written == count;
}

bool seek_to(uint16_t handle, int64_t offset) {
    uint32_t position = 0;
    return pc::dos_seek(handle, offset, pc::SEEK_FROM_START, &position) == pc::DOS_OK;
}

// Copies the active records of the locked database into the open temporary file behind its
// header record, then writes the header: today's purge date and the records copied.
// Records 1 to total_count are copied, or up to the end of the file where it holds fewer.
// The file is not forced to the disk yet (zap_files does, once the backup is named).
bool build_new_file(uint16_t temp, uint8_t* in, uint8_t* out) {
    log_header header = lm.db.header;
    if (!write_all(temp, &header, LOG_RECORD_SIZE))
        return false;
    int32_t copied = 0;
    uint32_t out_used = 0;
    int64_t out_at = LOG_RECORD_SIZE;        // where the next records go in the new file
    int64_t started = 0;                     // the disk was started on the bytes before this
    int32_t total = header.total_count;
    for (int32_t n = 1; n <= total;) {
        int32_t want = total - n + 1 < ZAP_BLOCK ? total - n + 1 : ZAP_BLOCK;
        uint32_t got = 0;
        if (pc::dos_read_at(lm.db.handle, int64_t(n) * LOG_RECORD_SIZE, in, uint32_t(want) * LOG_RECORD_SIZE,
                            &got) != pc::DOS_OK)
            return false;
        int32_t whole = int32_t(got / LOG_RECORD_SIZE);
        for (int32_t i = 0; i < whole; ++i) {
            const uint8_t* rec = in + size_t(i) * LOG_RECORD_SIZE;
            if (rec[0] & LOG_INACTIVE_MARK)
                continue;
            std::memcpy(out + out_used, rec, LOG_RECORD_SIZE);
            out_used += LOG_RECORD_SIZE;
            ++copied;
        }
        if (out_used > 0 && !write_all(temp, out, out_used))
            return false;
        out_at += out_used;
        // the disk may start on these records now, a piece at a time: the commit below
        // waits for less
        if (out_at - started >= pc::DOS_WRITEBACK_PIECE) {
            pc::dos_start_writeback(temp, started, out_at - started);
            started = out_at;
        }
        out_used = 0;
        if (whole < want)
            break;                           // the file ends before total_count
        n += whole;
    }

    today_date_text(lm.today);
    std::memcpy(header.last_purge_date, lm.today, 9);
    header.total_count = copied;
    header.active_count = copied;
    header.inactive_count = 0;
    return seek_to(temp, 0) && write_all(temp, &header, LOG_RECORD_SIZE);
}

// The backup as a copy of the locked database, where a second name cannot be made.
bool copy_to_backup(const char* target, const char* backup, uint8_t* buffer, uint32_t size) {
    uint16_t out = 0;
    if (pc::dos_create_replacement(backup, target, &out) != pc::DOS_OK)
        return false;
    bool ok = seek_to(lm.db.handle, 0);
    for (;;) {
        uint32_t got = 0;
        if (!ok || pc::dos_read(lm.db.handle, buffer, size, &got) != pc::DOS_OK) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        ok = write_all(out, buffer, got);
    }
    ok = ok && pc::dos_commit(out) == pc::DOS_OK;
    ok = pc::dos_close(out) == pc::DOS_OK && ok;
    if (!ok)
        pc::dos_delete(backup);
    return ok;
}

// "CHRONTBP.BAK" becomes a second name of the database as it is now. The backup it replaces
// goes aside (*aside set when there was one), to be deleted after the zap, or put back when
// the zap fails. The names are not forced to the disk here (dos_commit_directory).
bool make_backup(const char* target, const zap_paths& paths, bool* aside, uint8_t* buffer, uint32_t size) {
    *aside = false;
    int rc = pc::dos_rename(paths.backup, paths.replaced, false);
    if (rc == pc::DOSERR_FILE_NOT_FOUND || rc == pc::DOSERR_PATH_NOT_FOUND)
        rc = pc::dos_delete(paths.backup);    // nothing to put aside, or a name that cannot be
    else if (rc == pc::DOS_OK)
        *aside = true;
    if (rc != pc::DOS_OK && rc != pc::DOSERR_FILE_NOT_FOUND && rc != pc::DOSERR_PATH_NOT_FOUND)
        return false;
    if (pc::dos_link(target, paths.backup, false) == pc::DOS_OK || copy_to_backup(target, paths.backup, buffer, size))
        return true;
    if (*aside && pc::dos_rename(paths.replaced, paths.backup) == pc::DOS_OK)
        *aside = false;
    return false;
}

// From the rename phase on the database is opened afresh whatever happened: the new file,
// or the old one, with a new tag table and the counters redrawn.
void reopen_database() {
    (void)log_unlock(&lm.db);
    (void)log_close(&lm.db);
    free_tag_table();
    open_log_database();
}

}  // namespace

void zap_failure_message() {
    dialogue_clear();
    beep();
    put_text("File I/O error! An attempt will be made to return files to prior", ATTR_NORMAL, 22, 2);
    put_text("(unzapped) condition.", ATTR_NORMAL, 23, 2);
    press_enter();
}

void zap_files() {
    // The two blocks of records are owned here and freed whichever way the zap ends.
    const uint32_t block_bytes = uint32_t(ZAP_BLOCK) * LOG_RECORD_SIZE;
    std::unique_ptr<uint8_t[]> in(new (std::nothrow) uint8_t[block_bytes]);
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[block_bytes]);
    if (!in || !out) {
        zap_failure_message();
        return;
    }
    show_working();
    zap_paths paths;
    make_paths(&paths);

    // The lock first: nothing is appended to the database from here to the rename.
    if (log_lock(&lm.db) != LOGDB_OK) {
        zap_failure_message();
        return;
    }
    uint16_t temp = 0;
    const char* temp_path = paths.temp.c_str();
    const char* target = paths.target.c_str();
    int rc = pc::dos_delete(temp_path);
    bool created = (rc == pc::DOS_OK || rc == pc::DOSERR_FILE_NOT_FOUND) &&
                   pc::dos_create_replacement(temp_path, target, &temp) == pc::DOS_OK;
    bool built = created && log_read_header(&lm.db) == LOGDB_OK && build_new_file(temp, in.get(), out.get());
    log_forget_ahead(&lm.db);
    if (!built) {
        // The database is as it was and stays in use; the lock goes before the message waits
        // for ENTER, so that a clock filing meanwhile is not held up.
        if (created) {
            (void)pc::dos_close(temp);
            pc::dos_delete(temp_path);
        }
        (void)log_unlock(&lm.db);
        zap_failure_message();
        show_counters();
        return;
    }

    // the backup named while the new file's blocks go to the disk, then both forced
    bool aside = false;
    bool backed_up = make_backup(target, paths, &aside, in.get(), block_bytes);
    bool forced = backed_up && pc::dos_commit(temp) == pc::DOS_OK &&
                  pc::dos_commit_directory(paths.backup) == pc::DOS_OK;
    if (pc::dos_close(temp) != pc::DOS_OK)
        forced = false;
    bool renamed = forced && pc::dos_rename(temp_path, target) == pc::DOS_OK;
    // the blocks go before the database is opened again and its tag table made anew
    in.reset();
    out.reset();
    if (!renamed) {
        // "CHRONTBP.L01" is still the old database: the zap is undone.
        if (backed_up)
            pc::dos_delete(paths.backup);
        if (aside && pc::dos_rename(paths.replaced, paths.backup) == pc::DOS_OK)
            aside = false;                     // the old backup is back under its name
        pc::dos_delete(temp_path);
        (void)log_unlock(&lm.db);
        zap_failure_message();
    }
    if (aside)
        std::strcpy(lm.replaced_backup, paths.replaced);
    reopen_database();
}

void delete_replaced_backup() {
    if (!lm.replaced_backup[0])
        return;
    pc::dos_delete(lm.replaced_backup);
    lm.replaced_backup[0] = 0;
}

void zap_inactive_records() {
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    if (lm.db.header.inactive_count == 0) {
        beep();
        put_text("No inactive records to remove", ATTR_NORMAL, 22, 2);
        press_enter();
    } else {
        show_warning();
        put_text("This function PERMANENTLY REMOVES all inactive records and clears", ATTR_NORMAL, 22, 10);
        put_text("tags. Press ENTER to continue, ESC to abort.", ATTR_NORMAL, 23, 10);
        for (;;) {
            uint16_t key = wait_key();
            if (key == pc::KEY_ESC)
                break;
            if (key == pc::KEY_ENTER) {
                dialogue_clear();
                zap_files();
                dialogue_clear();
                break;
            }
            beep();
        }
    }
    dialogue_restore(saved);
}

}  // namespace logman
