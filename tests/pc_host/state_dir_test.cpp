// The state directory's last resort in the shared /tmp: made private, and refused when it is
// not this user's own (another user could redirect or read what is kept there).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pc/host/os/host_os.h"
#include "tests/support/temp_dir.h"

namespace {

// Each case prepares the path in a fresh shared directory, then asks for it. A refusal is an empty
// string, not an error.
TEST(StateDir, TheSharedFallbackIsOursAloneOrNotUsed) {
    enum Kind { MISSING, PRIVATE, OPEN_TO_OTHERS, A_LINK, SOMEONE_ELSES };
    struct Case { const char* what; Kind kind; bool used; };
    const Case cases[] = {
        {"missing: made 0700", MISSING, true},
        {"ours, 0700", PRIVATE, true},
        {"ours, 0777", OPEN_TO_OTHERS, false},
        {"a link to a directory of ours", A_LINK, false},
        {"another user's", SOMEONE_ELSES, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        testing_support::TempDir shared;
        // Must match the name private_dir_in builds, user number included, or the prepared
        // directory would not be the one it meets.
        std::string dir = shared.path() + "/chronotab-" + std::to_string(::getuid());
        if (t.kind == PRIVATE) {
            ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        }
        if (t.kind == OPEN_TO_OTHERS) {
            ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
            // mkdir's mode is cut by the umask, 0777 to 0755 under 022, so chmod sets it in full.
            ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
        }
        if (t.kind == A_LINK) {
            // The target is private and ours, which leaves the link as the only ground for
            // refusal.
            std::string target = shared.path() + "/elsewhere";
            ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
            ASSERT_EQ(::symlink(target.c_str(), dir.c_str()), 0);
        }
        if (t.kind == SOMEONE_ELSES) {
            // The skip ends the whole test, so this case has to stay last.
            if (::getuid() != 0) GTEST_SKIP() << "giving a directory away needs root";
            ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
            ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
        }
        std::string got = pc::host::private_dir_in(shared.path());
        EXPECT_EQ(got, t.used ? dir : std::string());
        if (t.used) {
            struct stat st {};
            // lstat looks at the path itself and would not follow a link.
            ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
}

}  // namespace
