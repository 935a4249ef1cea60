// What the printing tests share: the printer's captured jobs and the report texts.
#pragma once
#include <string>

#include "pc/printer.h"
#include "tests/logman/fixture.h"

namespace reports_test {

using namespace logman_test;

// A rig whose printer starts with no jobs and ready.
struct PrintRig : Rig {
    PrintRig() { pc::printer_clear_jobs(); }
    ~PrintRig() { pc::printer_clear_jobs(); }
    size_t jobs() const { return pc::printer_jobs().size(); }
    std::string job(size_t i = 0) const
    {
        return i < pc::printer_jobs().size() ? pc::printer_jobs()[i] : std::string("<no job>");
    }
};

inline std::string padded_text(const char* text, size_t width) {
    std::string s(text);
    s.resize(width, ' ');
    return s;
}

inline std::string rule(int n) {
    return std::string(size_t(n), '=');
}

// The COMBINED page heading of a page.
inline std::string combined_heading(int page) {
    return std::string("\r\n\n") + TODAY + " -- page " + std::to_string(page) + "\r\n\n\n" + rule(78) +
           "\r\n" + "DATE" + std::string(59, ' ') + "CODE   TIME\r\n" + rule(78) + "\r\n" + "\n";
}

inline std::string combined_line(const rec& r) {
    return std::string(r.date) + " " + padded_text(r.note, 53) + " " + padded_text(r.code, 6) + " " +
           r.time + "\r\n";
}

inline std::string combined_totals(int count, const std::string& elapsed) {
    return "\r\n\n*** Total Line Items:   " + std::to_string(count) + "\r\n*** Total Elapsed Time: " +
           elapsed + "\r\n";
}

// The INDIVIDUAL record block of record n.
inline std::string record_block(const rec& r, int n) {
    return std::string("\r\nToday's Date:  ") + TODAY + "\r\n\n\n" + rule(80) + "\r\n\n" +
           "           Date of Timing: " + r.date + "\r\n\n" +
           "           Elapsed Time:   " + r.time + "\r\n\n" +
           "           Clock Note:     " + padded_text(r.note, 53) + "\r\n\n" +
           "           Assigned Code:  " + padded_text(r.code, 6) + "\r\n\n\n" +
           "[Record: " + std::to_string(n) + " Active: " + (r.inactive ? "N" : "Y") + "]\r\n\n\n";
}

// Print from the main menu: P, ENTER at the confirmation; without a form text file only the
// page-one text is offered, which ESC skips.
inline void print_plain(Rig& rig) {
    rig.fe.keys("p").key(pc::KEY_ENTER).key(pc::KEY_ESC);
}

inline size_t count_of(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size()))
        ++n;
    return n;
}

// A printer that is ready and, at its nth status test (the nth character), finds ESC typed.
struct EscAtCharacter : pc::PrinterBackend {
    explicit EscAtCharacter(int nth) : at(nth) { pc::set_printer_backend(this); }
    ~EscAtCharacter() override { pc::set_printer_backend(nullptr); }
    bool ready() override
    {
        if (++tests == at)
            pc::machine().push_key(pc::KEY_ESC);
        return true;
    }
    int submit(const std::string& bytes) override
    {
        jobs.push_back(bytes);
        return 0;
    }
    int at;
    int tests = 0;
    std::vector<std::string> jobs;
};

}  // namespace reports_test
