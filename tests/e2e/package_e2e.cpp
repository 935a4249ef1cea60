// The Debian package that CPack makes from the install rules: what it holds and depends on,
// and the suite unpacked from it into a scratch root, started as a user starts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pc/host/front/printer_host.h"
#include "tests/e2e/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Joins standard output and standard error into one string, so a tool's complaint shows up in the
// failure messages. An empty result means that it printed nothing; the exit code is kept only when
// status is given.
std::string run(const std::vector<std::string>& argv, int* status = nullptr) {
    std::string out, err;
    int rc = pc::host::run_with_input(argv, "", &out, &err);
    if (status) *status = rc;
    return out + err;
}

TEST(Package, HoldsTheSuiteAndStartsFromAScratchRoot) {
    // The shell prints the command's path when it finds one and nothing otherwise, so empty output
    // skips the test.
    if (run({"sh", "-c", "command -v dpkg-deb"}).empty()) GTEST_SKIP() << "needs dpkg-deb";
    testing_support::TempDir dir;
    const std::string build = fs::path(CHRONOTAB_BIN_DIR).parent_path().string();
    int rc = 0;
    // -B sends the package to a directory of this test, so the .deb picked up below comes from
    // this run and not from an earlier one in the build tree.
    std::string log = run({CHRONOTAB_CPACK, "--config", build + "/CPackConfig.cmake", "-B", dir.file("out")}, &rc);
    ASSERT_EQ(rc, 0) << log;
    std::string deb;
    for (const auto& e : fs::directory_iterator(dir.file("out")))
        if (e.path().extension() == ".deb") deb = e.path().string();
    ASSERT_FALSE(deb.empty()) << log;
    // rfind from position 0 can match only there, which makes this a prefix test; the rest of the
    // name, such as the architecture, is left open.
    EXPECT_EQ(fs::path(deb).filename().string().rfind("chronotab_" CHRONOTAB_VERSION "_", 0), 0u) << deb;

    // What it holds: the programs, help files, launchers and manual pages under /usr.
    std::string contents = run({"dpkg-deb", "-c", deb});
    // Each line of the listing starts with the mode and ends with the path, so a match is followed
    // back to the start of its line; on the first line rfind gives npos, and adding 1 makes that
    // 0. The character after the path must end the name: "./usr/bin/chronotab" does not match a
    // longer name, while a space lets a link's " -> target" follow.
    auto holds = [&](const std::string& mode, const std::string& path) {
        for (size_t at = contents.find(path); at != std::string::npos; at = contents.find(path, at + 1)) {
            size_t line = contents.rfind('\n', at) + 1;
            if (contents.compare(line, mode.size(), mode) == 0 &&
                (at + path.size() == contents.size() || contents[at + path.size()] == '\n' ||
                 contents[at + path.size()] == ' '))
                return true;
        }
        return false;
    };
    for (const char* program : {"CHRONTBP", "CTLOGP", "KWIDO", "CTHELP", "HVHELP"})
        EXPECT_TRUE(holds("-rwxr-xr-x", std::string("./usr/lib/chronotab/") + program)) << program << "\n" << contents;
    for (const char* help : {"CTHELP.HLP", "MAINHELP.HLP"})
        EXPECT_TRUE(holds("-rw-r--r--", std::string("./usr/lib/chronotab/") + help)) << help;
    EXPECT_TRUE(holds("-rwxr-xr-x", "./usr/bin/chronotab"));
    // The link target is part of the text searched for, so a link to another place fails too.
    for (const char* command : {"chrontbp", "ctlogp", "kwido", "cthelp", "hvhelp"})
        EXPECT_TRUE(holds("lrwxrwxrwx", std::string("./usr/bin/") + command + " -> chronotab")) << command;
    for (const char* page : {"chronotab", "chrontbp", "ctlogp", "kwido", "cthelp", "hvhelp"})
        EXPECT_TRUE(holds("-rw-r--r--", std::string("./usr/share/man/man1/") + page + ".1.gz")) << page;

    // What it needs: libvterm for the programs, the CUPS client for printing.
    std::string fields = run({"dpkg-deb", "-f", deb, "Package", "Version", "Depends"});
    EXPECT_NE(fields.find("Package: chronotab\n"), std::string::npos) << fields;
    EXPECT_NE(fields.find("Version: " CHRONOTAB_VERSION "\n"), std::string::npos) << fields;
    EXPECT_NE(fields.find("libvterm0"), std::string::npos) << fields;
    EXPECT_NE(fields.find("cups-client"), std::string::npos) << fields;

    // Unpacked into a scratch root, the clock panel starts from its launcher.
    const std::string root = dir.file("root");
    // Extraction alone runs no maintainer scripts and needs no installed package; it prints
    // nothing when it succeeds.
    ASSERT_EQ(run({"dpkg-deb", "-x", deb, root}, &rc), "");
    ASSERT_EQ(rc, 0);
    fs::create_directories(dir.file("home"));
    e2e::PtyOptions o;
    o.env = e2e::base_environment(dir.file(".state"));
    e2e::set_env(o.env, "HOME", dir.file("home"));
    e2e::set_env(o.env, "SHELL", "/bin/sh");
    e2e::PtySession s({root + "/usr/bin/chrontbp"}, o);
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for_text(0, "CHRONOTAB PERSONAL", 10000)) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    // The start leaves a link in the scratch HOME. Its target must lie under the scratch root,
    // which shows that the programs were found relative to the launcher and not in a fixed /usr.
    const fs::path hvdir = fs::path(dir.file("home")) / ".local/share/chronotab";
    EXPECT_EQ(fs::read_symlink(hvdir / "CTLOGP"), fs::path(root) / "usr/lib/chronotab/CTLOGP");
}

}  // namespace
