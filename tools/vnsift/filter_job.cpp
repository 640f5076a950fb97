// One job: open, look at the bytes, filter with a run of its own, compare, write or
// preview, put in place, report.
#include "tools/vnsift/filter_job.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "api/configuration.h"
#include "api/filter.h"
#include "pass/run.h"
#include "tools/vnsift/destination.h"
#include "tools/vnsift/files.h"
#include "tools/vnsift/line_diff.h"
#include "tools/vnsift/messages.h"
#include "tools/vnsift/native.h"
#include "tools/vnsift/stop_signals.h"
#include "tools/vnsift/symbols.h"
#include "tools/vnsift/writing_thread.h"

namespace {

/// Where a job's words for standard error go: straight there, or into its report.
class JobMessages final : public DiagnosticSink {
public:
    explicit JobMessages(std::string *kept) : keep(kept) {}

    /// A line of the tool's own, printf style.
    void say(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
        char line[1024];
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(line, sizeof line, fmt, args);
        va_end(args);
        write(line);
    }
    /// A message made already, whatever its length.
    void put(const std::string &text) { write(text.c_str()); }
    // The run's diagnostics in the tool's form; the module's boxes and log lines go nowhere.
    void message_box(const char *, const char *) override {}
    void log(const char *) override {}
    void diagnostic(const Diagnostic &d) override { write(diagnostic_message(d).c_str()); }

private:
    void write(const char *text) {
        if (keep)
            keep->append(text);
        else
            std::fputs(text, stderr);
    }
    std::string *keep;
};

/// Files up to this size that are compared with their result are read whole, once: the
/// run reads them from memory and the result is compared with those bytes.
constexpr long long WHOLE_READ_LIMIT = 8LL << 20;

/// The bytes of a file read whole, handed to the run as a file's reads would be.
class MemorySource final : public ByteSource {
public:
    MemorySource(const char *all, size_t all_size) : bytes(all), size(all_size) {}
    int read(char *dst, int want) override {
        size_t n = std::min(size - at, static_cast<size_t>(want > 0 ? want : 0));
        if (n > 0) std::memcpy(dst, bytes + at, n);
        at += n;
        return static_cast<int>(n);
    }

private:
    const char *bytes;
    size_t size;
    size_t at = 0;
};

/// Reads the rest of `file` into the scratch's room, which is kept from file to file;
/// `size` is what the file held when it was opened. False (errno set) when a read failed.
bool read_all(InputFile &file, long long size, JobScratch &scratch) {
    const auto grow = [&scratch](size_t room) {
        std::unique_ptr<char[]> bigger(new char[room]);
        if (scratch.size > 0) std::memcpy(bigger.get(), scratch.input.get(), scratch.size);
        scratch.input = std::move(bigger);
        scratch.room = room;
    };
    scratch.size = 0;
    // One byte more than the file held, so that a read that stops short at the size it had
    // is its end.
    const size_t expected = static_cast<size_t>(size);
    if (scratch.room < expected + 1) grow(expected + 1);
    for (;;) {
        if (scratch.size == scratch.room) grow(scratch.room * 2);
        size_t want = std::min<size_t>(scratch.room - scratch.size, 1U << 30);
        int n = file.read(scratch.input.get() + scratch.size, static_cast<int>(want));
        if (n < 0) {
            scratch.size = 0;
            return false;
        }
        scratch.size += static_cast<size_t>(n);
        if (n == 0 || (scratch.size == expected && static_cast<size_t>(n) < want)) break;
    }
    return true;
}

/// The input as the run reads it: the file (or its bytes read whole), its bytes looked at
/// on the way for what makes it no text, and how the reading ended. Either ends the run at
/// once: the core takes a failed read for the end of its input.
class JobSource final : public ByteSource {
public:
    JobSource(ByteSource &input, const InputFile &opened, bool look_at_bytes)
        : source(input), file(opened), checking(look_at_bytes) {}

