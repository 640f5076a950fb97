// Running the jobs of one invocation: the Configuration is built once from the
// configuration pieces in order, then the files are filtered, one after the other or
// side by side on -j threads (a thread takes files of one directory together), each by a
// run of its own. Whatever the number of threads, the outputs, messages and exit status
// are those of one thread: a job's report is written when every job before it has been,
// and the progress line counts files. A tree of many files comes a part at a time
// (operands.h), each filtered before the next is taken up. A stop signal ends the run
// between files: the files in work are abandoned, no other is begun, and the tool ends by
// that signal.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "api/configuration.h"
#include "platform/platform.h"
#include "platform/platform_files.h"
#include "tools/vnsift/cli.h"
#include "tools/vnsift/destination.h"
#include "tools/vnsift/filter_job.h"
#include "tools/vnsift/job_list.h"
#include "tools/vnsift/messages.h"
#include "tools/vnsift/native.h"
#include "tools/vnsift/operands.h"
#include "tools/vnsift/stop_signals.h"
#include "tools/vnsift/symbols.h"

namespace {

/// Applies the configuration pieces in order, each from a fresh scanner position, the way
/// VNSIFT.cfg is applied: options first, then that piece's load files. Null when it failed:
/// a word that could not be applied as written (each is said) or a fatal error.
std::unique_ptr<Configuration> build_configuration(const Invocation &inv, DiagnosticSink &sink) {
    ToolFileOpener opener;
    ConfigurationBuilder builder(sink, opener);
    builder.module_messages = false;
    bool ok = true;
    bool applied = false;
    try {
        for (const ConfigPiece &piece : inv.config) {
            if (piece.is_file) {
                plat::File file = plat::open_for_reading(piece.path.c_str());
                if (!file) {
                    std::fprintf(stderr, "vnsift: %s: Error: cannot read the configuration file: %s\n",
                                 piece.path.c_str(), unreadable_reason(piece.path.c_str()).c_str());
                    ok = false;
                    continue;
                }
                plat::FileBytes bytes(file, true);
                builder.apply_config_file(bytes, piece.path.c_str());
            } else {
                // The scanner writes into its arguments (a -D value's "=" becomes a NUL).
                std::vector<std::string> copies(piece.args);
                std::vector<char *> argv{nullptr};
                for (std::string &c : copies) argv.push_back(c.data());
                argv.push_back(nullptr);
                builder.process_options(static_cast<int>(copies.size() + 1), argv.data());
            }
            applied = true;
        }
        if (!applied) {
            char *none[] = {nullptr};
            builder.process_options(0, none);
        }
    } catch (const FatalError &) {
        return nullptr;
    }
    if (!report_option_problems(builder.problems())) ok = false;
    std::unique_ptr<Configuration> config = builder.finish();
    // Errors and warnings are logged, so that each comes with the line concerned and the
    // chain of sources, which the tool writes after it; the log file itself and the
    // renaming belong to the plug-in.
    config->options.log_to_file = 1;
    config->options.rename_result = 1;
    if (!ok) return nullptr;
    return config;
}

/// The directory in which a job creates its result (a temporary file, then a rename), as
/// the start of its path; empty when it writes none.
std::string_view result_directory(const Invocation &inv, const Job &job) {
#ifdef _WIN32
    const char *const separators = "/\\";
#else
    const char *const separators = "/";
#endif
    std::string_view path;
    if (inv.symbols || inv.diff || inv.list_changed) return path;
    path = job.output();
    if (path.empty()) return path;
    size_t end = path.find_last_of(separators);
    return end == std::string_view::npos ? std::string_view(".") : path.substr(0, end + 1);
}

/// Consecutive jobs that one thread takes together: [begin, end).
struct Piece {
    size_t begin, end;
};

/// Into how many pieces each of the last pieces is cut.
constexpr size_t TAIL_CUTS = 4;

/// The pieces of the jobs, in the order the threads take them. The kernel locks a
/// directory while a file is created or renamed in it, so threads writing results into
/// one directory side by side mostly wait for each other: a thread takes consecutive jobs
/// of one directory together, in pieces small enough that the last of them do not leave
/// the other threads idle, the largest first. Jobs that write no file are taken one by
/// one in file order, so that the results kept for standard output do not pile up.
std::vector<Piece> claim_order(const Invocation &inv, const JobList &jobs, int threads) {
    const size_t most = std::max<size_t>(1, jobs.size() / (2 * static_cast<size_t>(threads)));
    std::vector<Piece> pieces;
    std::string previous;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Job job = jobs.at(i);
        std::string_view dir = result_directory(inv, job);
        if (!pieces.empty() && !dir.empty() && dir == previous && pieces.back().end - pieces.back().begin < most)
            pieces.back().end = i + 1;
        else
            pieces.push_back(Piece{i, i + 1});
        previous.assign(dir);
    }
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece &a, const Piece &b) { return a.end - a.begin > b.end - b.begin; });
    // The last pieces taken are cut smaller, so that the threads end the jobs close
    // together instead of each waiting for the last whole directory of another (a tree of
    // 200,000 headers, 200 to a directory, in place in parts took a tenth longer without
    // the cut).
    const size_t tail = std::min(pieces.size(), 2 * static_cast<size_t>(threads));
    std::vector<Piece> cut(pieces.begin(), pieces.end() - static_cast<std::ptrdiff_t>(tail));
    for (size_t p = pieces.size() - tail; p < pieces.size(); ++p) {
        const size_t step = std::max<size_t>(1, (pieces[p].end - pieces[p].begin + TAIL_CUTS - 1) / TAIL_CUTS);
        for (size_t at = pieces[p].begin; at < pieces[p].end; at += step)
            cut.push_back(Piece{at, std::min(pieces[p].end, at + step)});
    }
    return cut;
}

