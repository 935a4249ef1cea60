// Tags: one bit per record number, in memory for the run only. Record n's bit is bit
// n mod 8 of byte n div 8; the table has total_count div 8 + 1 bytes.
#include <bit>
#include <cstdlib>
#include <cstring>

#include "logman/logman.h"
#include "pc/keys.h"

namespace logman {
using namespace logdb;
using namespace screen;

void free_tag_table() {
    std::free(lm.tag_table);
    lm.tag_table = nullptr;
    lm.tag_bytes = 0;
}

void tagging_memory_message() {
    lm.tag_count = 0;
    show_tag_count();
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    put_text("Insufficient memory for Tagging. ZAP unnedeed records, or exit CTLOG", ATTR_NORMAL, 22, 2);
    put_text("and remove other programs from memory to use Tags.", ATTR_NORMAL, 23, 2);
    press_enter();
    dialogue_restore(saved);
}

void make_tag_table() {
    free_tag_table();
    lm.tag_count = 0;
    int32_t total = lm.db.header.total_count;
    if (total < 0 || total > LOG_TAG_LIMIT) {
        tagging_memory_message();
        return;
    }
    int32_t bytes = total / 8 + 1;
    lm.tag_table = static_cast<uint8_t*>(std::calloc(size_t(bytes), 1));
    if (!lm.tag_table) {
        tagging_memory_message();
        return;
    }
    lm.tag_bytes = bytes;
}

void grow_tag_table() {
    if (!lm.tag_table)
        return;               // gone for the rest of the run (or until the next zap)
    int32_t total = lm.db.header.total_count;
    if (total > LOG_TAG_LIMIT) {
        free_tag_table();
        tagging_memory_message();
        return;
    }
    int32_t bytes = total / 8 + 1;
    if (bytes <= lm.tag_bytes)
        return;
    auto* grown = static_cast<uint8_t*>(std::realloc(lm.tag_table, size_t(bytes)));
    if (!grown) {
        free_tag_table();
        tagging_memory_message();
        return;
    }
    std::memset(grown + lm.tag_bytes, 0, size_t(bytes - lm.tag_bytes));
    lm.tag_table = grown;
    lm.tag_bytes = bytes;
}

bool tags_available() {
    return lm.tag_table && lm.db.header.total_count <= LOG_TAG_LIMIT;
}

bool is_tagged(int32_t n) {
    if (!lm.tag_table || n < 0 || n / 8 >= lm.tag_bytes)
        return false;
    return (lm.tag_table[n / 8] >> (n % 8)) & 1;
}

void show_tag_count() {
    put_text("        ", ATTR_NORMAL, 3, 72);
    show_number(lm.tag_count, ATTR_NORMAL, 3, 72);
}

namespace {

// Record n's tag set (on) or cleared, without showing the count; whether it changed.
inline bool set_tag_quietly(int32_t n, bool on) {
    if (!lm.tag_table || n < 0 || n / 8 >= lm.tag_bytes)
        return false;
    uint8_t& byte = lm.tag_table[n / 8];
    const uint8_t bit = uint8_t(1 << (n % 8));
    const uint8_t was = byte;
    byte = on ? uint8_t(was | bit) : uint8_t(was & ~bit);
    return byte != was;
}

// The tags of the records of a block that a pass takes (block_selection), numbered from n,
// set (on) or cleared, and the records whose tag changed added to *changed: the block's
// 64 bits laid over the table's bits from n's on, over 8 bytes or 9 when they do not begin
// a byte.
bool set_block_tags(const uint8_t* at, int32_t n, uint8_t mark_mask, uint8_t mark_want, bool on, int32_t* changed,
                    int32_t* brought, const log_record** last) {
    if (!lm.tag_table || n < 0 || (n + PASS_BLOCK - 1) / 8 >= lm.tag_bytes)
        return false;
    const uint64_t taken = block_selection(at, mark_mask, mark_want, brought);
    uint8_t* table = lm.tag_table + n / 8;
    const int shift = n % 8;
    uint64_t low;
    std::memcpy(&low, table, 8);
    const uint64_t high = shift == 0 ? 0 : table[8];
    const uint64_t was = (low >> shift) | (shift == 0 ? 0 : high << (64 - shift));
    *changed += std::popcount(on ? taken & ~was : taken & was);
    const uint64_t now = on ? was | taken : was & ~taken;
    low = (low & ~(~uint64_t(0) << shift)) | (now << shift);
    std::memcpy(table, &low, 8);
    if (shift != 0)
        table[8] = uint8_t((high & (~uint64_t(0) << shift)) | (now >> (64 - shift)));
    block_last(at, taken, last);
    return true;
}

}  // namespace

void tag(int32_t n) {
    if (!set_tag_quietly(n, true))
        return;
    ++lm.tag_count;
    show_tag_count();
}

void untag(int32_t n) {
    if (!set_tag_quietly(n, false))
        return;
    --lm.tag_count;
    show_tag_count();
}

void tag_current() {
    if (!tags_available()) {
        tagging_memory_message();
        return;
    }
    if (lm.current < 1 || lm.current > lm.db.header.total_count) {
        beep();
        return;
    }
    if (is_tagged(lm.current)) {
        untag(lm.current);
        put_text("N", ATTR_NORMAL, 6, 76);
    } else {
        tag(lm.current);
        put_text("Y", ATTR_NORMAL, 6, 76);
    }
    next_selected(false);
}

namespace {

const key_label MASS_TAG_LABELS[] = {
    {"             F1           ", " Tag All Selected Records ", 4},
    {"              F2            ", " Untag All Selected Records ", 34},
    {"    ESC    ", " No Action ", 66},
};

}  // namespace

void mass_tag() {
    if (!tags_available()) {
        tagging_memory_message();
        return;
    }
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    show_labels(MASS_TAG_LABELS, 3);
    uint16_t key;
    for (;;) {
        key = wait_key();
        if (key == pc::KEY_ESC) {
            dialogue_restore(saved);
            return;
        }
        if (key == pc::KEY_F1 || key == pc::KEY_F2)
            break;
        beep();
    }
    int kept_direction = lm.direction;
    int32_t kept = lm.current;
    const bool on = key == pc::KEY_F1;
    rewind_scan(true);
    begin_bulk_scan();
    // the record next_selected brings, then the run that follows it, its tags counted and
    // the count shown once
    while (next_in_pass()) {
        int32_t changed = int32_t(set_tag_quietly(lm.current, on));
        (void)pass_in_buffer(
            [&](const log_record*, int32_t n, bool) {
                changed += int32_t(set_tag_quietly(n, on));
                return true;
            },
            [&](const uint8_t* at, int32_t n, uint8_t mark_mask, uint8_t mark_want, int32_t* brought,
                const log_record** last) {
                return set_block_tags(at, n, mark_mask, mark_want, on, &changed, brought, last);
            });
        if (changed > 0) {
            lm.tag_count += on ? changed : -changed;
            show_tag_count();
        }
    }
    end_bulk_scan();
    lm.current = kept - 1;
    next_selected(false);
    set_direction(kept_direction);
    lm.quiet = false;
    dialogue_restore(saved);
}

}  // namespace logman
