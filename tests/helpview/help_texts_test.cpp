// The help files of the suite: each passes the viewer's own reader, each section is
// announced by its menu and shown when chosen, and the text fits the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/helpview/viewer_rig.h"

namespace {

using namespace helpview_tests;

// Checks the real help files twice: as parsed by the viewer's reader functions, and as shown by a
// complete viewer run. suite_help_files loads the bytes, and read_with_the_viewer copies them into
// a rig and turns them into a parsed_help by calling the reader in the viewer's order. The tests
// then hold that result against the count line, the menu text and the screen. The reader works on
// the global kwido, so a parse starts by resetting it.
struct help_source {
    std::string name;
    std::string bytes;
};

// The extension is compared with its case, so a file ending in ".hlp" is passed over. The order of
// the result is whatever the directory iteration gives.
std::vector<help_source> suite_help_files() {
    std::vector<help_source> out;
    for (const auto& entry : std::filesystem::directory_iterator(CHRONOTAB_HELP_DIR)) {
        if (entry.path().extension() != ".HLP") continue;
        // Binary mode keeps line ends and a possible 1Ah as they are in the file, so the reader
        // gets the real bytes.
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        out.push_back({entry.path().filename().string(), s.str()});
    }
    return out;
}

// The file as the reader sees it: its menu lines and the text lines of each section.
struct parsed_help {
    // The value of the count line, which counts the menu as well: n = 3 means a menu and two
    // sections.
    int n = 0;
    bool printing = false;
    bool titled = false;
    std::vector<std::string> menu;
    std::vector<std::vector<std::string>> sections;
    // Set when lines follow the last terminator; even a lone comment line there is enough.
    bool ended_inside_a_section = false;
};

parsed_help read_with_the_viewer(ViewerRig& v, const help_source& h) {
    parsed_help p;
    v.write(h.name, h.bytes);
    kwido = viewer_state{};
    kwido.settings = &kwido_settings;
    std::snprintf(kwido.file_name, sizeof kwido.file_name, "%s", h.name.c_str());
    EXPECT_EQ(help_open(), 0) << h.name;
    EXPECT_EQ(read_file_start(), 0) << h.name;
    p.n = kwido.n;
    EXPECT_EQ(scan_header_block(), 0) << h.name;
    p.printing = kwido.printing_allowed;
    for (;;) {
        EXPECT_EQ(help_read_line(), 1) << h.name << ": the file ends in its menu";
        // The failed EXPECT above does not leave the loop, so the test of file_ended is what stops
        // it when the menu has no terminator.
        if (kwido.file_ended || line_class() == TERMINATOR_LINE) break;
        if (line_class() == TEXT_LINE) p.menu.push_back(kwido.line);
    }
    std::vector<std::string> section;
    bool open = false;
    while (help_read_line()) {
        // Set for a line of whatever class and cleared by the terminator, so at the end it tells
        // whether the last section was closed. An unclosed section is not added to sections.
        open = true;
        if (line_class() == TERMINATOR_LINE) {
            p.sections.push_back(section);
            section.clear();
            open = false;
        } else if (line_class() == TEXT_LINE) {
            section.push_back(kwido.line);
        }
    }
    p.ended_inside_a_section = open;
    help_close();
    // The title stands in the header, which has been read past by now, so the search needs a newly
    // opened file.
    EXPECT_EQ(help_open(), 0);
    EXPECT_EQ(read_title(), 0);
    p.titled = kwido.has_title;
    help_close();
    return p;
}

TEST(HelpTexts, TheSuiteHasItsTwoHelpFiles) {
    std::vector<std::string> names;
    for (const help_source& h : suite_help_files()) names.push_back(h.name);
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"CTHELP.HLP", "MAINHELP.HLP"}));
}

TEST(HelpTexts, EveryFileIsReadWholeAndEverySectionIsInItsMenu) {
    for (const help_source& h : suite_help_files()) {
        ViewerRig v;
        parsed_help p = read_with_the_viewer(v, h);
        EXPECT_EQ(int(p.sections.size()), p.n - 1) << h.name << ": the count line and the sections agree";
        EXPECT_FALSE(p.ended_inside_a_section) << h.name << ": every section is closed";
        EXPECT_TRUE(p.printing) << h.name << " allows printing";
        EXPECT_TRUE(p.titled) << h.name << " has a title";
        std::string menu;
        for (const std::string& l : p.menu) menu += l + "\n";
        // The pattern wants no digit on either side of the number, so section 1 is not taken as
        // found in "10" or "21". The line feeds between the joined menu lines count as such a
        // non-digit.
        for (int k = 1; k < p.n; ++k)
            EXPECT_TRUE(std::regex_search(menu, std::regex("(^|[^0-9])" + std::to_string(k) + "([^0-9]|$)")))
                << h.name << ": section " << k << " is not in the menu\n" << menu;
        EXPECT_LE(p.menu.size(), 17u) << h.name << ": the menu fits under the notices";
        // Lines fit the 80 columns without wrapping and hold no control characters.
        std::istringstream in(h.bytes);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            EXPECT_LE(line.size(), 79u) << h.name << " line " << number;
            // getline removes the line feed alone, so a CR fails here too: these files have to end
            // their lines with a bare LF. The cast keeps bytes from 80h up from comparing as
            // negative.
            for (char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << h.name << " line " << number;
        }
        for (size_t s = 0; s < p.sections.size(); ++s)
            EXPECT_FALSE(p.sections[s].empty()) << h.name << " section " << s + 1 << " is empty";
    }
}

// Chooses every section through the viewer and finds its last line at [ANY KEY].
TEST(HelpTexts, EverySectionIsShownWhenChosen) {
    for (const help_source& h : suite_help_files()) {
        ViewerRig reader;
        parsed_help p = read_with_the_viewer(reader, h);
        bool dedicated = h.name == "CTHELP.HLP";
        for (int k = 1; k < p.n; ++k) {
            ViewerRig v;
            v.write(h.name, h.bytes);
            v.keys(std::to_string(k));
            // With n up to 10 the highest section is 9 and one key chooses it. Above that a choice
            // can have two digits and is finished with Enter, which then holds for the q below as
            // well.
            if (p.n > 10) v.key(pc::KEY_ENTER);
            // The n declines pausing, so the section runs through to [ANY KEY], where the snapshot
            // is taken; the space then returns to the menu.
            v.keys("n").snap().keys(" ").keys("q");
            if (p.n > 10) v.key(pc::KEY_ENTER);
            std::string base = h.name.substr(0, h.name.find('.'));
            // cthelp_main gets no file name argument, while kwido_main is given the name without
            // its extension.
            int code = dedicated ? v.run(cthelp_main, {"CTHELP"}) : v.run(kwido_main, {"KWIDO", base});
            EXPECT_EQ(code, 0) << h.name << " section " << k;
            ASSERT_EQ(v.snaps.size(), 1u) << h.name << " section " << k << "\n" << v.screen();
            // Sections are numbered from 1 and stored from 0. Trailing blanks are removed because
            // the search below expects a line feed right after the last visible character.
            std::string last = p.sections[size_t(k - 1)].back();
            while (!last.empty() && last.back() == ' ') last.pop_back();
            EXPECT_NE(v.snaps[0].find(last + "\n\n[ANY KEY]"), std::string::npos)
                << h.name << " section " << k << "\n" << v.snaps[0];
        }
    }
}

}  // namespace
