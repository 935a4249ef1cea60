// DOS file services over host files: path mapping, handles, errors, faults.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "pc/dos_files.h"
#include "tests/support/headless_run.h"

using testing_support::HeadlessRig;

namespace {

TEST(PathMapping, DosAndHostPaths) {
    HeadlessRig rig;
    std::filesystem::create_directories(rig.dir.file("Data/Sub"));
    rig.dir.write("Data/Sub/Notes.TXT", "x");
    const std::string d = rig.dir.path();
    std::string dos_dir;   // the temporary directory spelt as a DOS path in capitals
    for (char c : d) dos_dir += c == '/' ? '\\' : char(std::toupper(static_cast<unsigned char>(c)));
    struct Case { std::string in, out; } cases[] = {
        {d + "/Data/Sub/Notes.TXT", d + "/Data/Sub/Notes.TXT"},        // a host path as it is
        {"C:" + dos_dir + "\\DATA\\SUB\\NOTES.TXT", d + "/Data/Sub/Notes.TXT"},   // found in another case
        {d + "\\\\Data\\Sub\\\\notes.txt", d + "/Data/Sub/Notes.TXT"},  // doubled backslashes
        {d + "\\Data\\NEW.L01", d + "/Data/NEW.L01"},                  // a new name stays as written
        {d + "/Data/./Sub/../Sub/notes.txt", d + "/Data/Sub/Notes.TXT"},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::host_path(c.in.c_str()), c.out) << c.in;
    EXPECT_EQ(pc::host_path("D:\\FILE"), "");   // no such drive
}

// A directory whose names take many blocks to read: a name is found in another case wherever
// it lies, and a name that is none of them stays as written.
TEST(PathMapping, AnotherCaseInALargeDirectory) {
    HeadlessRig rig;
    std::filesystem::create_directories(rig.dir.file("Big"));
    for (int i = 0; i < 2000; ++i) rig.dir.write("Big/Entry-With-A-Long-Name-" + std::to_string(i) + ".Dat", "");
    const std::string d = rig.dir.path();
    for (int i = 0; i < 2000; i += 97) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(pc::host_path((d + "\\BIG\\ENTRY-WITH-A-LONG-NAME-" + n + ".DAT").c_str()),
                  d + "/Big/Entry-With-A-Long-Name-" + n + ".Dat");
    }
    EXPECT_EQ(pc::host_path((d + "\\BIG\\ENTRY-WITH-A-LONG-NAME-1.DA").c_str()), d + "/Big/ENTRY-WITH-A-LONG-NAME-1.DA");
    EXPECT_EQ(pc::host_path((d + "\\BIG\\ENTRY-WITH-A-LONG-NAME-1.DATX").c_str()), d + "/Big/ENTRY-WITH-A-LONG-NAME-1.DATX");
}

TEST(DosFiles, CreateWriteSeekReadRenameDelete) {
    HeadlessRig rig;
    std::string f = rig.dir.path() + "\\A.DAT";
    uint16_t h = 0;
    ASSERT_EQ(pc::dos_create(f.c_str(), 0, &h), pc::DOS_OK);
    EXPECT_GE(h, 5);
    uint32_t n = 0;
    ASSERT_EQ(pc::dos_write(h, "hello world", 11, &n), pc::DOS_OK);
    EXPECT_EQ(n, 11u);
    uint32_t pos = 0;
    ASSERT_EQ(pc::dos_seek(h, 5, pc::SEEK_FROM_START, &pos), pc::DOS_OK);
    ASSERT_EQ(pc::dos_write(h, "", 0, &n), pc::DOS_OK);   // truncates here
    ASSERT_EQ(pc::dos_close(h), pc::DOS_OK);
    EXPECT_EQ(rig.dir.read("A.DAT"), "hello");
    EXPECT_EQ(pc::dos_close(h), pc::DOSERR_INVALID_HANDLE);

    ASSERT_EQ(pc::dos_open(f.c_str(), pc::OPEN_READ, &h), pc::DOS_OK);
    char buf[16] = {};
    ASSERT_EQ(pc::dos_read(h, buf, sizeof buf, &n), pc::DOS_OK);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(pc::dos_write(h, "x", 1, &n), pc::DOSERR_ACCESS_DENIED);   // opened for reading
    pc::dos_close(h);

    std::string g = rig.dir.path() + "\\B.DAT";
    EXPECT_EQ(pc::dos_create_new(f.c_str(), 0, &h), pc::DOSERR_FILE_EXISTS);
    ASSERT_EQ(pc::dos_rename(f.c_str(), g.c_str()), pc::DOS_OK);
    EXPECT_FALSE(rig.dir.exists("A.DAT"));
    EXPECT_EQ(pc::dos_open(f.c_str(), pc::OPEN_READ, &h), pc::DOSERR_FILE_NOT_FOUND);
    std::string missing_dir = rig.dir.path() + "\\NODIR\\X.DAT";
    EXPECT_EQ(pc::dos_create(missing_dir.c_str(), 0, &h), pc::DOSERR_PATH_NOT_FOUND);
    ASSERT_EQ(pc::dos_delete(g.c_str()), pc::DOS_OK);
    EXPECT_EQ(pc::dos_delete(g.c_str()), pc::DOSERR_FILE_NOT_FOUND);
}

