// The clock program on the headless machine, with helpers to read its files and count its
// beeps.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "pc/keys.h"
#include "tests/support/headless_run.h"

using namespace logdb;
using namespace clock_panel;

namespace clock_test {

struct ClockRig {
    testing_support::HeadlessRig rig;
    explicit ClockRig(const testing_support::RigOptions& o = {}) : rig(o) {}

    int run(const std::vector<std::string>& args = {"CHRONTBP"}) { return rig.run(chrontbp_main, args); }
    pc::host::Headless& fe() { return rig.fe; }
    std::string row(int r) const { return rig.row(r); }
    std::string text(int r, int c, int n) const { return rig.text(r, c, n); }

    // A file of the installation directory as a message shows it: HVDIR is a Linux path.
    std::string shown(const char* name) const { return rig.dir.path() + "/" + name; }
    bool has_work() const { return rig.dir.exists("CHRONTBP.W01"); }
    work_file_image work() const {
        work_file_image w;
        std::string b = rig.dir.read("CHRONTBP.W01");
        std::memset(&w, 0, sizeof w);
        std::memcpy(&w, b.data(), b.size() < sizeof w ? b.size() : sizeof w);
        return w;
    }
    void write_work(const work_file_image& w) const {
        rig.dir.write("CHRONTBP.W01", std::string(reinterpret_cast<const char*>(&w), sizeof w));
    }
    long log_size() const { return rig.dir.size("CHRONTBP.L01"); }
    log_header log_head() const {
        log_header h;
        std::memcpy(&h, rig.dir.read("CHRONTBP.L01").data(), sizeof h);
        return h;
    }
    log_record log_rec(int n) const {
        log_record r;
        std::memcpy(&r, rig.dir.read("CHRONTBP.L01").data() + n * 79, sizeof r);
        return r;
    }
    // Beeps: starts of the 1000 Hz tone in the speaker log.
    int beeps() const {
        int n = 0;
        for (const auto& t : rig.machine.speaker_log)
            if (t.on && t.hz == 1000) ++n;
        return n;
    }
};

// The key of a character as typed on the main keyboard.
inline uint16_t k(char c) { return pc::ascii_key(c); }

// A work file image with the defaults of a first start.
inline work_file_image default_work() {
    work_file_image w;
    std::memset(&w, 0, sizeof w);
    w.header.format_word = 101;
    w.header.hotkey_mask = 6;
    std::memcpy(w.alarm.alarm_time, "OFF     ", 9);
    std::memset(w.alarm.alarm_note, ' ', 53);
    for (clock_record& c : w.clocks) {
        std::memcpy(c.time_text, "OFF     ", 9);
        std::memset(c.note, ' ', 53);
        std::memcpy(c.code, "NONE  ", 7);
    }
    return w;
}

// A log database of one timing filed on 12/21/26, byte for byte.
inline std::string one_older_timing() {
    log_header h;
    init_log_header(&h, "12/21/26");
    h.total_count = h.active_count = 1;
    log_record old;
    std::memset(&old, ' ', sizeof old);
    std::memcpy(old.DATE, "12/21/26", 9);
    std::memcpy(old.TIME, "00:00:09", 9);
    std::memcpy(old.NOTE, "Older", 5);
    old.NOTE[53] = 0;
    std::memcpy(old.CODE, "NONE  ", 7);
    return std::string(reinterpret_cast<const char*>(&h), 79) + std::string(reinterpret_cast<const char*>(&old), 79);
}

}  // namespace clock_test