/// Filters `job` as filter_job does; a job that runs out of memory (the hunks of --diff
/// of a very large file, say) fails with a message instead of ending the tool, and its
/// destination, given up as the work unwinds, leaves the file as it was.
JobReport filter_job_within_memory(const Invocation &inv, const Job &job, const Configuration *config, bool keep,
                                   JobScratch *scratch) {
    try {
        return filter_job(inv, job, config, keep, scratch);
    } catch (const std::bad_alloc &) {
        JobReport report;
        report.ok = false;
        const std::string line = "vnsift: " + job.display() + ": Error: not filtered: out of memory\n";
        if (keep)
            report.messages = line;
        else
            std::fputs(line.c_str(), stderr);
        return report;
    }
}

/// The --symbols listing: one line per name, in byte order of the names.
struct SymbolListing {
    /// What --symbols reports of a name: the directives it appears in, what the options say.
    struct Use {
        long directives = 0;
        std::string state;
    };
    std::map<std::string, Use> uses;

    void add(const std::vector<std::string> &names, const Configuration *config) {
        for (const std::string &name : names) {
            Use &use = uses[name];
            // The tables hold the configuration: the file's own #define and #undef lines
            // are not run.
            if (use.directives++ == 0) use.state = config ? name_state(config->names, name.c_str()) : "unknown";
        }
    }
    /// Adds what another listing counted.
    void merge(const SymbolListing &other) {
        for (const auto &[name, counted] : other.uses) {
            Use &use = uses[name];
            if (use.directives == 0) use.state = counted.state;
            use.directives += counted.directives;
        }
    }
    std::string text() const {
        std::string listing;
        for (const auto &[name, use] : uses)
            listing += name + "\t" + std::to_string(use.directives) + "\t" + use.state + "\n";
        return listing;
    }
};

/// What the results kept for standard output (or the hunks of --diff) may take together,
/// by the sizes of their files. A thread writes its result straight there when every file
/// before it has been written, as one thread would; otherwise it keeps the result until
/// its turn, and begins a file only while its room fits beside what the files kept so far
/// take. Without that, a tree whose first file takes long gathered every other file's
/// result in memory while it waited: a 100 MB file and 100 MB of small ones after it, 250
/// MB at -j 4. A file larger than this waits for its turn.
constexpr long long KEPT_RESULTS_BUDGET = 16LL << 20;
/// Room counted for a result besides its file's bytes: its messages, the diff's labels.
constexpr long long KEPT_RESULT_EXTRA = 4096;

/// Whether no job of `inv` writes a file: each is then taken on its own, in file order.
bool writes_no_file(const Invocation &inv) {
    return inv.symbols || inv.diff || inv.list_changed || inv.mode == OutputMode::STDOUT;
}

/// Whether the results of `inv` are kept for standard output until their turn, and so
/// counted against the budget.
bool results_kept_for_stdout(const Invocation &inv) {
    return inv.diff || (!inv.symbols && !inv.list_changed && inv.mode == OutputMode::STDOUT);
}

