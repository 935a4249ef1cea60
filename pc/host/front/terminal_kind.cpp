/*
 * Works out the display's colour traits from NO_COLOR, TERM and COLORTERM values handed in by the
 * caller, with NO_COLOR overruling COLORTERM and COLORTERM overruling TERM, so 24-bit colour is
 * never reported together with no colour.
 */
#include "pc/host/front/terminal_kind.h"

#include <strings.h>

#include <cstring>

namespace pc::host {
namespace {

bool starts_with(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }
bool ends_with(const char* s, const char* suffix) {
    const size_t n = std::strlen(s), m = std::strlen(suffix);
    return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

}  // namespace

bool terminal_lacks_colour(const char* no_color, const char* term, const char* colorterm) {
    if (no_color && *no_color) return true;
    // Any non-empty value counts, so TERM=dumb with COLORTERM=1 still gets colour.
    if (colorterm && *colorterm) return false;
    if (!term || !*term) return true;
    // vt1 and vt2 match as prefixes (vt102, vt220-w), vt320 and vt420 only as whole names, so
    // vt340 keeps colour.
    if (std::strcmp(term, "dumb") == 0 || starts_with(term, "vt52") || starts_with(term, "vt1") ||
        starts_with(term, "vt2") || std::strcmp(term, "vt320") == 0 || std::strcmp(term, "vt420") == 0)
        return true;
    return ends_with(term, "-m") || ends_with(term, "-mono") || ends_with(term, "-bw");
}

bool terminal_has_truecolour(const char* no_color, const char* colorterm) {
    if ((no_color && *no_color) || !colorterm) return false;
    return strcasecmp(colorterm, "truecolor") == 0 || strcasecmp(colorterm, "24bit") == 0;
}

DisplayTraits terminal_traits(const char* no_color, const char* term, const char* colorterm) {
    DisplayTraits t;
    t.colour = !terminal_lacks_colour(no_color, term, colorterm);
    t.truecolour = terminal_has_truecolour(no_color, colorterm);
    t.linux_console = term && starts_with(term, "linux");
    return t;
}

}  // namespace pc::host
