// chronotab status: the running and paused clocks as the work file holds them, with their time
// up to now, for a shell prompt or a status bar (called about once a second: one small read).
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "clock/clock.h"
#include "pc/dos_files.h"

namespace cli {
using namespace clock_panel;

namespace {

// One clock ready for output. The formats work from these copies and not from the file image, and
// the seconds of all clocks are taken at the same moment.
struct shown_clock {
    int number;                  // 1 to 9
    bool running;
    int32_t seconds;
    std::string note, code;
};

// What the work file says, or false with the message said. A missing work file is a first
// start: no clock runs.
bool read_work_image(work_file_image* image, bool* present) {
    std::string path;
    if (!installation_path("\\CHRONTBP.W01", &path))
        return false;
    uint16_t handle = 0;
    int rc = pc::dos_open(path.c_str(), pc::OPEN_READ, &handle);
    *present = rc == pc::DOS_OK;
    // Success with present false: the image was not filled, so the caller must test present before
    // using it.
    if (rc == pc::DOSERR_FILE_NOT_FOUND || rc == pc::DOSERR_PATH_NOT_FOUND)
        return true;
    if (rc != pc::DOS_OK) {
        cli_error(CLI_FAILED, "cannot open the work file " + shown_path(path));
        return false;
    }
    uint32_t got = 0;
    uint8_t extra = 0;
    uint32_t more = 0;
    // The file must be exactly as long as the image. A shorter one fails on got, and a longer one
    // delivers the extra byte and fails on more.
    bool whole = pc::dos_read(handle, image, sizeof *image, &got) == pc::DOS_OK && got == sizeof *image &&
                 pc::dos_read(handle, &extra, 1, &more) == pc::DOS_OK && more == 0;
    // Closed before the result is judged, so the failing path gives the handle back too.
    pc::dos_close(handle);
    if (!whole) {
        cli_error(CLI_FAILED, "the work file " + shown_path(path) + " is not one of the clock panel's (it must be " +
                                  std::to_string(sizeof *image) + " bytes)");
        return false;
    }
    return true;
}

// The hours wrap at 24, as format_hms writes them: 90,000 seconds (25 hours) give 01:00:00. Only
// the "seconds" member of the JSON output carries the full count.
std::string elapsed_text(int32_t seconds) {
    char text[9];
    format_hms(seconds, text);
    return text;
}

// Gives for example "C1 00:10:00 WORK | C3 01:00:00 paused": a running clock has no mark, and the
// code NONE is left out. Without clocks the text is empty, and the short format prints a bare line
// end.
std::string short_line(const std::vector<shown_clock>& clocks) {
    std::string out;
    for (const shown_clock& c : clocks) {
        if (!out.empty())
            out += " | ";
        out += "C" + std::to_string(c.number) + " " + elapsed_text(c.seconds);
        if (c.code != "NONE" && !c.code.empty())
            out += " " + c.code;
        if (!c.running)
            out += " paused";
    }
    return out;
}

std::string text_line(const shown_clock& c) {
    // The head takes 34 characters with a code of 6. The note, up to 53 more, would not fit the
    // buffer and is therefore added to the string afterwards.
    char head[64];
    std::snprintf(head, sizeof head, "clock %d  %-7s  %s  %-6s", c.number, c.running ? "running" : "paused",
                  elapsed_text(c.seconds).c_str(), c.code.c_str());
    std::string line = head;
    if (!c.note.empty())
        line += "  " + c.note;
    return line;
}

}  // namespace

// Having no work file or no active clock is a normal answer that ends with CLI_OK; only a work
// file that cannot be found, opened or read whole is a failure.
cli_exit run_status(const status_options& options) {
    static work_file_image image;
    bool present = false;
    if (!read_work_image(&image, &present))
        return CLI_FAILED;

    std::vector<shown_clock> clocks;
    // start times of an older work file count local time
    int32_t now = present ? calendar_now() - start_time_shift(image.header) : 0;
    // Has to come before the loop, which relies on ended text fields and on a running flag that is
    // 1 or means paused.
    if (present)
        check_work_image(&image);                // as the clock program takes a damaged file
    // Start times are used as stored, because now was moved to the file's time base instead. If
    // local time is an hour ahead of the steady base, the shift is -3600 and now becomes 3600
    // larger. Clocks that are off are skipped but the others keep their own number, so a list may
    // go from 1 to 3.
    for (int i = 0; present && i < CLOCK_COUNT; ++i) {
        const clock_record& c = image.clocks[i];
        if (!clock_off(c))
            clocks.push_back({i + 1, c.running == 1, elapsed_seconds(c, now), field_text(c.note, 53),
                              field_text(c.code, 6)});
    }
    bool any_running = false;
    for (const shown_clock& c : clocks)
        any_running = any_running || c.running;

    if (options.format == "short") {
        std::printf("%s\n", short_line(clocks).c_str());
    } else if (options.format == "json") {
        std::string out = "{\"clocks\": [";
        for (size_t i = 0; i < clocks.size(); ++i) {
            const shown_clock& c = clocks[i];
            out += (i ? ",\n  " : "\n  ");
            out += "{\"clock\": " + std::to_string(c.number) + ", \"state\": " +
                   json_string(c.running ? "running" : "paused") + ", \"elapsed\": " + json_string(elapsed_text(c.seconds)) +
                   ", \"seconds\": " + std::to_string(c.seconds) + ", \"code\": " + json_string(c.code) +
                   ", \"note\": " + json_string(c.note) + "}";
        }
        // An empty list closes on the same line, as {"clocks": []}.
        out += clocks.empty() ? "]}\n" : "\n]}\n";
        std::fputs(out.c_str(), stdout);
    } else if (options.format == "waybar") {
        std::string tooltip;
        for (const shown_clock& c : clocks)
            tooltip += (tooltip.empty() ? "" : "\n") + text_line(c);
        if (tooltip.empty())
            tooltip = "No clock is running or paused";
        // One running clock is enough for "running", however many are paused; "idle" means that
        // the list is empty.
        std::string css = any_running ? "running" : clocks.empty() ? "idle" : "paused";
        std::printf("{\"text\": %s, \"tooltip\": %s, \"class\": %s}\n", json_string(short_line(clocks)).c_str(),
                    json_string(tooltip).c_str(), json_string(css).c_str());
    } else {
        // Any format other than the three above ends here as plain text.
        if (clocks.empty())
            std::printf("No clock is running or paused.\n");
        for (const shown_clock& c : clocks)
            std::printf("%s\n", text_line(c).c_str());
    }
    return CLI_OK;
}

}  // namespace cli
