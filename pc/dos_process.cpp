/*
 * Answers the process calls from the one Machine that machine() returns and keeps no state of its
 * own. Variables are stored there as whole NAME=value strings, and reading and setting find them
 * by the same match. A program ends by a thrown ProgramExit, after its last frame has been
 * flushed.
 */
#include "pc/dos_process.h"

#include <cstring>

#include "pc/machine.h"

namespace pc {
namespace {

// The length test comes before e[n] so that the index is in range, and the '=' wanted at position
// n keeps PATH from matching PATHEXT=x.
const std::string* find_entry(const std::vector<std::string>& env, const char* name) {
    size_t n = std::strlen(name);
    for (const std::string& e : env)
        if (e.size() > n && e[n] == '=' && e.compare(0, n, name) == 0) return &e;
    return nullptr;
}

}  // namespace

const char* dos_getenv(const char* name) {
    Machine& m = machine();
    // The pointer leads into the stored string, past the name and its '='; setting or removing
    // variables can invalidate it.
    if (const std::string* e = find_entry(m.env, name)) return e->c_str() + std::strlen(name) + 1;
    // The command interpreter sets COMSPEC; on this host the user's shell stands in for it.
    if (std::strcmp(name, "COMSPEC") == 0)
        if (const std::string* e = find_entry(m.env, "SHELL")) return e->c_str() + 6;
    return nullptr;
}

void dos_setenv(const char* name, const char* value) {
    Machine& m = machine();
    size_t n = std::strlen(name);
    for (auto it = m.env.begin(); it != m.env.end(); ++it)
        if (it->size() > n && (*it)[n] == '=' && it->compare(0, n, name) == 0) {
            if (value) *it = std::string(name) + "=" + value;
            else m.env.erase(it);
            return;
        }
    if (value) m.env.push_back(std::string(name) + "=" + value);
}

uint8_t dos_version_major() { return machine().dos_major; }
uint8_t dos_version_minor() { return machine().dos_minor; }
char dos_switch_char() { return machine().switch_char; }
uint8_t* dos_indos_ptr() { return &machine().indos; }
uint16_t dos_get_psp() { return machine().psp; }
void dos_set_psp(uint16_t psp) { machine().psp = psp; }
uint32_t dos_get_dta() { return machine().dta; }
void dos_set_dta(uint32_t dta) { machine().dta = dta; }

void dos_set_end_handler(void (*handler)()) {
    Machine& m = machine();
    m.end_handler = handler;
    m.ending = false;
    m.front_end().set_end_policy(handler ? EndPolicy::BY_THE_PROGRAM : EndPolicy::AT_ONCE);
}

void dos_terminate(int code) {
    machine().flush_frame();
    throw ProgramExit{code};
}

}  // namespace pc
