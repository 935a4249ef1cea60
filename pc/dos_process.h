// The process side of DOS: the environment, the version, the switch character, the InDOS
// byte, the PSP and DTA, and the end of a program.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

// The value of a variable, or null when it is not set. COMSPEC is the host's COMSPEC, else
// its SHELL, as the command interpreter would have set it.
const char* dos_getenv(const char* name);
void dos_setenv(const char* name, const char* value);   // for tests and the program's children

uint8_t dos_version_major();           // 30h
uint8_t dos_version_minor();
char dos_switch_char();                // 37h 00h
uint8_t* dos_indos_ptr();              // 34h
uint16_t dos_get_psp();                // 51h
void dos_set_psp(uint16_t psp);        // 50h
uint32_t dos_get_dta();                // 2Fh
void dos_set_dta(uint32_t dta);        // 1Ah

// What the program does when the user's side asks it to end (its terminal closed, a logout,
// a shutdown): the routine keeps what must be kept and ends the program; null for none (the
// request then ends the process at once, as before). It is called from a poll or a wait for
// input, once any program it runs has ended.
void dos_set_end_handler(void (*handler)());

// 4Ch: ends the program with the return code (throws ProgramExit).
[[noreturn]] void dos_terminate(int code);

}  // namespace pc
