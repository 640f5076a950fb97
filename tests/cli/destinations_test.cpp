// Where vnsift's results go, and that a destination is never damaged: a device, a FIFO or
// a terminal is written as it is; a symbolic link stays a link and its file is written;
// --in-place rewrites the file links lead to, each once, keeps its permissions, owner and
// group, leaves a file whose result is itself untouched, keeps the original itself as the
// backup and never overwrites a backup.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string FILTERED = "a\n";  // SECTION under -DA

struct stat stat_of(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}
struct stat lstat_of(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

/// The reader of a FIFO, on a thread of its own: it opens the FIFO, which waits for a
/// writer, and reads until the writer closes it.
struct Reader {
    std::string fifo;
    std::string got;
    std::thread thread;
    explicit Reader(const std::string &path) : fifo(path) {
        thread = std::thread([this] {
            int fd = open(fifo.c_str(), O_RDONLY);
            if (fd < 0) return;
            char piece[4096];
            ssize_t n;
            while ((n = read(fd, piece, sizeof piece)) > 0) got.append(piece, static_cast<size_t>(n));
            close(fd);
        });
    }
    /// What was read, once the writer is done. A writer that never came is stood in for,
    /// so that the reader does not wait for ever.
    std::string finish() {
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        thread.join();
        return got;
    }
};

TEST(CliDestinations, DevNullIsWrittenAndStaysADevice) {
    Tree t;
    std::string src = t.put("a.c", SECTION);
    for (const std::string &args : {"-DA -o /dev/null " + src, "--symbols -o /dev/null " + src,
                                   "-DA --stats -o/dev/null " + src}) {
        CliRun r = vnsift(args);
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        EXPECT_EQ(r.out, "") << args;
        struct stat st = lstat_of("/dev/null");
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << args << ": /dev/null is no character device any more";
        EXPECT_TRUE(temporary_files_under("/dev").empty()) << args;
    }
    EXPECT_EQ(t.get("a.c"), SECTION);
}

TEST(CliDestinations, AFifoGetsTheResultAndStaysAFifo) {
    Tree t;
    std::string src = t.put("a.c", SECTION);
    std::string fifo = t.path("out.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string &args : {"-DA -o " + fifo + " " + src, "-DA -j 2 --stats -o " + fifo + " " + src}) {
        Reader reader(fifo);
        CliRun r = vnsift(args);
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        EXPECT_EQ(reader.finish(), FILTERED) << args;
        EXPECT_TRUE(S_ISFIFO(lstat_of(fifo).st_mode)) << args;
        EXPECT_TRUE(temporary_files_under(t.root).empty()) << args;
    }
}

TEST(CliDestinations, ATerminalIsWrittenAsItIs) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || !ptsname(master))
        GTEST_SKIP() << "no pseudo-terminal to write to here";
    std::string terminal = ptsname(master);
    Tree t;
    std::string src = t.put("a.c", "#ifdef A\nto the terminal\n#endif\n");
    // Held open here, the terminal stays until the reader has what was written.
    int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    CliRun r = vnsift("-DA -o " + terminal + " " + src);
    EXPECT_EQ(r.status, 0) << r.err;
    char piece[256];
    ssize_t n = read(master, piece, sizeof piece);
    // The terminal's line discipline writes a line end as CR LF.
    EXPECT_EQ(std::string(piece, n > 0 ? static_cast<size_t>(n) : 0), "to the terminal\r\n");
    EXPECT_TRUE(S_ISCHR(lstat_of(terminal).st_mode));
    close(slave);
    close(master);
}

