// A headless machine for the help viewer: its temporary directory is the current
// directory while the rig lives (the viewer reads help files from there), help files are
// written from lines, and the screen can be read whole or kept at chosen waits.
#pragma once
#include <string>
#include <vector>

#include "helpview/viewer.h"
#include "pc/host/os/host_os.h"
#include "pc/keys.h"
#include "pc/printer.h"
#include "tests/support/headless_run.h"

using namespace helpview;

namespace helpview_tests {

// The lines, each ended by eol.
inline std::string help_text(const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
    std::string out;
    for (const std::string& l : lines) out += l + eol;
    return out;
}

// prefix1 ... prefixN
inline std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) out.push_back(prefix + std::to_string(i));
    return out;
}

inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A help file of the given sections (each a list of lines, closed by "~"), with a header
// of the date 03/15/89, the count line sections + 1 and the extra header lines, and a menu
// line per section.
inline std::string help_file(const std::vector<std::vector<std::string>>& sections,
                             const std::vector<std::string>& header = {}) {
    std::vector<std::string> lines = {"03/15/89", std::to_string(sections.size() + 1)};
    lines = lines + header;
    lines.push_back("~");
    for (size_t i = 0; i < sections.size(); ++i) lines.push_back("   " + std::to_string(i + 1) + "  Topic " + std::to_string(i + 1));
    lines.push_back("~");
    for (const auto& s : sections) {
        lines = lines + s;
        lines.push_back("~");
    }
    return help_text(lines);
}

class ViewerRig {
public:
    ViewerRig() : old_cwd_(pc::host::current_dir()) {
        pc::host::change_dir(rig.dir.path());
        pc::printer_clear_jobs();
    }
    ~ViewerRig() {
        pc::host::change_dir(old_cwd_);
        pc::printer_clear_jobs();
    }

    testing_support::HeadlessRig rig;
    pc::host::Headless& fe = rig.fe;
    std::vector<std::string> snaps;   // screens kept by snap()

    void write(const std::string& name, const std::string& bytes) { rig.dir.write(name, bytes); }
    int run(int (*entry)(int, char**), const std::vector<std::string>& args) { return rig.run(entry, args); }

    std::string row(int r) const {
        std::string s = rig.row(r);
        while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
        return s;
    }
    // The whole screen, rows without trailing blanks, one per line.
    std::string screen() const {
        std::string out;
        for (int r = 0; r < 25; ++r) out += row(r) + "\n";
        return out;
    }
    int row_of(const std::string& text) const {
        for (int r = 0; r < 25; ++r)
            if (rig.row(r).find(text) != std::string::npos) return r;
        return -1;
    }
    bool shows(const std::string& text) const { return row_of(text) >= 0; }
    // Keeps the screen as it is when the program next waits.
    ViewerRig& snap() {
        fe.call([this] { snaps.push_back(screen()); });
        return *this;
    }
    ViewerRig& keys(const std::string& text) {
        fe.keys(text);
        return *this;
    }
    ViewerRig& key(uint16_t k) {
        fe.key(k);
        return *this;
    }
    const std::vector<std::string>& jobs() const { return pc::printer_jobs(); }

private:
    std::string old_cwd_;
};

}  // namespace helpview_tests
