// The signals that stop a run of the command-line tool (SIGINT, SIGTERM, SIGHUP): the
// first asks for a stop, which the jobs look at; a second ends the process at once, after
// removing the temporary files that are held. The handler only stores a number, writes a
// byte into a pipe and, the second time, removes files: all of it safe in a handler.
#pragma once

#include <string>

/// Catches SIGINT, SIGTERM and SIGHUP. The first of them asks the run to stop:
/// stop_signal() tells it from then on, and reads of pipes end (see InputFile). A second
/// one ends the process at once, after removing the temporary files that are held (see
/// TemporaryHold); `holders` is the most that are held at one time.
void catch_stop_signals(int holders);
/// The signal that asked the run to stop; 0 while none has.
int stop_signal();
/// The name of a stop signal ("SIGTERM").
const char *signal_name(int signal);
/// Ends the process as `signal` ends it, so that whoever started it sees that (a shell
/// reports status 128 + the signal's number); on Windows, exits with that status.
[[noreturn]] void end_by_signal(int signal);

/// Holds the name of a temporary file while it exists, so that a second stop signal
/// removes it before the process ends.
class TemporaryHold {
public:
    TemporaryHold() = default;
    ~TemporaryHold() { release(); }
    TemporaryHold(const TemporaryHold &) = delete;
    TemporaryHold &operator=(const TemporaryHold &) = delete;
    /// Holds `path` (what was held before is let go).
    void take(const std::string &path);
    /// The file is gone or renamed: its name is no longer held.
    void release();

private:
    int slot = -1;
};

/// A descriptor that becomes readable once a stop is asked, for reads that wait on a pipe
/// to watch beside it; -1 when there is none (Windows, or before catch_stop_signals).
int stop_watch_descriptor();