TEST(CliDestinations, ALinkStaysALinkAndItsFileIsWritten) {
    Tree t;
    std::string src = t.put("a.c", SECTION);
    t.put("real/result.c", "old result\n");
    fs::create_symlink("real/result.c", t.root / "result.c");
    fs::create_symlink("result.c", t.root / "chain.c");
    fs::create_symlink("real/new.c", t.root / "dangling.c");
    struct Case {
        std::string destination;  // named with -o
        std::string written;      // the file that gets the result
    } cases[] = {{"result.c", "real/result.c"}, {"chain.c", "real/result.c"}, {"dangling.c", "real/new.c"}};
    for (const Case &c : cases) {
        t.put(cases[0].written, "old result\n");
        CliRun r = vnsift("-DA -o " + t.path(c.destination) + " " + src);
        EXPECT_EQ(r.status, 0) << c.destination << ": " << r.err;
        EXPECT_TRUE(S_ISLNK(lstat_of(t.path(c.destination)).st_mode)) << c.destination;
        EXPECT_EQ(t.get(c.written), FILTERED) << c.destination;
        EXPECT_TRUE(temporary_files_under(t.root).empty()) << c.destination;
    }
    // Under --output-dir a result whose path is a link goes to the link's file too.
    fs::create_directories(t.root / "out");
    fs::create_symlink("../real/result.c", t.root / "out/a.c");
    t.put("real/result.c", "old result\n");
    CliRun r = vnsift_in(t.root.string(), "-DA --output-dir out a.c");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(S_ISLNK(lstat_of(t.path("out/a.c")).st_mode));
    EXPECT_EQ(t.get("real/result.c"), FILTERED);
}

TEST(CliDestinations, InPlaceThroughLinksRewritesEachFileOnceAndKeepsTheLinks) {
    Tree t;
    t.put("tree/x.c", SECTION);
    t.put("tree/sub/y.c", SECTION);
    t.put("other/z.c", SECTION);
    t.put("outside/o.c", SECTION);
    fs::create_symlink("x.c", t.root / "tree/l1.c");
    fs::create_symlink("../x.c", t.root / "tree/sub/l2.c");
    fs::create_symlink("../other/z.c", t.root / "tree/to_other.c");
    fs::create_symlink("../outside/o.c", t.root / "tree/to_outside.c");
    fs::create_symlink("tree/sub/y.c", t.root / "named.c");
    CliRun r = vnsift_in(t.root.string(), "-DA --stats --in-place=.orig -r tree other named.c");
    EXPECT_EQ(r.status, 0) << r.err;
    // Each file once: the first path that leads to it names it.
    EXPECT_EQ(r.err,
              "vnsift: tree/to_outside.c: Warning: a symbolic link to " + fs::canonical(t.root / "outside/o.c").string() +
                  ", outside the trees named: left alone\n"
                  "vnsift: tree/l1.c: resolved=3 kept=0 lines-removed=4\n"
                  "vnsift: tree/sub/y.c: resolved=3 kept=0 lines-removed=4\n"
                  "vnsift: tree/to_other.c: resolved=3 kept=0 lines-removed=4\n");
    for (const char *file : {"tree/x.c", "tree/sub/y.c", "other/z.c"}) {
        EXPECT_EQ(t.get(file), FILTERED) << file;
        EXPECT_EQ(t.get(std::string(file) + ".orig"), SECTION) << file;
    }
    EXPECT_EQ(t.get("outside/o.c"), SECTION);
    EXPECT_FALSE(fs::exists(t.root / "outside/o.c.orig"));
    for (const char *link : {"tree/l1.c", "tree/sub/l2.c", "tree/to_other.c", "tree/to_outside.c", "named.c"}) {
        EXPECT_TRUE(S_ISLNK(lstat_of(t.path(link)).st_mode)) << link;
        EXPECT_FALSE(fs::exists(t.path(std::string(link) + ".orig"))) << link;
    }
    EXPECT_TRUE(temporary_files_under(t.root).empty());
}

TEST(CliDestinations, InPlaceRewritesEachNameOfAFileWithSeveral) {
    // Rewriting one name of a file with two would leave the other with the old text: each
    // name is rewritten, and they become two files.
    Tree t;
    std::string first = t.put("first.c", SECTION);
    std::string second = t.path("second.c");
    ASSERT_EQ(link(first.c_str(), second.c_str()), 0);
    CliRun r = vnsift("-DA --in-place " + first + " " + second + " " + first);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(t.get("first.c"), FILTERED);
    EXPECT_EQ(t.get("second.c"), FILTERED);
    EXPECT_NE(stat_of(first).st_ino, stat_of(second).st_ino);
}

