// Search and Again of browse: the next selected record in the current direction whose
// DATE, TIME, NOTE or CODE holds the search string, without regard to letter case.
#include <cstring>

#include "logman/logman.h"

namespace logman {
using namespace logdb;
using namespace screen;

namespace {

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Whether field (len characters, compared in upper case) contains the pattern.
bool field_contains(const char* field, int len, const char* pattern, int plen) {
    char up[64] = {};
    for (int i = 0; i < len; ++i)
        up[i] = upper(field[i]);
    for (int start = 0; start + plen <= len; ++start)
        if (std::memcmp(up + start, pattern, size_t(plen)) == 0)
            return true;
    return false;
}

bool record_matches(const char* pattern, int plen) {
    char date[8];
    std::memcpy(date, lm.record.DATE, 8);
    date[0] = char(date[0] & ~LOG_INACTIVE_MARK);
    return field_contains(date, 8, pattern, plen) ||
           field_contains(lm.record.TIME, 8, pattern, plen) ||
           field_contains(lm.record.NOTE, 53, pattern, plen) ||
           field_contains(lm.record.CODE, 6, pattern, plen);
}

void run_search() {
    for (char* p = lm.search; *p; ++p)
        *p = upper(*p);
    int plen = int(std::strlen(lm.search));
    while (plen > 0 && lm.search[plen - 1] == ' ')
        --plen;
    while (next_selected(false))
        if (record_matches(lm.search, plen))
            return;
}

}  // namespace

void search_again(bool ask) {
    if (ask) {
        text_entry(lm.search, 36, ENTRY_MATCH);
        if (lm.search[0] == 0)
            return;
        run_search();
        return;
    }
    if (lm.search[0] == 0) {
        uint8_t saved[DIALOGUE_BYTES];
        dialogue_save(saved, true);
        put_text("This function repeats search for most recent search request.", ATTR_NORMAL, 22, 2);
        put_text("No prior request made.", ATTR_NORMAL, 23, 2);
        press_enter();
        dialogue_restore(saved);
        return;
    }
    run_search();
}

}  // namespace logman