TEST(DosFiles, InjectedShortWriteReportsFailureWithTheBytesWritten) {
    HeadlessRig rig;
    std::string f = rig.dir.path() + "\\C.DAT";
    uint16_t h = 0;
    ASSERT_EQ(pc::dos_create(f.c_str(), 0, &h), pc::DOS_OK);
    rig.machine.inject_fault(pc::FileOp::WRITE, 2, 3);
    uint32_t n = 0;
    EXPECT_EQ(pc::dos_write(h, "abcdef", 6, &n), pc::DOS_OK);
    EXPECT_EQ(pc::dos_write(h, "ghijkl", 6, &n), pc::DOSERR_DISK_FULL);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(pc::dos_write(h, "mn", 2, &n), pc::DOS_OK);   // the fault fires once
    pc::dos_close(h);
    EXPECT_EQ(rig.dir.read("C.DAT"), "abcdefghimn");
}

TEST(DosFiles, WritesBehindLandInTheOrderOfTheCallsAndTheirErrorsComeAtTheNextCall) {
    HeadlessRig rig;
    std::string f = rig.dir.path() + "\\W.DAT";
    const std::string a(300000, 'a'), b(4000000, 'b');
    uint16_t h = 0;
    uint32_t n = 0, pos = 0;
    // in order with the handle's other calls, the file pointer moved on at the hand-over
    ASSERT_EQ(pc::dos_create(f.c_str(), 0, &h), pc::DOS_OK);
    ASSERT_EQ(pc::dos_write_behind(h, a.data(), uint32_t(a.size())), pc::DOS_OK);
    ASSERT_EQ(pc::dos_seek(h, 0, pc::SEEK_FROM_CURRENT, &pos), pc::DOS_OK);
    EXPECT_EQ(pos, a.size());
    ASSERT_EQ(pc::dos_write_behind(h, b.data(), uint32_t(b.size())), pc::DOS_OK);
    int64_t size = 0;
    ASSERT_EQ(pc::dos_file_size(h, &size), pc::DOS_OK);   // as after dos_write
    EXPECT_EQ(size, int64_t(a.size() + b.size()));
    ASSERT_EQ(pc::dos_write(h, "end", 3, &n), pc::DOS_OK);
    ASSERT_EQ(pc::dos_close(h), pc::DOS_OK);
    EXPECT_TRUE(rig.dir.read("W.DAT") == a + b + "end");

    // an injected fault at the hand-over, as dos_write meets it: after the piece before
    ASSERT_EQ(pc::dos_create(f.c_str(), 0, &h), pc::DOS_OK);
    rig.machine.inject_fault(pc::FileOp::WRITE, 2, 10);
    EXPECT_EQ(pc::dos_write_behind(h, a.data(), uint32_t(a.size())), pc::DOS_OK);
    EXPECT_EQ(pc::dos_write_behind(h, b.data(), uint32_t(b.size())), pc::DOSERR_DISK_FULL);
    EXPECT_EQ(pc::dos_close(h), pc::DOS_OK);
    EXPECT_TRUE(rig.dir.read("W.DAT") == a + b.substr(0, 10));

    // the thread's own failure (a handle open for reading) at the next wait, once, or at
    // the close
    rig.dir.write("R.DAT", "abc");
    std::string r = rig.dir.path() + "\\R.DAT";
    ASSERT_EQ(pc::dos_open(r.c_str(), pc::OPEN_READ, &h), pc::DOS_OK);
    EXPECT_EQ(pc::dos_write_behind(h, a.data(), uint32_t(a.size())), pc::DOS_OK);
    EXPECT_EQ(pc::dos_write_wait(h), pc::DOSERR_ACCESS_DENIED);
    EXPECT_EQ(pc::dos_write_wait(h), pc::DOS_OK);
    EXPECT_EQ(pc::dos_write_behind(h, a.data(), uint32_t(a.size())), pc::DOS_OK);
    EXPECT_EQ(pc::dos_close(h), pc::DOSERR_ACCESS_DENIED);
    EXPECT_EQ(rig.dir.read("R.DAT"), "abc");

    // a crash point at the next call that changes a file, in a child: the piece is whole
    std::string g = rig.dir.path() + "\\G.DAT";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (pc::dos_create(g.c_str(), 0, &h) != pc::DOS_OK) ::_exit(10);
        rig.machine.plan_crash(2, pc::CrashWhen::BEFORE);
        if (pc::dos_write_behind(h, b.data(), uint32_t(b.size())) != pc::DOS_OK) ::_exit(11);
        pc::dos_delete(f.c_str());
        ::_exit(12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(rig.dir.size("G.DAT"), long(b.size()));
    EXPECT_TRUE(rig.dir.exists("W.DAT"));

    // a machine that ends (the program's end unwinds past the export) waits for the piece
    // before its descriptors are closed
    const std::string large(32u << 20, 'l');
    ::unlink(rig.dir.file("G.DAT").c_str());
    {
        HeadlessRig ending;
        std::string e = ending.dir.path() + "\\E.DAT";
        ASSERT_EQ(pc::dos_create(e.c_str(), 0, &h), pc::DOS_OK);
        ASSERT_EQ(::link(ending.dir.file("E.DAT").c_str(), rig.dir.file("G.DAT").c_str()), 0);
        ASSERT_EQ(pc::dos_write_behind(h, large.data(), uint32_t(large.size())), pc::DOS_OK);
    }
    EXPECT_EQ(rig.dir.size("G.DAT"), long(large.size()));
}

TEST(DosFiles, FindFirstHonoursPatternAndAttributes) {
    HeadlessRig rig;
    rig.dir.write("ONE.HLP", "1");
    rig.dir.write("two.hlp", "22");
    rig.dir.write("three.txt", "3");
    std::filesystem::create_directory(rig.dir.file("DIR.HLP"));
    pc::FindData fd;
    std::string pat = rig.dir.path() + "\\*.HLP";
    std::vector<std::string> found;
    for (int rc = pc::dos_find_first(pat.c_str(), 0, &fd); rc == pc::DOS_OK; rc = pc::dos_find_next(&fd))
        found.push_back(fd.host_name);
    EXPECT_EQ(found, (std::vector<std::string>{"ONE.HLP", "two.hlp"}));
    found.clear();
    for (int rc = pc::dos_find_first(pat.c_str(), pc::ATTR_DIRECTORY, &fd); rc == pc::DOS_OK; rc = pc::dos_find_next(&fd))
        found.push_back(fd.host_name);
    EXPECT_EQ(found.size(), 3u);
    std::string none = rig.dir.path() + "\\*.ZZZ";
    EXPECT_EQ(pc::dos_find_first(none.c_str(), 0, &fd), pc::DOSERR_FILE_NOT_FOUND);
}

TEST(DosFiles, LockSameFileAndLink) {
    HeadlessRig rig;
    std::string f = rig.dir.path() + "\\L.DAT", g = rig.dir.path() + "\\L.BAK";
    uint16_t h = 0;
    ASSERT_EQ(pc::dos_create(f.c_str(), 0, &h), pc::DOS_OK);
    ASSERT_EQ(pc::dos_lock(h), pc::DOS_OK);
    bool same = false;
    ASSERT_EQ(pc::dos_same_file(h, f.c_str(), &same), pc::DOS_OK);
    EXPECT_TRUE(same);
    ASSERT_EQ(pc::dos_link(f.c_str(), g.c_str()), pc::DOS_OK);
    // Replace the name with another file: the handle no longer names it.
    rig.dir.write("NEW", "n");
    std::string n = rig.dir.path() + "\\NEW";
    ASSERT_EQ(pc::dos_rename(n.c_str(), f.c_str()), pc::DOS_OK);
    ASSERT_EQ(pc::dos_same_file(h, f.c_str(), &same), pc::DOS_OK);
    EXPECT_FALSE(same);
    EXPECT_EQ(pc::dos_unlock(h), pc::DOS_OK);
    pc::dos_close(h);
    EXPECT_TRUE(rig.dir.exists("L.BAK"));
}

// Data files are regular files: a FIFO (which would hold the open until someone writes to
// it), a device that never ends, a directory, each also behind a symlink, is refused at once
// by every way of opening, and left as it is; a symlink to a regular file works as the file.
TEST(DosFiles, OnlyRegularFilesOpen) {
    HeadlessRig rig;
    namespace fs = std::filesystem;
    ASSERT_EQ(::mkfifo(rig.dir.file("FIFO").c_str(), 0600), 0);
    fs::create_symlink(rig.dir.file("FIFO"), rig.dir.file("TOFIFO"));
    fs::create_symlink("/dev/zero", rig.dir.file("ZERO"));
    fs::create_symlink("/dev/null", rig.dir.file("NULL"));
    fs::create_directory(rig.dir.file("DIR"));
    fs::create_symlink(rig.dir.file("DIR"), rig.dir.file("TODIR"));
    for (const char* name : {"FIFO", "TOFIFO", "ZERO", "NULL", "DIR", "TODIR"}) {
        SCOPED_TRACE(name);
        std::string f = rig.dir.path() + "\\" + name;
        uint16_t h = 0;
        EXPECT_EQ(pc::dos_open(f.c_str(), pc::OPEN_READ, &h), pc::DOSERR_ACCESS_DENIED);
        EXPECT_EQ(pc::dos_open(f.c_str(), pc::OPEN_WRITE, &h), pc::DOSERR_ACCESS_DENIED);
        EXPECT_EQ(pc::dos_open(f.c_str(), pc::OPEN_READ_WRITE, &h), pc::DOSERR_ACCESS_DENIED);
        EXPECT_EQ(pc::dos_create(f.c_str(), 0, &h), pc::DOSERR_ACCESS_DENIED);
        EXPECT_EQ(pc::dos_create_new(f.c_str(), 0, &h, false), pc::DOSERR_ACCESS_DENIED);
    }
    EXPECT_TRUE(fs::is_fifo(rig.dir.file("FIFO")));
    // a link to nothing is a name taken all the same
    fs::create_symlink(rig.dir.file("NOWHERE"), rig.dir.file("DANGLING"));
    uint16_t dangling = 0;
    EXPECT_EQ(pc::dos_create_new((rig.dir.path() + "\\DANGLING").c_str(), 0, &dangling, false), pc::DOSERR_FILE_EXISTS);
    EXPECT_FALSE(fs::exists(rig.dir.file("NOWHERE")));
    EXPECT_TRUE(fs::is_symlink(rig.dir.file("ZERO")));

    rig.dir.write("REAL", "abc");
    fs::create_symlink(rig.dir.file("REAL"), rig.dir.file("LINK"));
    std::string link = rig.dir.path() + "\\LINK";
    uint16_t h = 0;
    ASSERT_EQ(pc::dos_open(link.c_str(), pc::OPEN_READ_WRITE, &h), pc::DOS_OK);
    char buf[4] = {};
    uint32_t n = 0;
    ASSERT_EQ(pc::dos_read(h, buf, 3, &n), pc::DOS_OK);
    EXPECT_EQ(std::string(buf, n), "abc");
    ASSERT_EQ(pc::dos_write(h, "d", 1, &n), pc::DOS_OK);
    pc::dos_close(h);
    EXPECT_EQ(rig.dir.read("REAL"), "abcd");
    EXPECT_TRUE(fs::is_symlink(rig.dir.file("LINK")));
}

// A replacement takes the old file's owner, group and mode; a program that may not give the
// new file the old group (not root, not a member) drops the group and other bits rather
// than grant them to its own group.
TEST(DosFiles, AReplacementKeepsOwnerGroupAndModeOrDropsWhatItCannotKeep) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other owners";
    HeadlessRig rig;
    const std::string old_file = rig.dir.file("OLD"), dir = rig.dir.path();
    rig.dir.write("OLD", "old");
    ASSERT_EQ(::chown(old_file.c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chmod(old_file.c_str(), 0640), 0);
    std::string temp = dir + "\\NEW.$$$", like = dir + "\\OLD";
    uint16_t h = 0;
    ASSERT_EQ(pc::dos_create_replacement(temp.c_str(), like.c_str(), &h), pc::DOS_OK);
    pc::dos_close(h);
    struct stat st;
    ASSERT_EQ(::stat(rig.dir.file("NEW.$$$").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    ::unlink(rig.dir.file("NEW.$$$").c_str());

    // the same as user 4321 outside group 4322, in a child process
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(4321) != 0 || ::setuid(4321) != 0) ::_exit(10);
        uint16_t ch = 0;
        if (pc::dos_create_replacement(temp.c_str(), like.c_str(), &ch) != pc::DOS_OK) ::_exit(11);
        pc::dos_close(ch);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(::stat(rig.dir.file("NEW.$$$").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4321u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
