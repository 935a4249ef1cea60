// The build settings of the help viewer: fixed when a program is built (from the CMake
// options of helpview/CMakeLists.txt), never changed at run time.
#pragma once

namespace helpview {

struct viewer_settings {
    const char* program_name_text;   // "  KWIDO ": banner line and output status line
    const char* edition_text;        // banner line
    const char* version_text;        // banner line: version, build tag, ", "
    const char* notice_text;         // banner line: the maker's notice
    const char* help_file_name;      // general build: the default file; dedicated: the file
    bool dedicated;
    const char* dedicated_program_file;   // named when the fixed file is missing
    const char* dedicated_command;
    bool extended_screen;
    int lines_per_screen;
    int lines_per_page;
};

// KWIDO, the general build, and CTHELP, the build dedicated to Chronotab's manual.
extern const viewer_settings kwido_settings;
extern const viewer_settings cthelp_settings;

}  // namespace helpview