TEST(CliDestinations, InPlaceTakesOnlyRegularFiles) {
    Tree t;
    std::string fifo = t.path("p.c");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string good = t.put("good.c", SECTION);
    CliRun r = vnsift("-DA --in-place " + fifo + " /dev/null " + good);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vnsift: " + fifo + ": Error: not a regular file: left as it is\n"
                     "vnsift: /dev/null: Error: not a regular file: left as it is\n");
    EXPECT_TRUE(S_ISFIFO(lstat_of(fifo).st_mode));
    EXPECT_TRUE(S_ISCHR(lstat_of("/dev/null").st_mode));
    EXPECT_EQ(t.get("good.c"), FILTERED);
}

TEST(CliDestinations, AFileWhoseResultIsItselfIsNotTouched) {
    Tree t;
    std::string same = t.put("same.c", "#if UNKNOWN\nx\n#endif\n");
    std::string changed = t.put("changed.c", SECTION);
    struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, same.c_str(), old_times, 0), 0);
    struct stat before = stat_of(same);
    for (const std::string mode : {"--in-place", "--in-place=.orig", "-j 2 --in-place=.orig"}) {
        CliRun r = vnsift("-DA " + mode + " " + same + " " + changed);
        EXPECT_EQ(r.status, 0) << mode << ": " << r.err;
        struct stat after = stat_of(same);
        EXPECT_EQ(after.st_ino, before.st_ino) << mode;
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << mode;
        EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec) << mode;
        EXPECT_FALSE(fs::exists(same + ".orig")) << mode;
        EXPECT_EQ(t.get("changed.c"), FILTERED) << mode;
        t.put("changed.c", SECTION);
        fs::remove(changed + ".orig");
    }
}

