// One job: open, filter with a run of its own, compare, write, replace, report.
#include "tools/vnsift/filter_job.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "api/configuration.h"
#include "api/filter.h"
#include "pass/run.h"
#include "platform/platform_files.h"
#include "tools/vnsift/files.h"
#include "tools/vnsift/native.h"
#include "tools/vnsift/symbols.h"

namespace fs = std::filesystem;

namespace {

/// Where a job's words for standard error go: straight there, or into its report.
class JobMessages final : public DiagnosticSink {
public:
    JobMessages(const char *job_display, std::string *kept) : display(job_display), keep(kept) {}

    /// A line of the tool's own, printf style.
    void say(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
        char line[1024];
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(line, sizeof line, fmt, args);
        va_end(args);
        write(line);
    }
    void message_box(const char *text, const char *caption) override {
        say("vnsift: %s: %s: %s\n", display, caption, text);
    }
    void log(const char *text) override { write(text); }

private:
    void write(const char *text) {
        if (keep)
            keep->append(text);
        else
            std::fputs(text, stderr);
    }
    const char *display;
    std::string *keep;
};

/// The state of the job being filtered, and where its output goes.
class JobOutput final : public OutputFlush {
public:
    FILE *out = nullptr;             ///< where the output goes (null: kept or discarded)
    std::string *keep = nullptr;     ///< the report's output, when it is kept
    FILE *compare = nullptr;         ///< the input again, read alongside the output
    bool differs = false;            ///< the output differs from the input so far
    bool write_failed = false;       ///< writing the output failed
    bool counting_lines = false;     ///< --stats: the output's lines are counted
    long output_lines = 0;           ///< line ends written, and a last line without one
    bool open_line = false;          ///< the output so far ends inside a line