    int read(char *dst, int size) override {
        if (ended) return -1;
        int n = source.read(dst, size);
        if (n < 0) {
            if (!file.stopped()) failure = std::strerror(errno);
            ended = true;
            return -1;
        }
        if (checking) {
            check.look(dst, n);
            if (check.found()) {
                ended = true;
                return -1;
            }
        }
        return n;
    }
    /// Why a read failed; empty when none did.
    const std::string &read_failure() const { return failure; }
    const NotText &not_text() const { return check.found(); }

private:
    ByteSource &source;
    const InputFile &file;
    bool checking;
    bool ended = false;
    TextCheck check;
    std::string failure;
};

/// The state of the job being filtered, and where its output goes.
class JobOutput final : public OutputFlush {
public:
    FILE *out = nullptr;             ///< where the output goes (null: kept or discarded)
    /// Writes to `out` beside the run, when one does: the run's output buffer goes out
    /// from where it lies, and the run goes on in the other of two that take turns.
    WritingThread *writer = nullptr;
    char *turns[2] = {nullptr, nullptr};  ///< the run's own buffer, and the second one
    std::unique_ptr<char[]> second;        ///< taken at the second hand-over
    long handed_over = 0;                  ///< hand-overs of the run's buffer so far
    std::string *keep = nullptr;     ///< where it is kept, when it is
    FILE *compare = nullptr;         ///< the input again, read alongside the output
    const char *mirror = nullptr;    ///< or the input read whole, compared with the output
    size_t mirror_size = 0;          ///< its bytes
    size_t compared = 0;             ///< bytes of the output compared with the mirror
    /// A file rewritten in place, read whole: its destination is opened only once the
    /// output is found to differ, and is given first the bytes that were the same.
    Destination *lazy = nullptr;
    const std::string *lazy_path = nullptr;  ///< where the lazy destination is
    std::string *cannot_write = nullptr;     ///< why it could not be opened
    bool differs = false;            ///< the output differs from the input so far
    bool write_failed = false;       ///< writing the output failed
    int write_error = 0;             ///< errno of the write that failed
    bool stopped = false;            ///< a stop was asked: nothing more is written
    bool counting_lines = false;     ///< --stats: the output's lines are counted
    long output_lines = 0;           ///< line ends written, and a last line without one
    bool open_line = false;          ///< the output so far ends inside a line

    /// A write, flush or close that failed: its reason is kept for the message.
    void failed() {
        if (!write_failed) write_error = errno;
        write_failed = true;
    }

    ~JobOutput() override {
        if (compare) std::fclose(compare);
    }

    /// The output differs from the mirror after its first `same` bytes: the lazy
    /// destination is opened and given them.
    void open_lazily(size_t same) {
        if (!lazy || out || !cannot_write->empty()) return;
        if (!lazy->open(*lazy_path, *cannot_write)) {
            if (cannot_write->empty()) *cannot_write = std::strerror(errno);
            return;
        }
        if (lazy->direct()) {
            // What was a regular file when the jobs were collected is one no more: it is
            // not written as it goes, without the look at its bytes.
            lazy->abandon();
            *cannot_write = "not a regular file";
            return;
        }
        out = lazy->stream();
        if (same > 0 && std::fwrite(mirror, 1, same, out) != same) failed();
    }

    void write(const char *data, long size) override {
        if (!look_at(data, size) || !out) return;
        if (writer)
            writer->write(data, static_cast<size_t>(size));
        else if (std::fwrite(data, 1, static_cast<size_t>(size), out) != static_cast<size_t>(size))
            failed();
    }

    /// The run's output buffer is written beside the run where a thread writes `out`;
    /// the run goes on in the other buffer, whose piece the thread has written. The
    /// first piece is written at once: a result of one piece (the whole of a small
    /// file) starts no thread and takes no second buffer.
    char *hand_over(char *buffer, long size) override {
        const bool first = handed_over++ == 0;
        if (!writer || !out || first) return OutputFlush::hand_over(buffer, size);
        if (!second) {
            second.reset(new (std::nothrow) char[INLINE_OUTPUT_SIZE]);
            if (!second) return OutputFlush::hand_over(buffer, size);
            turns[0] = buffer;
            turns[1] = second.get();
        }
        if (!look_at(buffer, size)) return buffer;
        writer->write_beside(buffer, static_cast<size_t>(size));
        return buffer == turns[0] ? turns[1] : turns[0];
    }

