// The signals that stop a run, posix and Windows forms (see stop_signals.h).
#include "tools/vnsift/stop_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

const struct {
    int number;
    const char *name;
} STOP_SIGNALS[] = {
    {SIGINT, "SIGINT"},
    {SIGTERM, "SIGTERM"},
#ifdef SIGHUP
    {SIGHUP, "SIGHUP"},
#endif
};

}  // namespace

const char *signal_name(int signal) {
    for (const auto &s : STOP_SIGNALS)
        if (s.number == signal) return s.name;
    return "a signal";
}

#ifdef _WIN32

// The runtime's signals; its handler is reset after each, so a second Ctrl-C ends the
// process as it always does. Reads do not wait on a stop here.

static std::atomic<int> stop_signal_number{0};

extern "C" void on_stop_signal(int signal) {
    int expected = 0;
    stop_signal_number.compare_exchange_strong(expected, signal);
}

void catch_stop_signals(int) {
    for (const auto &s : STOP_SIGNALS) std::signal(s.number, on_stop_signal);
}

int stop_signal() { return stop_signal_number.load(std::memory_order_relaxed); }

void end_by_signal(int signal) {
    std::fflush(stdout);
    std::exit(128 + signal);
}

void TemporaryHold::take(const std::string &) {}

void TemporaryHold::release() {}

int stop_watch_descriptor() { return -1; }

#else
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

// The handler only sets a number and writes a byte into a pipe, which the reads of pipes
// watch (both are safe in a handler). A second signal removes the held temporary files
// with unlink, which is safe there too, and ends the process.

namespace {

/// The longest temporary file name a hold keeps; a longer one is not held.
constexpr size_t MAX_HELD_PATH = 4096;

/// One held name. A handler may read it while a thread changes it, so each byte is an
/// atomic and `generation` changes with every hold and release: a name read while it
/// changed is not used.
struct HoldSlot {
    std::atomic<int> state{0};  ///< 0 free, 1 being changed, 2 held
    std::atomic<unsigned> generation{0};
    std::atomic<char> path[MAX_HELD_PATH];
};

std::atomic<int> stop_signal_number{0};
int stop_pipe[2] = {-1, -1};  ///< written by the handler, watched by the reads; never read
HoldSlot *hold_slots = nullptr;
int hold_slot_count = 0;

void remove_held_temporaries() {
    for (int i = 0; i < hold_slot_count; ++i) {
        HoldSlot &slot = hold_slots[i];
        unsigned before = slot.generation.load(std::memory_order_acquire);
        if (slot.state.load(std::memory_order_acquire) != 2) continue;
        char path[MAX_HELD_PATH];
        size_t n = 0;
        // Acquiring loads: the generation read after them is not read before them.
        while (n + 1 < MAX_HELD_PATH && (path[n] = slot.path[n].load(std::memory_order_acquire)) != 0) ++n;
        path[n] = 0;
        if (slot.generation.load(std::memory_order_relaxed) == before && slot.state.load() == 2) unlink(path);
    }
}

/// Ends the process by `signal` itself, as its default action would (128 + the number
/// should the signal not end it): what the shell and a caller then see. Only calls that a
/// signal handler may make.
[[noreturn]] void die_by(int signal) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(signal, &plain, nullptr);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signal);
    pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
    raise(signal);
    _exit(128 + signal);
}

extern "C" void on_stop_signal(int signal) {
    int saved = errno;
    int expected = 0;
    if (stop_signal_number.compare_exchange_strong(expected, signal)) {
        if (stop_pipe[1] >= 0) {
            char byte = 1;
            ssize_t written = write(stop_pipe[1], &byte, 1);
            (void)written;
        }
        errno = saved;
        return;
    }
    remove_held_temporaries();
    die_by(signal);
}

}  // namespace

void catch_stop_signals(int holders) {
    if (holders < 1) holders = 1;
    if (!hold_slots) {
        hold_slots = new HoldSlot[static_cast<size_t>(holders)];
        hold_slot_count = holders;
    }
    if (stop_pipe[0] < 0 && pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) stop_pipe[0] = stop_pipe[1] = -1;
    struct sigaction catching {};
    catching.sa_handler = on_stop_signal;
    sigemptyset(&catching.sa_mask);
    catching.sa_flags = SA_RESTART;
    for (const auto &s : STOP_SIGNALS) {
        // A signal ignored when the tool started (nohup, a background job) stays ignored.
        struct sigaction before;
        if (sigaction(s.number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(s.number, &catching, nullptr);
    }
}

int stop_signal() { return stop_signal_number.load(std::memory_order_relaxed); }

int stop_watch_descriptor() { return stop_pipe[0]; }

void end_by_signal(int signal) {
    std::fflush(stdout);
    std::fflush(stderr);
    die_by(signal);
}

void TemporaryHold::take(const std::string &path) {
    release();
    if (!hold_slots || path.size() >= MAX_HELD_PATH) return;
    for (int i = 0; i < hold_slot_count; ++i) {
        int expected = 0;
        if (!hold_slots[i].state.compare_exchange_strong(expected, 1)) continue;
        HoldSlot &s = hold_slots[i];
        s.generation.fetch_add(1);
        for (size_t n = 0; n <= path.size(); ++n) s.path[n].store(n < path.size() ? path[n] : 0, std::memory_order_relaxed);
        s.state.store(2, std::memory_order_release);
        slot = i;
        return;
    }
}

void TemporaryHold::release() {
    if (slot < 0) return;
    HoldSlot &s = hold_slots[slot];
    s.state.store(1);
    s.generation.fetch_add(1);
    s.state.store(0, std::memory_order_release);
    slot = -1;
}

#endif
