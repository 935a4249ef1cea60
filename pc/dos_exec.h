// Running programs: a command line through the command interpreter (DOS 4Bh through
// COMSPEC) and keep resident (31h). The machine's child runner (pc/child_runner.h) runs the
// child with its screen in front while the parent waits, the machine pumped meanwhile.
#pragma once
#include <string>
#include <string_view>

namespace pc {

// The text as one word for the shell: in single quotes, a quote inside as '\''.
std::string shell_quote(std::string_view text);

// The command interpreter's program search: a first word that names a program file in the
// current directory or by its path (DOS or host form, the .COM, .EXE and .BAT extensions
// tried, letter case not minding) becomes that file's quoted host path; anything else is
// left for the shell untouched, so "ls -l" runs as typed; so is a first word that begins
// with a quote (already quoted for the shell, as dos_quoted_program gives it).
std::string dos_program_search(const char* command_line);

// A program path the program built itself (the log manager under HVDIR), as one quoted word
// for the shell: the program file it names (the same search as above), or the path's own
// host form when there is none (the interpreter then says it is not found). Whatever the
// path holds (spaces, ";", quotes), the shell runs that one file or nothing.
std::string dos_quoted_program(const char* dos_path);

// Runs the command through COMSPEC, started with the switch character, "c" and the command,
// and waits for its end. Returns 0 with *exit_code set (when not null), or a DOS error code:
// 2 when there is no command interpreter to start, 8 when it could not be started.
int dos_exec_command(const char* command_line, int* exit_code);

// Stays resident: the interactive command interpreter runs in a pty beside the program's
// hooks until the user leaves it; then the program ends (ProgramExit{0}). A notice, when
// given, is the first line on each interpreter's screen, as a resident program prints one.
[[noreturn]] void dos_keep_resident(int code, const std::string& notice = {});
// What follows when the user leaves the resident session's command interpreter: the routine
// runs in the program's own flow with the display given back to the program (video memory
// holds the interpreter's last screen); true starts a new interpreter, false ends the
// program with exit code 0, as does no routine at all.
void dos_set_shell_end_routine(bool (*routine)());

}  // namespace pc