    /// What the writing thread met: a failed write is kept for the message.
    void finish_writing() {
        if (!writer) return;
        int error = 0;
        if (!writer->finish(error) && !write_failed) {
            write_failed = true;
            write_error = error;
        }
    }

    /// The output is counted, kept and compared before it is written; false when nothing
    /// more is to be written (a stop was asked).
    bool look_at(const char *data, long size) {
        if (size <= 0 || stopped) return false;
        if (stop_signal()) {
            stopped = true;
            return false;
        }
        if (counting_lines) {
            output_lines += static_cast<long>(std::count(data, data + size, '\n'));
            open_line = data[size - 1] != '\n';
        }
        if (keep) keep->append(data, static_cast<size_t>(size));
        if (mirror && !differs) {
            const size_t n = static_cast<size_t>(size);
            const size_t before = compared;
            compared += n;
            if (before + n > mirror_size || std::memcmp(mirror + before, data, n) != 0) {
                differs = true;
                open_lazily(before);
            }
        }
        if (compare && !differs) {
            char piece[65536];
            long done = 0;
            while (done < size && !differs) {
                size_t want = static_cast<size_t>(std::min<long>(size - done, static_cast<long>(sizeof piece)));
                size_t got = std::fread(piece, 1, want, compare);
                if (got != want || std::memcmp(piece, data + done, want) != 0) differs = true;
                done += static_cast<long>(want);
            }
        }
        return true;
    }

    /// The comparison is done: the output differs when the input goes on.
    void finish_compare() {
        if (mirror && !differs && compared != mirror_size) {
            differs = true;
            if (!stopped) open_lazily(compared);
        }
        if (!compare) return;
        if (!differs && std::fgetc(compare) != EOF) differs = true;
        std::fclose(compare);
        compare = nullptr;
    }
};

/// --symbols: the names of every directive the run collects, in dropped groups too.
struct NameWatch {
    std::vector<std::string> *names;
    Reading reading;
};
void watch_names(const char *text, void *context) {
    NameWatch &watch = *static_cast<NameWatch *>(context);
    for (std::string &name : condition_names(text, watch.reading)) watch.names->push_back(std::move(name));
}

/// A spooled copy of standard input, removed with the job.
struct Spool {
    std::string path;
    TemporaryHold hold;
    ~Spool() {
        if (!path.empty()) std::remove(path.c_str());
    }
};

/// Where a job's result goes, as the invocation says.
struct Route {
    bool preview;        ///< --diff or --list-changed: nothing is written
    bool writes_result;  ///< the filtered text goes somewhere
    bool to_file;        ///< ... to a destination (-o, --output-dir, --in-place)
    bool to_stdout;      ///< ... to standard output
    bool in_place;       ///< ... over the file itself