/// The jobs shared by the threads: each takes the next piece not yet taken, and hands over
/// the report of each of its jobs when it is complete. A report lives from then until it
/// has been taken, so that the reports of a tree do not pile up; most say nothing but how
/// the job went, and are handed over as a few bits.
struct SharedJobs {
    const Invocation &inv;
    const JobList &jobs;
    const Configuration *config;
    /// Of each job, how it went once complete (0 before): the bits below.
    std::unique_ptr<std::atomic<unsigned char>[]> states;
    /// Of each job with KEPT, its report, until taken.
    std::unique_ptr<std::atomic<JobReport *>[]> reports;
    std::atomic<size_t> finished{0};  ///< jobs done, for the progress line
    /// No job writes a file: the threads take the jobs one by one in order, and there are
    /// no pieces (which would be one a job).
    const bool one_by_one;
    std::vector<Piece> pieces;
    std::atomic<size_t> next{0};  ///< the next piece (or job) to take
    /// The results go to standard output: they are kept within KEPT_RESULTS_BUDGET, and the
    /// file whose turn it is writes straight there (the jobs are then taken in order).
    bool budgeted;
    /// The jobs written out so far by the main thread, all those before it: the job of
    /// that number has its turn.
    std::atomic<size_t> written{0};
    /// The room that the results kept and not yet written are counted for.
    std::atomic<long long> reserved{0};
    /// Of each job (when budgeted), the room counted for it.
    std::unique_ptr<long long[]> room;
    /// Standard error's turns: the progress line and a job that writes its messages
    /// straight there never write at once.
    std::atomic<int> terminal{TERMINAL_FREE};
    static constexpr int TERMINAL_FREE = 0, TERMINAL_PROGRESS = 1, TERMINAL_JOB = 2;
    /// --symbols: each thread counts the names of its files itself (the counts do not
    /// depend on the order), so that they do not wait in the reports behind a file that
    /// takes long; the main thread adds the threads' listings up at the end.
    std::vector<SymbolListing> listings;
    std::atomic<size_t> listings_taken{0};  ///< the listings handed to threads so far

    static constexpr unsigned char DONE = 1, OK = 2, DIFFERS = 4, ERRORS = 8, INTERRUPTED = 16, KEPT = 32;

    SharedJobs(const Invocation &invocation, const JobList &all, const Configuration *configuration,
               int threads)
        : inv(invocation), jobs(all), config(configuration), states(new std::atomic<unsigned char>[all.size()]),
          reports(new std::atomic<JobReport *>[all.size()]), one_by_one(writes_no_file(invocation)),
          pieces(one_by_one ? std::vector<Piece>() : claim_order(invocation, all, threads)),
          budgeted(results_kept_for_stdout(invocation)), room(budgeted ? new long long[all.size()]() : nullptr) {
        // A listing for each thread that may start (the main thread works alone where none could).
        if (invocation.symbols) listings.resize(static_cast<size_t>(threads));
        for (size_t i = 0; i < all.size(); ++i) {
            states[i].store(0);
            reports[i].store(nullptr);
        }
    }
    SharedJobs(const SharedJobs &) = delete;
    SharedJobs &operator=(const SharedJobs &) = delete;
    /// The reports not taken (a run cut short).
    ~SharedJobs() {
        for (size_t i = 0; i < jobs.size(); ++i) delete reports[i].load();
    }

    bool complete(size_t i) const { return states[i].load(std::memory_order_acquire) != 0; }

    void hand_over(size_t i, JobReport &&report) {
        unsigned char state = DONE;
        if (report.ok) state |= OK;
        if (report.differs) state |= DIFFERS;
        if (report.errors > 0) state |= ERRORS;
        if (report.interrupted) state |= INTERRUPTED;
        if (!report.messages.empty() || !report.output.empty() || !report.names.empty()) {
            reports[i].store(new JobReport(std::move(report)), std::memory_order_relaxed);
            state |= KEPT;
        }
        states[i].store(state, std::memory_order_release);
    }

    /// The report of job `i`, complete, now the caller's. Of the errors of a report handed
    /// over as bits, it tells only whether there were any.
    JobReport take(size_t i) {
        const unsigned char state = states[i].load(std::memory_order_acquire);
        if (state & KEPT) {
            std::unique_ptr<JobReport> kept(reports[i].exchange(nullptr));
            return std::move(*kept);
        }
        JobReport report;
        report.ok = (state & OK) != 0;
        report.differs = (state & DIFFERS) != 0;
        report.errors = (state & ERRORS) != 0 ? 1 : 0;
        report.interrupted = (state & INTERRUPTED) != 0;
        return report;
    }

