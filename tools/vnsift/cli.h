// The command-line tool's view of one invocation: the filter options in the order given
// (command-line pieces and configuration files), the files to filter and where the
// results go.
#pragma once

#include <string>
#include <utility>
#include <vector>

/// One piece of the filter configuration, applied in command-line order.
struct ConfigPiece {
    bool is_file;                    ///< a --config file, read as the plug-in reads VNSIFT.cfg
    std::string path;                ///< the file, when is_file
    std::vector<std::string> args;   ///< filter options given on the command line otherwise
};

enum class OutputMode { STDOUT, FILE, IN_PLACE, OUTPUT_DIR };

/// A file to filter, as it is taken up: its path and what names it otherwise. The
/// invocation's list of them is held compactly (job_list.h), and a Job made from it for
/// each file in turn.
struct Job {
    std::string input;  ///< path, or "-" for standard input

    Job() = default;
    Job(std::string in, std::string shown, std::string out)
        : input(std::move(in)), shown_(std::move(shown)), output_(std::move(out)) {}

    /// How messages name it.
    const std::string &display() const { return shown_; }
    /// Where the result goes: -o's file, the path under --output-dir, or with --in-place
    /// the file itself, where its symbolic links end; empty for standard output.
    const std::string &output() const { return output_; }
    /// --diff: PATH of its "--- a/PATH" and "+++ b/PATH".
    const std::string &label() const { return label_; }
    void set_label(std::string text) { label_ = std::move(text); }

private:
    std::string shown_;
    std::string output_;
    std::string label_;
};

class JobList;

struct Invocation {
    std::vector<ConfigPiece> config;
    std::vector<std::string> operands;  ///< files and directories as given
    OutputMode mode = OutputMode::STDOUT;
    std::string output_file;            ///< -o
    std::string output_dir;             ///< --output-dir
    std::string backup_suffix;          ///< --in-place=SUFFIX
    bool recursive = false;
    bool quiet = false;
    bool changed_status = false;
    bool strict = false;                ///< --strict: an error in a file makes the status 2
    bool symbols = false;               ///< --symbols: list the names instead of filtering
    bool stats = false;                 ///< --stats: a summary line per file
    bool diff = false;                  ///< --diff: write nothing, print what would change
    bool list_changed = false;          ///< --list-changed: write nothing, name what would change
    int jobs = 0;                       ///< -j: files filtered side by side (0: one per core)
    std::vector<std::string> extensions;
};

/// Exit statuses.
constexpr int EXIT_ALL_WELL = 0;
/// With --changed-status, --diff or --list-changed: some output differs from its input.
constexpr int EXIT_CHANGED = 1;
constexpr int EXIT_TROUBLE = 2;   ///< a file could not be read, written or filtered, bad usage or options;
                                  ///< with --strict also an error in a file

/// The threads an invocation filters `files` files with: -j's count, else one per
/// processor, never more than the files.
int thread_count(const Invocation &inv, size_t files);
class OperandFiles;
/// Filters `jobs`, the first part of what `files` gives, and every part after it; returns
/// the exit status.
int run_jobs(const Invocation &inv, OperandFiles &files, JobList &jobs, bool trouble);
