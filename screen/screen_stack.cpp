// The screen stack of whole-screen copies, and screen images read from files.
#include <cstdlib>
#include <cstring>

#include "pc/dos_files.h"
#include "screen/kit_internal.h"
#include "screen/screen.h"

namespace screen {

// Keeps up to ten malloc'd copies of the text screen on the stack in screen_kit, and reads an
// image of the same 4000 bytes from a file. A push copies the live buffer into the entry above the
// top, and a pop copies the top entry back. Pointer and depth change last, so a failed push leaves
// the stack as it was.
stack_result push_screen() {
    int depth = screen_kit.stack_depth + 1;
    if (depth >= SCREEN_STACK_SIZE)
        return STACK_FULL;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(SCREEN_BYTES));
    if (!block)
        return STACK_NO_MEMORY;
    const uint8_t* screen = screen_text_buffer();
    if (screen)
        std::memcpy(block, screen, SCREEN_BYTES);
    else
        std::memset(block, 0, SCREEN_BYTES);
    screen_kit.stack[depth] = block;
    screen_kit.stack_depth = depth;
    return STACK_DONE;
}

stack_result pop_screen(int drop) {
    int depth = screen_kit.stack_depth;
    if (depth < 0)
        return STACK_EMPTY;
    uint8_t* screen = screen_text_buffer();
    if (screen)
        std::memcpy(screen, screen_kit.stack[depth], SCREEN_BYTES);
    // Without drop the entry stays on top and can be shown again; dropping entry 0 brings the
    // depth back to -1, which means empty.
    if (drop) {
        std::free(screen_kit.stack[depth]);
        screen_kit.stack[depth] = nullptr;
        screen_kit.stack_depth = depth - 1;
    }
    return STACK_DONE;
}

image_result load_screen_image(uint8_t* buffer, const char* path) {
    uint16_t handle = 0;
    if (pc::dos_open(path, pc::OPEN_READ, &handle) != pc::DOS_OK)
        return IMAGE_CANNOT_OPEN;
    uint32_t got = 0;
    int err = pc::dos_read(handle, buffer, SCREEN_BYTES, &got);
    // A file that is too short reads without an error, so the count is checked as well.
    if (err != pc::DOS_OK || got < uint32_t(SCREEN_BYTES)) {
        // The handle is given back even so; the result is the short read.
        pc::dos_close(handle);
        return IMAGE_SHORT_READ;
    }
    if (pc::dos_close(handle) != pc::DOS_OK)
        return IMAGE_CLOSE_FAILED;
    return IMAGE_LOADED;
}

}  // namespace screen
