// What kind of display the terminal is, from the environment the program was started in.
#pragma once

#include "pc/front_end.h"

namespace pc::host {

// True when the display should be treated as monochrome: NO_COLOR set and not empty, no
// TERM or one without colour (dumb, vt52/vt100/vt220 and kin, names ending in -m or -mono),
// unless COLORTERM says otherwise. Null pointers stand for unset variables.
bool terminal_lacks_colour(const char* no_color, const char* term, const char* colorterm);
// True when the display takes 24-bit colours: COLORTERM is truecolor or 24bit (as terminals
// that can set it), and NO_COLOR is not set.
bool terminal_has_truecolour(const char* no_color, const char* colorterm);
// All of it, the Linux console (TERM linux and its variants) included.
DisplayTraits terminal_traits(const char* no_color, const char* term, const char* colorterm);

}  // namespace pc::host