    /// Waits until job `i` may begin: true when it has its turn, and its result goes
    /// straight out; false when its room (`cost`; -1 when not known) has been counted.
    /// Returns at once once a stop is asked.
    bool wait_for_room(size_t i, const Job &job) {
        long long cost = -1;
        FileFacts facts;
        if (job.input != "-" && facts_of(job.input, facts) && facts.size >= 0)
            cost = facts.size * (inv.diff ? 2 : 1) + KEPT_RESULT_EXTRA;
        for (;;) {
            if (written.load(std::memory_order_acquire) == i) return true;
            if (stop_signal()) return false;
            long long now = reserved.load(std::memory_order_relaxed);
            if (cost >= 0 && now + cost <= KEPT_RESULTS_BUDGET &&
                reserved.compare_exchange_weak(now, now + cost, std::memory_order_relaxed)) {
                room[i] = cost;
                return false;
            }
            plat::sleep_ms(1);
        }
    }

    /// Job `i` written out by the main thread: the next has its turn.
    void written_out(size_t i) {
        if (!budgeted) return;
        reserved.fetch_sub(room[i], std::memory_order_relaxed);
        written.store(i + 1, std::memory_order_release);
    }

    /// Takes standard error from the progress line, or gives it back.
    void take_terminal() {
        for (int free = TERMINAL_FREE; !terminal.compare_exchange_weak(free, TERMINAL_JOB); free = TERMINAL_FREE)
            plat::sleep_ms(0);
    }
    void give_terminal_back() { terminal.store(TERMINAL_FREE, std::memory_order_release); }