TEST(CliDestinations, TheBackupIsTheOriginalItselfAndIsNeverOverwritten) {
    Tree t;
    std::string src = t.put("a.c", SECTION);
    chmod(src.c_str(), 0640);
    struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, src.c_str(), old_times, 0), 0);
    struct stat original = stat_of(src);
    CliRun r = vnsift("-DA --in-place=.orig " + src);
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat backup = stat_of(src + ".orig");
    EXPECT_EQ(backup.st_ino, original.st_ino) << "the backup is the original file";
    EXPECT_EQ(backup.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(backup.st_mode & 07777, 0640u);
    struct stat rewritten = stat_of(src);
    EXPECT_NE(rewritten.st_ino, original.st_ino);
    EXPECT_EQ(rewritten.st_mode & 07777, 0640u);
    EXPECT_EQ(rewritten.st_nlink, 1u);
    EXPECT_EQ(t.get("a.c"), FILTERED);

    // Again with a backup of that name there: the file is left as it is, and so is the backup.
    t.put("a.c", SECTION);
    t.put("b.c", SECTION);
    struct stat second = stat_of(src);
    r = vnsift("-DA --in-place=.orig " + src + " " + t.path("b.c"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vnsift: " + src + ": Error: not rewritten: the backup " + src + ".orig exists already; left as it was\n");
    EXPECT_EQ(t.get("a.c"), SECTION);
    EXPECT_EQ(stat_of(src).st_ino, second.st_ino);
    EXPECT_EQ(t.get("a.c.orig"), SECTION);
    EXPECT_EQ(stat_of(src + ".orig").st_ino, original.st_ino);
    EXPECT_EQ(t.get("b.c"), FILTERED) << "the other files are still done";
    EXPECT_EQ(t.get("b.c.orig"), SECTION);
    EXPECT_TRUE(temporary_files_under(t.root).empty());
}

TEST(CliDestinations, WhereNoSecondNameMayBeMadeTheBackupIsACopyWithTheSameTimes) {
    // With fs.protected_hardlinks a user may not give a second name to another user's file
    // that they may not write.
    std::string why;
    std::string runner = unprivileged_runner(why);
    if (!why.empty()) GTEST_SKIP() << why;
    if (geteuid() != 0) GTEST_SKIP() << "another user's file takes root to make";
    if (read_file_bytes("/proc/sys/fs/protected_hardlinks") != "1\n")
        GTEST_SKIP() << "this kernel lets anyone make a second name for any file";
    Tree t(true);
    ASSERT_EQ(chown(t.root.c_str(), 65534, 65534), 0);
    std::string src = t.put("shared.c", SECTION);
    ASSERT_EQ(chmod(src.c_str(), 0644), 0);
    struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, src.c_str(), old_times, 0), 0);
    const ino_t original = stat_of(src).st_ino;
    CliRun r = vnsift_in(t.root.string(), "-DA --in-place=.orig shared.c", "", runner);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(t.get("shared.c"), FILTERED);
    EXPECT_EQ(t.get("shared.c.orig"), SECTION);
    EXPECT_NE(stat_of(src + ".orig").st_ino, original) << "a copy, not a second name";
    EXPECT_EQ(stat_of(src + ".orig").st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(stat_of(src + ".orig").st_mode & 07777, 0644u);
    // Again, with the backup there: never overwritten.
    t.put("shared.c", SECTION);
    r = vnsift_in(t.root.string(), "-DA --in-place=.orig shared.c", "", runner);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(t.get("shared.c"), SECTION);
    EXPECT_TRUE(temporary_files_under(t.root).empty());
}

TEST(CliDestinations, InPlaceKeepsModeOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner takes root";
    Tree t;
    struct Case {
        unsigned mode;
        uid_t owner;
        gid_t group;
    } cases[] = {{0640, 65534, 65534}, {04755, 65534, 0}, {02750, 0, 65534}, {0600, 0, 0}};
    for (const Case &c : cases) {
        std::string src = t.put("f.c", SECTION);
        ASSERT_EQ(chown(src.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(src.c_str(), c.mode), 0);
        CliRun r = vnsift("-DA --in-place " + src);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(t.get("f.c"), FILTERED);
        struct stat st = stat_of(src);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << c.mode;
        EXPECT_EQ(st.st_uid, c.owner) << std::oct << c.mode;
        EXPECT_EQ(st.st_gid, c.group) << std::oct << c.mode;
    }
}

TEST(CliDestinations, AUserKeepsWhatTheyMayAndQuietly) {
    std::string why;
    std::string runner = unprivileged_runner(why);
    if (!why.empty()) GTEST_SKIP() << why;
    if (geteuid() != 0) GTEST_SKIP() << "a file of a group its owner is not in takes root to make";
    Tree t(true);
    ASSERT_EQ(chown(t.root.c_str(), 65534, 65534), 0);
    // nobody's file in root's group: nobody cannot give the new file that group, so the
    // set-group-id bit, which would mean another group, goes too.
    std::string src = t.put("f.c", SECTION);
    ASSERT_EQ(chown(src.c_str(), 65534, 0), 0);
    ASSERT_EQ(chmod(src.c_str(), 02664), 0);
    std::string same = t.put("same.c", "plain\n");
    ASSERT_EQ(chown(same.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(same.c_str(), 0644), 0);
    struct stat same_before = stat_of(same);
    CliRun r = vnsift_in(t.root.string(), "-DA --in-place f.c same.c", "", runner);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(t.get("f.c"), FILTERED);
    struct stat st = stat_of(src);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(stat_of(same).st_ino, same_before.st_ino) << "a file the user may not write, unchanged, is not touched";
}

TEST(CliDestinations, InPlaceWhereTheUserMayNotWriteTroublesOnlyOverFilesThatWouldChange) {
    std::string why;
    std::string runner = unprivileged_runner(why);
    if (!why.empty()) GTEST_SKIP() << why;
    Tree t(true);  // the user's own files in a directory only its owner may write
    std::string same = t.put("same.c", "#if X\nsame\n#endif\n");
    std::string changed = t.put("changed.c", SECTION);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(same.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(changed.c_str(), 65534, 65534), 0);
    }
    chmod(t.root.c_str(), 0555);
    CliRun r = vnsift_in(t.root.string(), "-DA --in-place same.c changed.c", "", runner);
    chmod(t.root.c_str(), 0755);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vnsift: changed.c: Error: cannot write: Permission denied\n");
    EXPECT_EQ(t.get("same.c"), "#if X\nsame\n#endif\n");
    EXPECT_EQ(t.get("changed.c"), SECTION);
    r = vnsift_in(t.root.string(), "-DA --in-place same.c", "", runner);
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
