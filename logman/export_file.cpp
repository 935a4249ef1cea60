// The export file: its output buffer, the encoders' records at the buffer's end, and the
// writes and seeks of the file behind it. The log manager's Export Data and the command
// line's export write through it.
#include <cstdint>
#include <cstring>

#include "logman/reports.h"
#include "pc/dos_files.h"

namespace logman {
using namespace logdb;

void flush_out(export_file* file) {
    if (file->failed || file->used == 0) {
        file->used = 0;
        return;
    }
    if (pc::dos_write_behind(file->handle, export_buffer(file), file->used) != pc::DOS_OK)
        file->failed = true;
    file->half ^= 1;
    file->used = 0;
}

void export_finish(export_file* file) {
    // the last piece is written here: the wait for it would be as long
    if (!file->failed && file->used > 0) {
        uint32_t written = 0;
        int rc = pc::dos_write(file->handle, export_buffer(file), file->used, &written);
        if (rc != pc::DOS_OK || written != file->used)
            file->failed = true;
    }
    file->used = 0;
    if (pc::dos_write_wait(file->handle) != pc::DOS_OK)
        file->failed = true;
}

bool export_seek(uint16_t handle, uint32_t offset) {
    uint32_t position = 0;
    return pc::dos_seek(handle, offset, pc::SEEK_FROM_START, &position) == pc::DOS_OK;
}

bool export_write_at(uint16_t handle, uint32_t offset, const void* data, uint32_t count) {
    uint32_t written = 0;
    return export_seek(handle, offset) && pc::dos_write(handle, data, count, &written) == pc::DOS_OK &&
           written == count;
}

namespace {

void todays_dbase_header(dbase_header* header, uint32_t count) {
    char today[9];
    today_date_text(today);
    make_dbase_header(header, count, today);
}

}  // namespace

void put_dbase_header(uint32_t count, export_file* file) {
    dbase_header header;
    todays_dbase_header(&header, count);
    export_put(file, &header, DBASE_HEADER_SIZE);
}

int write_dbase_header(uint32_t count, export_file* file) {
    export_finish(file);
    if (file->failed)
        return pc::DOSERR_WRITE_FAULT;
    dbase_header header;
    todays_dbase_header(&header, count);
    if (!export_write_at(file->handle, 0, &header, DBASE_HEADER_SIZE)) {
        file->failed = true;
        return pc::DOSERR_WRITE_FAULT;
    }
    return pc::DOS_OK;
}

void export_put(export_file* file, const void* data, uint32_t count) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (count > 0) {
        uint32_t part = count < EXPORT_BUFFER_SIZE ? count : EXPORT_BUFFER_SIZE;
        uint8_t* at = export_room(file, part);
        std::memcpy(at, bytes, part);
        export_room_used(file, at + part);
        bytes += part, count -= part;
    }
}

}  // namespace logman