    Route(const Invocation &inv, const Job &job)
        : preview(inv.diff || inv.list_changed), writes_result(!inv.symbols && !preview),
          to_file(writes_result && !job.output().empty()), to_stdout(writes_result && job.output().empty()),
          in_place(to_file && inv.mode == OutputMode::IN_PLACE) {}
};

/// A file that is no text is not filtered: the tool says so and passes the bytes on as
/// they are, where the result was to go (a file rewritten in place stays as it is). A
/// destination written as it goes has had nothing yet, or what it had is taken back (standard
/// output onto a regular file, from `stdout_start`); a temporary file is begun afresh.
void pass_through(const Route &route, const Job &job, const std::string &input_path, bool keep, const NotText &found,
                  long long stdout_start, Destination &destination, JobReport &report, JobMessages &messages) {
    const char *what = route.in_place ? "; left as it was" : route.writes_result ? "; copied unchanged" : "";
    bool copied = true;
    if (route.to_stdout && keep) {
        copied = read_whole_file(input_path, report.output);
    } else if (route.to_stdout && stdout_start >= 0) {
        copied = seek_standard_output(stdout_start) && copy_file_to(input_path, stdout) && cut_standard_output();
    } else if (route.to_stdout) {
        copied = copy_file_to(input_path, stdout) && std::fflush(stdout) == 0;
    } else if (route.to_file && !route.in_place) {
        std::string error;
        bool backup_exists;
        if (!destination.direct()) destination.abandon();
        copied = (destination.stream() || destination.open(job.output(), error)) &&
                 copy_file_to(input_path, destination.stream()) && destination.commit("", error, backup_exists);
    }
    destination.abandon();
    report.names.clear();
    report.ok = false;
    messages.say("vnsift: %s: Error: not filtered: %s%s\n", job.display().c_str(), not_text_reason(found).c_str(),
                 copied ? what : "; copying it failed");
}

/// Puts a result that was written well in place, with the backup --in-place=SUFFIX asks
/// for; a file rewritten in place whose result is itself is not touched at all. False when
/// that failed (said).
bool put_in_place(const Invocation &inv, const Route &route, const Job &job, Destination &destination, bool differs,
                  JobMessages &messages) {
    if (route.in_place && !differs) {
        destination.abandon();
        return true;
    }
    const std::string backup = route.in_place && !inv.backup_suffix.empty() ? job.output() + inv.backup_suffix : "";
    std::string error;
    bool backup_exists = false;
    if (destination.commit(backup, error, backup_exists)) return true;
    if (backup_exists)
        messages.say("vnsift: %s: Error: not rewritten: the backup %s exists already; left as it was\n", job.display().c_str(),
                     backup.c_str());
    else
        messages.say("vnsift: %s: Error: cannot write: %s\n", job.output().c_str(), error.c_str());
    return false;
}

}  // namespace