    void write(const char *data, long size) override {
        if (size <= 0) return;
        if (counting_lines) {
            output_lines += static_cast<long>(std::count(data, data + size, '\n'));
            open_line = data[size - 1] != '\n';
        }
        if (keep) keep->append(data, static_cast<size_t>(size));
        if (out && std::fwrite(data, 1, static_cast<size_t>(size), out) != static_cast<size_t>(size))
            write_failed = true;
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

}  // namespace

JobReport filter_job(const Invocation &inv, const Job &job, const Configuration *config, bool keep,
                     InlineOutput *output_buffer) {
    JobReport report;
    JobMessages messages(job.display.c_str(), keep ? &report.messages : nullptr);
    JobOutput output;
    output.counting_lines = inv.stats;
    const auto fail = [&report]() -> JobReport & {
        report.ok = false;
        return report;
    };

    bool from_stdin = job.input == "-";
    std::string spooled;
    std::string input_path = job.input;
    if (from_stdin && (inv.changed_status || inv.stats)) {
        spooled = spool_stdin();
        if (spooled.empty()) {
            messages.say("vnsift: cannot spool standard input\n");
            return fail();
        }
        input_path = spooled;
        from_stdin = false;
    }
    plat::File file = from_stdin ? standard_input_file() : plat::open_for_reading(input_path.c_str());
    if (!file) {
        messages.say("vnsift: %s: cannot open: %s\n", job.display.c_str(), open_failure_text().c_str());
        if (!spooled.empty()) std::remove(spooled.c_str());
        return fail();
    }
    // The input is closed once it is read: a file rewritten in place is replaced after.
    auto input = std::make_unique<plat::FileBytes>(file, !from_stdin);
    if (inv.changed_status) output.compare = std::fopen(input_path.c_str(), "rb");
    long input_lines = inv.stats ? count_lines(input_path) : 0;

    std::string target;  // the file a temporary result replaces
    if (!inv.symbols) {
        if (inv.mode == OutputMode::IN_PLACE && !from_stdin) target = job.input;
        if ((inv.mode == OutputMode::FILE || inv.mode == OutputMode::OUTPUT_DIR) && !job.output.empty()) target = job.output;
    }
    std::string temp;
    if (!target.empty()) {
        temp = make_temp_beside(target, &output.out);
        // The directories of the target are made when they are missing, not looked up for
        // every file of a tree.
        if (temp.empty() && errno == ENOENT) {
            std::error_code ec;
            fs::path parent = fs::path(target).parent_path();
            if (!parent.empty()) fs::create_directories(parent, ec);
            temp = make_temp_beside(target, &output.out);
        }
        if (temp.empty()) {
            messages.say("vnsift: %s: cannot write: %s\n", target.c_str(), std::strerror(errno));
            if (output.compare) std::fclose(output.compare);
            if (!spooled.empty()) std::remove(spooled.c_str());
            return fail();
        }
    } else if (!inv.symbols) {
        if (keep)
            output.keep = &report.output;
        else
            output.out = stdout;
    }

    int status = READ_FAILED;
    long resolved = 0;
    long directives = 0;
    long kept_configured = 0;
    NameWatch name_watch{&report.names, config ? config->options.reading : Reading::AUTO};
    if (config) {
        Run run(config->options, config->names, nullptr, messages);
        // Watching the collection turns the direct reading off: only --symbols, which
        // needs the directives' text, does so; --stats takes the run's counts.
        if (inv.symbols) {
            run.directive_collected_hook = watch_names;
            run.directive_collected_context = &name_watch;
        }
        status = filter_inline(run, *input, job.display.c_str(), output, output_buffer);
        resolved = run.decided_directives;
        directives = run.directives_read;
        kept_configured = run.kept_configured;
    }
    input.reset();
    if (output.compare) {
        if (!output.differs && std::fgetc(output.compare) != EOF) output.differs = true;
        std::fclose(output.compare);
        output.compare = nullptr;
    }
    if (!spooled.empty()) std::remove(spooled.c_str());
    report.differs = output.differs;

    bool ok = status == 0;
    if (!config)
        messages.say("vnsift: %s: not filtered: the configuration failed\n", job.display.c_str());
    else if (!ok)
        messages.say("vnsift: %s: not filtered: the run ended in a fatal error%s\n", job.display.c_str(),
                     temp.empty() ? "" : "; left as it was");
    if (output.out == stdout) {
        if (std::fflush(stdout) != 0) output.write_failed = true;
    } else if (output.out) {
        if (std::fflush(output.out) != 0) output.write_failed = true;
        if (ok && !output.write_failed) {
            // The result keeps the permissions of the file it replaces; a new file gets
            // those of any new file, not the temporary file's private ones.
            std::error_code exists_ec;
            if (inv.mode == OutputMode::IN_PLACE)
                copy_permissions(job.input, output.out);
            else if (fs::exists(target, exists_ec))
                copy_permissions(target, output.out);
            else
                default_permissions(output.out);
        }
        if (std::fclose(output.out) != 0) output.write_failed = true;
        output.out = nullptr;
        if (ok && !output.write_failed && inv.mode == OutputMode::IN_PLACE && !inv.backup_suffix.empty()) {
            std::string backup = job.input + inv.backup_suffix;
            if (!copy_whole_file(job.input, backup)) {
                messages.say("vnsift: %s: cannot keep the original: %s\n", backup.c_str(), std::strerror(errno));
                output.write_failed = true;
            }
        }
        if (ok && !output.write_failed && !replace_file(temp, target)) {
            messages.say("vnsift: %s: cannot write: %s\n", target.c_str(), std::strerror(errno));
            output.write_failed = true;
        }
        if (!ok || output.write_failed) std::remove(temp.c_str());
    }
    if (output.write_failed && ok) messages.say("vnsift: %s: writing the result failed\n", job.display.c_str());
    if (inv.stats && ok) {
        long output_lines = output.output_lines + (output.open_line ? 1 : 0);
        // What is left to configure is told where the user asked about it: with -S or -W kept.
        const bool tell_kept_configured =
            config->options.settle_condition_parts || (config->options.warning_classes & WARN_KEPT);
        const std::string kept_part = tell_kept_configured ? " kept-configured=" + std::to_string(kept_configured) : "";
        messages.say("vnsift: %s: resolved=%ld kept=%ld lines-removed=%ld%s\n", job.display.c_str(), resolved,
                     directives - resolved, input_lines - output_lines, kept_part.c_str());
    }
    report.ok = ok && !output.write_failed;
    return report;
}