    static void work(void *self) {
        SharedJobs &s = *static_cast<SharedJobs *>(self);
        JobScratch scratch;
        SymbolListing *names = s.listings.empty() ? nullptr : &s.listings[s.listings_taken++];
        const size_t claims = s.one_by_one ? s.jobs.size() : s.pieces.size();
        for (size_t p; (p = s.next.fetch_add(1)) < claims;) {
            const Piece piece = s.one_by_one ? Piece{p, p + 1} : s.pieces[p];
            for (size_t i = piece.begin; i < piece.end; ++i) {
                const Job job = s.jobs.at(i);
                const bool own_turn = s.budgeted && s.wait_for_room(i, job);
                // Once a stop is asked no file is begun.
                JobReport report;
                if (stop_signal()) {
                    report.interrupted = true;
                } else if (own_turn) {
                    // Every file before it is written: it is written as one thread writes.
                    s.take_terminal();
                    report = filter_job_within_memory(s.inv, job, s.config, false, &scratch);
                    s.give_terminal_back();
                } else {
                    report = filter_job_within_memory(s.inv, job, s.config, true, &scratch);
                }
                scratch.settle();
                if (names) {
                    names->add(report.names, s.config);
                    std::vector<std::string>().swap(report.names);
                }
                s.hand_over(i, std::move(report));
                s.finished.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }
};

}  // namespace

int thread_count(const Invocation &inv, size_t files) {
    int threads = inv.jobs > 0 ? inv.jobs : plat::processor_count();
    if (threads < 1) threads = 1;
    if (static_cast<size_t>(threads) > files) threads = static_cast<int>(files);
    return threads;
}

int run_jobs(const Invocation &inv, OperandFiles &files, JobList &jobs, bool trouble) {
    // The threads of the largest part: the first, unless more are to come.
    const int most_threads = thread_count(inv, files.done() ? jobs.size() : SIZE_MAX);
    // A job holds two temporary files at most (standard input spooled, its result), the
    // main thread one (the listing).
    catch_stop_signals(2 * most_threads + 1);

    ToolDiagnostics config_messages;
    std::unique_ptr<Configuration> config = build_configuration(inv, config_messages);
    // Options that cannot be applied as written stop the invocation before any file.
    if (!config) return EXIT_TROUBLE;
    if (inv.strict && config->load_errors > 0) trouble = true;

    bool any_changed = false;
    size_t not_done = 0;      // files a stop left as they were
    size_t parts_before = 0;  // the files of the parts before this one
    SymbolListing symbols;
    // The --stats lines tell the progress themselves.
    const bool tty = standard_error_is_terminal() && !inv.quiet && !inv.stats;
    bool progress_shown = false;
    const auto started = std::chrono::steady_clock::now();
    const auto show_progress = [&](size_t finished) {
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const size_t found = parts_before + jobs.size();
        if (tty && (found > 1 || !files.done()) && elapsed > 0.5) {
            // Until the trees have been gone through, their files are not all counted.
            if (files.done())
                std::fprintf(stderr, "\rvnsift: %zu/%zu files", parts_before + finished, found);
            else
                std::fprintf(stderr, "\rvnsift: %zu files", parts_before + finished);
            progress_shown = true;
        }
    };
    const auto take = [&](const JobReport &report) {
        if (report.interrupted) ++not_done;
        if (!report.ok || (inv.strict && report.errors > 0)) trouble = true;
        if (report.differs) any_changed = true;
        if (inv.symbols) symbols.add(report.names, config.get());
    };

    for (;;) {
        const int threads = thread_count(inv, jobs.size());
        if (threads <= 1) {
            JobScratch scratch;
            for (size_t i = 0; i < jobs.size(); ++i) {
                JobReport report;
                if (stop_signal())
                    report.interrupted = true;
                else
                    report = filter_job_within_memory(inv, jobs.at(i), config.get(), false, &scratch);
                scratch.settle();
                take(report);
                show_progress(i + 1);
            }
        } else {
            SharedJobs shared(inv, jobs, config.get(), threads);
            std::vector<plat::Thread> workers;
            for (int t = 0; t < threads; ++t)
                if (plat::Thread w = plat::start_thread(SharedJobs::work, &shared)) workers.push_back(w);
            // Without any thread the jobs are this thread's, all of them before any is written.
            if (workers.empty()) {
                shared.budgeted = false;
                SharedJobs::work(&shared);
            }
            // The progress line, when no job writes its messages straight to standard error.
            const auto show_progress_beside = [&] {
                int free = SharedJobs::TERMINAL_FREE;
                if (!shared.terminal.compare_exchange_strong(free, SharedJobs::TERMINAL_PROGRESS)) return;
                show_progress(shared.finished.load(std::memory_order_relaxed));
                shared.terminal.store(SharedJobs::TERMINAL_FREE, std::memory_order_release);
            };
            for (size_t i = 0; i < jobs.size(); ++i) {
                while (!shared.complete(i)) {
                    show_progress_beside();
                    plat::sleep_ms(1);
                }
                // What is written is let go: a tree's results and reports do not pile up.
                JobReport report = shared.take(i);
                if (!report.output.empty() &&
                    std::fwrite(report.output.data(), 1, report.output.size(), stdout) != report.output.size()) {
                    report.messages += "vnsift: " + jobs.display(i) + ": Error: writing the result failed: " +
                                       std::strerror(errno) + "\n";
                    report.ok = false;
                }
                std::fputs(report.messages.c_str(), stderr);
                shared.written_out(i);
                take(report);
                show_progress_beside();
            }
            for (plat::Thread w : workers) plat::join_thread(w);
            if (inv.symbols)
                for (const SymbolListing &counted : shared.listings) symbols.merge(counted);
        }
        parts_before += jobs.size();
        // Once a stop is asked, no more of the trees is read.
        if (files.done() || stop_signal()) break;
        // (Only the files of --output-dir and -o, one part, are refused.)
        if (!files.next(jobs, trouble)) {
            trouble = true;
            break;
        }
    }
    if (progress_shown) std::fprintf(stderr, "\n");
    // A stop: the files done are complete, the others as they were, and no temporary file
    // is left; the tool then ends as the signal would have ended it.
    if (int signal = stop_signal()) {
        if (files.done())
            std::fprintf(stderr, "vnsift: Error: interrupted by %s: %zu of %zu files not filtered, left as they were\n",
                         signal_name(signal), not_done, parts_before);
        else
            std::fprintf(stderr,
                         "vnsift: Error: interrupted by %s: %zu of the %zu files found not filtered, and the rest of "
                         "the trees not read: left as they were\n",
                         signal_name(signal), not_done, parts_before);
        end_by_signal(signal);
    }
    if (inv.symbols) {
        std::string listing = symbols.text();
        if (inv.mode == OutputMode::FILE) {
            if (!write_whole_file(inv.output_file, listing)) trouble = true;
        } else if (std::fwrite(listing.data(), 1, listing.size(), stdout) != listing.size() || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "vnsift: Error: writing the listing failed: %s\n", std::strerror(errno));
            trouble = true;
        }
    }
    if (trouble) return EXIT_TROUBLE;
    if ((inv.changed_status || inv.diff || inv.list_changed) && any_changed) return EXIT_CHANGED;
    return EXIT_ALL_WELL;
}
