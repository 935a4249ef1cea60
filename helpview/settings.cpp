/*
 * Fills the two constant settings records from macros, each of which takes its default here when
 * the build has not defined it. Both records share the banner texts and the screen and page sizes;
 * they differ in the help file, the dedicated flag and the two names shown when a dedicated file
 * is refused. viewer_main stores a pointer to one of them in the viewer's state, where the other
 * steps read it.
 */
#include "helpview/settings.h"

// Supplied by the build (helpview/CMakeLists.txt); the defaults are the usual builds.
#ifndef KWIDO_EXTENDED_SCREEN
#define KWIDO_EXTENDED_SCREEN 1
#endif
#ifndef KWIDO_LINES_PER_SCREEN
// menu_display narrows this to int16_t, so an override must fit; at 0 each text line would bring a
// page break.
#define KWIDO_LINES_PER_SCREEN 20
#endif
#ifndef KWIDO_LINES_PER_PAGE
#define KWIDO_LINES_PER_PAGE 50
#endif
#ifndef KWIDO_DEFAULT_HELP_FILE
#define KWIDO_DEFAULT_HELP_FILE "MAINHELP.HLP"
#endif
#ifndef KWIDO_VERSION_TEXT
#define KWIDO_VERSION_TEXT "4.02 Linux/1, "
#endif
#ifndef KWIDO_NOTICE_TEXT
#define KWIDO_NOTICE_TEXT "(C) Halvern Systems 1989 "
#endif
#ifndef CTHELP_HELP_FILE
#define CTHELP_HELP_FILE "CTHELP.HLP"
#endif
#ifndef CTHELP_PROGRAM_FILE
#define CTHELP_PROGRAM_FILE "CTHELP"
#endif
#ifndef CTHELP_COMMAND
#define CTHELP_COMMAND "CTHELP"
#endif

#define KWIDO_PROGRAM_NAME_TEXT "  KWIDO "
#if KWIDO_EXTENDED_SCREEN
#define KWIDO_EDITION_TEXT " MS-DOS/PC-DOS Extended Version  "
#else
#define KWIDO_EDITION_TEXT " MS-DOS/PC-DOS Standard Version  "
#endif

namespace helpview {

// The four banner texts fill the 80 columns of the banner line exactly.
static_assert(sizeof(KWIDO_PROGRAM_NAME_TEXT) - 1 == 8);
// The - 1 leaves out the terminating zero that sizeof counts; both edition texts must come to 33.
static_assert(sizeof(KWIDO_EDITION_TEXT) - 1 == 33);
static_assert(sizeof(KWIDO_VERSION_TEXT) - 1 == 14, "version text: 14 characters");
static_assert(sizeof(KWIDO_NOTICE_TEXT) - 1 == 25, "maker's notice: 25 characters");

// The values are matched by position, so their order must follow viewer_settings. The two empty
// strings are read just when the dedicated flag is set.
const viewer_settings kwido_settings = {
    KWIDO_PROGRAM_NAME_TEXT,
    KWIDO_EDITION_TEXT,
    KWIDO_VERSION_TEXT,
    KWIDO_NOTICE_TEXT,
    KWIDO_DEFAULT_HELP_FILE,
    false,
    "",
    "",
    KWIDO_EXTENDED_SCREEN != 0,
    KWIDO_LINES_PER_SCREEN,
    KWIDO_LINES_PER_PAGE,
};

const viewer_settings cthelp_settings = {
    KWIDO_PROGRAM_NAME_TEXT,
    KWIDO_EDITION_TEXT,
    KWIDO_VERSION_TEXT,
    KWIDO_NOTICE_TEXT,
    CTHELP_HELP_FILE,
    true,
    CTHELP_PROGRAM_FILE,
    CTHELP_COMMAND,
    KWIDO_EXTENDED_SCREEN != 0,
    KWIDO_LINES_PER_SCREEN,
    KWIDO_LINES_PER_PAGE,
};

}  // namespace helpview
