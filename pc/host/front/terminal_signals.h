// What the terminal front end does when a signal comes, kept where a signal handler can
// reach it without a lock or an allocation.
//
// - A fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) puts the terminal back (the
//   bytes that undo our modes, then the modes found at the start) and ends the process by
//   that signal, as if it had not been caught.
// - A request to end (SIGTERM, SIGHUP, SIGINT, SIGQUIT) does the same, unless the program
//   ends itself when asked: then the first request is only noted (end_signal) and wakes
//   the front end's wait. A signal the program was started to ignore stays ignored.
// - SIGWINCH, SIGTSTP and SIGCONT are noted (take_noted) and wake the wait; what they mean for
//   the display is the front end's to do.
// The handlers wake the wait through a self-pipe (wake_fd).
#pragma once
#include <termios.h>

#include <cstddef>
#include <string_view>

namespace pc::host {

// Ends the process by sig with its default action, as if it had not been caught: the parent
// sees the signal (for a signal handler and for the end a signal asked for).
void end_by_signal(int sig);

// Writes all of the bytes to fd, waiting while it is full; async-signal-safe.
void write_all_raw(int fd, const char* p, size_t n);

namespace terminal_signals {

// Takes the signals for the terminal on fd, whose modes at the start were `saved`.
void take_signals(int fd, const termios& saved);
// Gives the signals back to the handlers found before, and closes the self-pipe.
void give_back_signals();
// The terminal's modes as they were found.
const termios& saved_modes();

// What puts the terminal back on a fatal signal: the bytes that undo our modes, armed while
// the terminal is in our modes (raw). disarm(): nothing is put back any more.
void set_restore(std::string_view bytes, bool armed);
void disarm();

// The signals noted by the handlers; take_noted() tells whether one came and forgets it.
enum class Noted { RESIZE, STOP, CONTINUE };
bool take_noted(Noted what);
bool noted(Noted what);
void note(Noted what);       // as if the signal had come (a redraw asked for)
// Stops the process as SIGTSTP's default action does, unless a SIGCONT came meanwhile;
// returns once it goes on (SIGCONT).
void stop_until_continued();

// The self-pipe's reading end (-1 when there is none), and its emptying.
int wake_fd();
void drain_wake();

// The program ends itself when asked: requests to end are then only noted.
void set_end_by_program(bool on);
bool end_by_program();
// The first request to end (a signal number, SIGHUP for a terminal found closed), or 0.
int end_signal();
void note_end(int sig);

}  // namespace terminal_signals
}  // namespace pc::host
