// A tree run that SIGINT or SIGTERM interrupts: no file is begun after the signal, the
// file in work is abandoned, every file is either as it was or fully filtered, no
// temporary file is left, and vnsift ends as the signal ends a process. A second signal
// ends a run that waits on someone at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

/// vnsift started on its own in `dir`, its standard streams in files, so that the test can
/// signal it while it runs.
class Started {
public:
    Started(const std::string &dir, const std::vector<std::string> &args)
        : out(temp_file("", ".out")), err(temp_file("", ".err")) {
        std::vector<std::string> words{vnsift_path()};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            int in = open("/dev/null", O_RDONLY);
            int o = open(out.c_str(), O_WRONLY | O_TRUNC);
            int e = open(err.c_str(), O_WRONLY | O_TRUNC);
            if (in < 0 || o < 0 || e < 0 || chdir(dir.c_str()) != 0) _exit(127);
            dup2(in, 0);
            dup2(o, 1);
            dup2(e, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Started() {
        if (pid > 0 && !ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::remove(out.c_str());
        std::remove(err.c_str());
    }
    void signal(int number) const { kill(pid, number); }
    /// Whether it still runs.
    bool running() {
        int status;
        if (waitpid(pid, &status, WNOHANG) == 0) return true;
        ended = true;
        wait_status = status;
        return false;
    }
    /// Waits for its end, a minute at most (then it is killed and the test fails); the
    /// wait status.
    int wait() {
        for (int i = 0; i < 60000 && running(); ++i) std::this_thread::sleep_for(1ms);
        if (!ended) {
            ADD_FAILURE() << "vnsift did not end within a minute";
            kill(pid, SIGKILL);
            waitpid(pid, &wait_status, 0);
            ended = true;
        }
        return wait_status;
    }
    std::string standard_error() const { return read_file_bytes(err); }

    pid_t pid = -1;

private:
    std::string out, err;
    bool ended = false;
    int wait_status = 0;
};

/// The writer of a FIFO the run reads: it writes the start of a file and then holds the
/// FIFO open, so that the run waits for the rest for as long as the test likes.
class HeldFifo {
public:
    explicit HeldFifo(const std::string &path) : fifo(path) {
        mkfifo(fifo.c_str(), 0644);
        thread = std::thread([this] {
            int fd = open(fifo.c_str(), O_WRONLY);
            if (fd < 0) return;
            const char start[] = "#ifdef A\nfrom the fifo\n";
            ssize_t written = write(fd, start, sizeof start - 1);
            (void)written;
            opened = true;
            while (!released) std::this_thread::sleep_for(1ms);
            close(fd);
        });
    }
    ~HeldFifo() {
        released = true;
        // A reader that never came is stood in for, so that the writer does not wait for ever.
        if (!opened) {
            int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
        }
        thread.join();
    }
    /// Waits until the run has opened the FIFO and has its first bytes; false after a minute.
    bool wait_until_read() const {
        for (int i = 0; i < 60000 && !opened; ++i) std::this_thread::sleep_for(1ms);
        // Let the run read what there is and wait for more.
        std::this_thread::sleep_for(100ms);
        return opened;
    }

private:
    std::string fifo;
    std::thread thread;
    std::atomic<bool> opened{false};
    std::atomic<bool> released{false};
};

std::string numbered(const std::string &name) { return "#ifdef A\n" + name + "\n#else\nnot " + name + "\n#endif\n"; }

TEST(CliInterrupt, ASignalWhileAFifoHoldsTheRunStopsItCleanly) {
    struct Case {
        const char *jobs;
        int signal;
        const char *name;
    } cases[] = {{"-j1", SIGTERM, "SIGTERM"}, {"-j2", SIGINT, "SIGINT"}};
    for (const Case &c : cases) {
        Tree t;
        std::vector<std::string> files;
        for (int i = 1; i <= 5; ++i) {
            files.push_back("d1/f" + std::to_string(i) + ".c");
            files.push_back("d2/g" + std::to_string(i) + ".c");
        }
        for (const std::string &f : files) t.put(f, numbered(f));
        HeldFifo fifo(t.path("p.c"));
        Started run(t.root.string(), {"-DA", c.jobs, "-r", "--output-dir", "out", "d1", "p.c", "d2"});
        ASSERT_TRUE(fifo.wait_until_read()) << c.jobs << ": the run never read the FIFO";
        run.signal(c.signal);
        int status = run.wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.jobs << ": wait status " << status;
        std::string err = run.standard_error();
        EXPECT_TRUE(has(err, std::string("vnsift: Error: interrupted by ") + c.name + ": ")) << err;
        EXPECT_FALSE(fs::exists(t.root / "out/p.c")) << c.jobs;
        EXPECT_TRUE(temporary_files_under(t.root).empty()) << c.jobs;
        for (const std::string &f : files) {
            std::string out = "out/" + f.substr(3);
            if (fs::exists(t.root / out)) {
                EXPECT_EQ(t.get(out), f + "\n") << c.jobs << ": " << out << " is not complete";
            }
            EXPECT_EQ(t.get(f), numbered(f));
        }
        if (c.signal == SIGTERM) {
            // One after the other: the first tree was done, the FIFO was the file in work,
            // and the second tree was not begun.
            EXPECT_EQ(err, "vnsift: Error: interrupted by SIGTERM: 6 of 11 files not filtered, left as they were\n");
            for (int i = 1; i <= 5; ++i) {
                EXPECT_TRUE(fs::exists(t.root / ("out/f" + std::to_string(i) + ".c"))) << i;
                EXPECT_FALSE(fs::exists(t.root / ("out/g" + std::to_string(i) + ".c"))) << i;
            }
        }
    }
}

TEST(CliInterrupt, ASignalMidTreeInPlaceLeavesEachFileAsItWasOrFullyFiltered) {
    Tree t;
    std::string section, filtered;
    while (section.size() < 100000) {
        section += "#ifdef A\nkept\n#else\ndropped\n#endif\n";
        filtered += "kept\n";
    }
    const int files = 200;
    for (int i = 0; i < files; ++i) t.put("src/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".c", section);
    ASSERT_EQ(vnsift("-DA", section).out, filtered);

    Started run(t.root.string(), {"-DA", "-j3", "--in-place=.orig", "-r", "src"});
    // The signal comes once the first file has been rewritten.
    bool first = false;
    for (int i = 0; i < 60000 && !first && run.running(); ++i) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(t.root / "src", ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".orig") first = true;
        if (!first) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(first) << "no file was rewritten";
    run.signal(SIGTERM);
    int status = run.wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
    int done = 0, untouched = 0;
    for (int i = 0; i < files; ++i) {
        std::string file = "src/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".c";
        std::string now = t.get(file);
        if (now == filtered) {
            EXPECT_EQ(t.get(file + ".orig"), section) << file;
            ++done;
        } else {
            EXPECT_TRUE(now == section) << file << " is neither as it was nor fully filtered";
            EXPECT_FALSE(fs::exists(t.root / (file + ".orig"))) << file;
            ++untouched;
        }
    }
    EXPECT_GT(done, 0);
    EXPECT_GT(untouched, 0) << "the signal came after the run";
    EXPECT_TRUE(temporary_files_under(t.root).empty());
    EXPECT_TRUE(has(run.standard_error(), "vnsift: Error: interrupted by SIGTERM: " + std::to_string(untouched) + " of " +
                                              std::to_string(files) + " files not filtered"))
        << run.standard_error();
}

TEST(CliInterrupt, ASecondSignalEndsARunThatWaitsAtOnce) {
    // A FIFO without a reader holds the run where it opens its destination, which no
    // stop can cut short; the second signal ends it.
#if VNSIFT_THREAD_SANITIZER
    GTEST_SKIP() << "ThreadSanitizer holds a signal back from a thread that waits in open()";
#endif
    Tree t;
    std::string src = t.put("a.c", SECTION);
    ASSERT_EQ(mkfifo(t.path("out.fifo").c_str(), 0644), 0);
    Started run(t.root.string(), {"-DA", "-o", "out.fifo", "a.c"});
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(run.running());
    run.signal(SIGTERM);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(run.running()) << "the first signal only asks for a stop";
    run.signal(SIGTERM);
    int status = run.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
    EXPECT_EQ(fs::symlink_status(t.path("out.fifo")).type(), fs::file_type::fifo);
    EXPECT_EQ(t.get("a.c"), SECTION);
    EXPECT_TRUE(temporary_files_under(t.root).empty());
}

}  // namespace