JobReport filter_job(const Invocation &inv, const Job &job, const Configuration *config, bool keep,
                     JobScratch *scratch) {
    JobScratch own_scratch;
    JobScratch &buffers = scratch ? *scratch : own_scratch;
    JobReport report;
    JobMessages messages(keep ? &report.messages : nullptr);
    const auto fail = [&report]() -> JobReport & {
        report.ok = false;
        return report;
    };
    const auto interrupted = [&report]() -> JobReport & {
        report.interrupted = true;
        return report;
    };
    // What goes to standard output instead of results: the diff, the names of --list-changed.
    bool emit_failed = false;
    const auto emit = [&](const std::string &text) {
        if (keep) {
            report.output += text;
        } else if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            messages.say("vnsift: Error: writing to standard output failed\n");
            emit_failed = true;
        }
    };
    const Route route(inv, job);
    const bool to_file = route.to_file, to_stdout = route.to_stdout, in_place = route.in_place;

    // ---- the input
    bool from_stdin = job.input == "-";
    Spool spool;
    std::string input_path = job.input;
    if (from_stdin && (inv.changed_status || inv.stats || route.preview)) {
        spool.path = spool_stdin(spool.hold);
        if (spool.path.empty()) {
            if (stop_signal()) return interrupted();
            messages.say("vnsift: Error: cannot spool standard input: %s\n", std::strerror(errno));
            return fail();
        }
        input_path = spool.path;
        from_stdin = false;
    }
    InputFile file;
    if (from_stdin) {
        file.use_standard_input();
    } else if (!file.open(input_path)) {
        messages.say("vnsift: %s: Error: cannot open: %s\n", job.display().c_str(), open_failure_text().c_str());
        return fail();
    }
    // The files named or found are looked at here; standard input is the filter's to judge.
    const bool checked = job.input != "-" && file.regular();
    // A file whose result is compared with it is read once, whole, when it is not large; a
    // file rewritten in place is then only written when its result differs.
    const bool compares = inv.changed_status || inv.list_changed || in_place;
    const bool whole = checked && (compares || inv.diff) && file.size() >= 0 && file.size() <= WHOLE_READ_LIMIT;
    const bool lazy = whole && in_place;

    // ---- where the result goes
    JobOutput output;
    output.counting_lines = inv.stats;
    Destination destination;
    std::string filtered;  // --diff: the result, compared with the file
    std::string cannot_write;  // why the destination could not be opened
    long long stdout_start = -1;  // where the result began on standard output, when it can be taken back
    const auto not_filtered = [&](const NotText &found) -> JobReport & {
        pass_through(route, job, input_path, keep, found, stdout_start, destination, report, messages);
        return report;
    };
    if (to_file && !lazy && !destination.open(job.output(), cannot_write)) {
        if (stop_signal()) return interrupted();
        // A file rewritten in place needs writing only when its result differs from it: in a
        // directory the user may not write, a file whose result is itself is no trouble.
        if (!in_place) {
            if (!destination.directory_message.empty())
                messages.put(destination.directory_message);
            else
                messages.say("vnsift: %s: Error: cannot write: %s\n", job.output().c_str(), cannot_write.c_str());
            return fail();
        }
    }

    // Written as it goes (to a terminal, a pipe, a device, a FIFO), the result cannot be
    // taken back: the whole file is looked at before anything is written. Otherwise the
    // bytes are looked at as the run reads them; standard output onto a regular file is
    // put back where the result began when they turn out to be no text.
    if (checked && to_stdout && !keep) stdout_start = standard_output_offset();
    const bool direct = (to_stdout && !keep && stdout_start < 0) || destination.direct();
    if (checked && direct) {
        NotText found;
        if (!check_whole_file(input_path, found)) {
            if (stop_signal()) return interrupted();
            messages.say("vnsift: %s: Error: cannot read: %s\n", job.display().c_str(), std::strerror(errno));
            return fail();
        }
        if (found) return not_filtered(found);
    }

    // A large result is written to its file beside the run (from the first hand-over of
    // half a megabyte on): into a file of the tool's own, or onto standard output where
    // that is a regular file standard error does not also go to.
    std::unique_ptr<WritingThread> writer;
    if ((to_file && !lazy && destination.stream() && !destination.direct()) ||
        (to_stdout && !keep && standard_output_apart())) {
        writer = std::make_unique<WritingThread>(to_file ? destination.stream() : stdout);
        output.writer = writer.get();
    }
    if (to_file && lazy) {
        output.lazy = &destination;
        output.lazy_path = &job.output();
        output.cannot_write = &cannot_write;
    } else if (to_file) {
        output.out = destination.stream();
    } else if (to_stdout) {
        if (keep)
            output.keep = &report.output;
        else
            output.out = stdout;
    } else if (inv.diff) {
        output.keep = &filtered;
    }
    if (whole) {
        if (!read_all(file, file.size(), buffers)) {
            if (file.stopped()) return interrupted();
            messages.say("vnsift: %s: Error: cannot read: %s\n", job.display().c_str(), std::strerror(errno));
            return fail();
        }
        if (compares) {
            output.mirror = buffers.input.get();
            output.mirror_size = buffers.size;
        }
    } else if (compares) {
        output.compare = std::fopen(input_path.c_str(), "rb");
        // Without its second reading a file rewritten in place is rewritten whatever comes.
        if (!output.compare && in_place) output.differs = true;
    }
    long input_lines = 0;
    if (inv.stats && whole) {
        const char *bytes = buffers.input.get();
        input_lines = static_cast<long>(std::count(bytes, bytes + buffers.size, '\n'));
        if (buffers.size > 0 && bytes[buffers.size - 1] != '\n') ++input_lines;
    } else if (inv.stats) {
        input_lines = count_lines(input_path);
    }

    // ---- the run
    int status = READ_FAILED;
    long resolved = 0;
    long directives = 0;
    long blank_lines = 0;  // -b: the lines left empty count as removed
    long kept_configured = 0;
    NameWatch name_watch{&report.names, config ? config->options.reading : Reading::AUTO};
    MemorySource held(buffers.input.get(), whole ? buffers.size : 0);
    JobSource source(whole ? static_cast<ByteSource &>(held) : file, file, checked && !direct);
    if (config) {
        Run run(config->options, config->names, nullptr, messages);
        // Watching the collection turns the direct reading off: only --symbols, which
        // needs the directives' text, does so; --stats takes the run's counts.
        if (inv.symbols) {
            run.directive_collected_hook = watch_names;
            run.directive_collected_context = &name_watch;
        }
        status = filter_inline(run, source, job.display().c_str(), output, &buffers.output);
        output.finish_writing();
        resolved = run.decided_directives;
        directives = run.directives_read;
        // --strict: an error, shown or not, or a #define or #undef of a configured name,
        // which the filter does not follow where the compiler would.
        report.errors = run.errors_met + run.configured_redefinitions;
        messages.put(unfiltered_rest_message(job.display().c_str(), run.input_cut, run.cut_line,
                                             !config->options.errors_suppressed));
        blank_lines = run.blank_lines_made;
        kept_configured = run.kept_configured;
    }
    // The input is closed once it is read: a file rewritten in place is replaced after.
    file.close();
    output.finish_compare();

    if (file.stopped() || output.stopped) {
        destination.abandon();
        return interrupted();
    }
    if (!source.read_failure().empty()) {
        destination.abandon();
        messages.say("vnsift: %s: Error: cannot read: %s\n", job.display().c_str(), source.read_failure().c_str());
        return fail();
    }
    if (source.not_text()) {
        destination.abandon();
        report.output.clear();
        return not_filtered(source.not_text());
    }

    bool ok = status == 0;
    if (!config)
        messages.say("vnsift: %s: Error: not filtered: the configuration failed\n", job.display().c_str());
    else if (!ok)
        messages.say("vnsift: %s: Error: not filtered: the run ended in a fatal error%s\n", job.display().c_str(),
                     to_file && !destination.direct() ? "; left as it was" : "");
    if (output.out == stdout && std::fflush(stdout) != 0) output.failed();
    if (output.write_failed && ok && output.write_error)
        messages.say("vnsift: %s: Error: writing the result failed: %s\n", job.display().c_str(),
                     std::strerror(output.write_error));
    else if (output.write_failed && ok)
        messages.say("vnsift: %s: Error: writing the result failed\n", job.display().c_str());
    bool written = ok && !output.write_failed;
    if (to_file && !cannot_write.empty()) {
        if (written && output.differs) {
            if (!destination.directory_message.empty())
                messages.put(destination.directory_message);
            else
                messages.say("vnsift: %s: Error: cannot write: %s\n", job.output().c_str(), cannot_write.c_str());
            written = false;
        }
    } else if (to_file) {
        if (written)
            written = put_in_place(inv, route, job, destination, output.differs, messages);
        else
            destination.abandon();
    }
    report.differs = output.differs;

    if (ok && inv.diff) {
        std::string before;
        if (whole)
            before.assign(buffers.input.get(), buffers.size);
        else if (!read_whole_file(input_path, before)) {
            messages.say("vnsift: %s: Error: cannot read: %s\n", job.display().c_str(), std::strerror(errno));
            return fail();
        }
        report.differs = before != filtered;
        const std::string &label = job.label();
        const bool named = label != "-";
        if (report.differs)
            emit(unified_diff(before, filtered, named ? "a/" + label : label, named ? "b/" + label : label));
    }
    if (ok && inv.list_changed && report.differs) emit((job.input == "-" ? std::string("-") : job.display()) + "\n");
    if (inv.stats && ok) {
        long output_lines = output.output_lines + (output.open_line ? 1 : 0);
        // What is left to configure is told where the user asked about it: with -S or -W kept.
        const bool tell_kept_configured =
            config->options.settle_condition_parts || (config->options.warning_classes & WARN_KEPT);
        const std::string kept_part = tell_kept_configured ? " kept-configured=" + std::to_string(kept_configured) : "";
        messages.say("vnsift: %s: resolved=%ld kept=%ld lines-removed=%ld%s\n", job.display().c_str(), resolved,
                     directives - resolved, input_lines - output_lines + blank_lines, kept_part.c_str());
    }
    report.ok = written && !emit_failed;
    return report;
}
