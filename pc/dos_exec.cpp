/*
 * Runs child programs through the command interpreter that COMSPEC names. The first word of a
 * command line is looked up as a program file and replaced by its quoted host path, while the rest
 * reaches the shell as typed. One entry point hands the result to the machine's child runner and
 * reports the exit code. The resident path instead runs interactive interpreters in a loop, asks
 * the routine stored in the machine after each one, and leaves by throwing ProgramExit.
 */
#include "pc/dos_exec.h"

#include <cctype>
#include <cerrno>
#include <vector>

#include "pc/child_runner.h"
#include "pc/dos_files.h"
#include "pc/dos_process.h"
#include "pc/host/os/host_os.h"
#include "pc/machine.h"

namespace pc {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// Compares without regard to case. The casts to unsigned char matter because toupper is undefined
// for negative values other than EOF.
bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The extension of the last part of a path ("" when it has none).
std::string_view extension(std::string_view word) {
    // The directory part is cut off first, so a dot in it is not taken for an extension: "A.B\RUN"
    // has none.
    size_t last = word.find_last_of("\\/:");
    std::string_view name = last == std::string_view::npos ? word : word.substr(last + 1);
    size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace

std::string shell_quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the quoted text is closed, an escaped
        // quote added and the text reopened: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    out += '\'';
    return out;
}

namespace {

// The program file a DOS or host path names, quoted for the shell (with the interpreter in
// front for a batch file that is not executable); empty when it names none.
std::string program_file(const std::string& word) {
    std::string_view ext = extension(word);
    bool program_ext = same_text(ext, "COM") || same_text(ext, "EXE") || same_text(ext, "BAT");
    std::vector<std::string> names;
    // The order decides which file wins. EDIT tries EDIT, EDIT.COM, EDIT.EXE and EDIT.BAT;
    // EDIT.EXE tries only itself; A.TXT is tried only with a program extension added, so a data
    // file is not picked.
    if (program_ext || ext.empty()) names.push_back(word);
    if (!program_ext)
        for (const char* x : {".COM", ".EXE", ".BAT"}) names.push_back(word + x);
    for (const std::string& name : names) {
        std::string path = host_path(name.c_str());
        if (path.empty()) continue;
        std::string run;
        if (host::executable_file(path)) {
            run = shell_quote(path);
        } else if (same_text(extension(name), "BAT")) {
            // A batch file that is not executable is read by the interpreter itself.
            host::DirEntry st;
            // A missing file or a directory moves the search on to the next name instead of ending
            // it.
            if (host::stat_path(path, &st) != 0 || st.is_dir) continue;
            const char* comspec = dos_getenv("COMSPEC");
            if (!comspec) continue;
            run = shell_quote(comspec) + " " + shell_quote(path);
        } else {
            continue;
        }
        return run;
    }
    return {};
}

}  // namespace

std::string dos_program_search(const char* command_line) {
    // A null command line is treated as an empty one.
    std::string line = command_line ? command_line : "";
    size_t b = 0;
    while (b < line.size() && blank(line[b])) ++b;
    size_t e = b;
    while (e < line.size() && !blank(line[e])) ++e;
    std::string word = line.substr(b, e - b);
    // A word in quotes is already the shell's (a path the program quoted itself).
    if (word.empty() || word[0] == '\'' || word[0] == '"') return line;
    std::string run = program_file(word);
    // Only the first word is replaced; the blanks before it and everything after it stay as they
    // were.
    return run.empty() ? line : line.substr(0, b) + run + line.substr(e);
}

std::string dos_quoted_program(const char* dos_path) {
    std::string path = dos_path ? dos_path : "";
    std::string run = program_file(path);
    if (!run.empty()) return run;
    std::string host = host_path(path.c_str());
    // The path is quoted even when no program was found, so blanks or semicolons in it cannot
    // split it into several words or commands.
    return shell_quote(host.empty() ? path : host);
}

int dos_exec_command(const char* command_line, int* exit_code) {
    const char* comspec = dos_getenv("COMSPEC");
    if (!comspec || !*comspec) return DOSERR_FILE_NOT_FOUND;
    // With "/" as the switch character the interpreter gets "/c" and then the whole command line
    // as one argument.
    std::vector<std::string> argv = {comspec, std::string(1, dos_switch_char()) + "c",
                                     dos_program_search(command_line)};
    ChildRunner* runner = machine().config().child_runner;
    if (!runner) return 8;
    int code = 0;
    int err = runner->run_command(argv, machine().env, &code);
    // On an error *exit_code is left unchanged, so callers must check the return value first.
    if (err) return err == ENOENT ? DOSERR_FILE_NOT_FOUND : 8;
    if (exit_code) *exit_code = code;
    return DOS_OK;
}

void dos_keep_resident(int, const std::string& notice) {
    for (;;) {
        // COMSPEC and the runner are looked up again for each interpreter; if either is missing,
        // the program ends with exit code 1.
        const char* comspec = dos_getenv("COMSPEC");
        ChildRunner* runner = machine().config().child_runner;
        if (!comspec || !*comspec || !runner) throw ProgramExit{1};
        runner->run_resident_shell({comspec, std::string(1, dos_switch_char()) + "i"}, machine().env, notice);
        // Read only after the interpreter has ended, so a routine set in the meantime is the one
        // that counts.
        bool (*routine)() = machine().shell_ended;
        if (!routine || !routine()) throw ProgramExit{0};
    }
}

// Replaces the routine set before; null removes it, and the program then ends when the interpreter
// does.
void dos_set_shell_end_routine(bool (*routine)()) { machine().shell_ended = routine; }

}  // namespace pc
