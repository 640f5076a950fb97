// A Configuration: the options and the name tables after -D, -U and the load files, built
// once and shared, read-only, by every run that filters with it. The builder applies
// command-line style arguments and configuration files (VNSIFT.cfg) in order, running
// each load file with output off so that its #define and #undef lines count.
#pragma once

#include <memory>

#include "base/diagnostics.h"
#include "base/options.h"
#include "lex/input.h"
#include "macros/name_tables.h"

struct Configuration {
    Options options;
    NameTables names;
};

/// Opens the files a configuration names (-l): through the platform in the plug-in and the
/// tools, through the C library in the library.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    /// The file's bytes, or null when it cannot be opened.
    virtual std::unique_ptr<ByteSource> open(const char *path) = 0;
};

constexpr const char *OPTION_LETTERS = "D:EW:CNSQU:Il:f$e:";
constexpr int MAX_LOAD_FILES = 100;
/// Most bytes of configuration text applied; the file is read whole up to this size.
constexpr int CONFIG_TEXT_LIMIT = 4 * 1024 * 1024;
/// Bytes asked for by each read of the configuration file.
constexpr int CONFIG_READ_SIZE = 65536;

/// The option scanner over one argument list: options are letters after "-", grouped or
/// not; an option letter followed by ':' in the letters takes an argument, attached or the
/// next one. "--" ends the options.
struct OptionScanner {
    int index = 1;          ///< argument being scanned
    int char_pos = 1;       ///< next option letter within it
    char *arg = nullptr;    ///< argument of the option just returned

    /// The next option letter, '?' for an unknown one or one without its argument, -1 at
    /// the end of the options.
    int next(int argc, char **argv, const char *letters);
};

/// The reading -e `word` names (auto, cp932, bytes); false for any other word.
bool reading_of(const char *word, Reading *reading);

/// What the argument of an option letter is called in messages ("-D needs a name").
const char *option_argument_name(char letter);

/// 1 when `arg` starts with a name: a letter, then letters and digits up to its end or "=".
int is_macro_name_arg(const char *arg);

/// Entries of argv that cut_config_arguments may need for `text`: argv[0], one per
/// possible argument start (each "-" and the final NUL) and a closing null.
int config_argument_capacity(const char *text);
/// Cuts a NUL-terminated configuration text into arguments in place and cleans each;
/// argv[0] is null, argv[argc] is null; returns argc. Comment text is blanked out.
/// At most `capacity` - 2 arguments are recorded; the scan stops before one more.
int cut_config_arguments(char *text, char **argv, int capacity);
/// Removes runs of blanks and resolves quotes in one argument, in place.
void clean_config_argument(char *arg);

class Run;

class ConfigurationBuilder {
public:
    /// Messages of the load files go to `sink`; load files are opened through `files`.
    ConfigurationBuilder(DiagnosticSink &sink, FileOpener &files);
    ~ConfigurationBuilder();

    /// Applies one argument list as the option processor does (argv[0] is not looked at):
    /// -D and -U change the tables at once, every flag is set, then the translation limits
    /// get their values and the load files named run in order.
    void process_options(int argc, char **argv);
    /// Reads a whole configuration file (up to CONFIG_TEXT_LIMIT bytes) and applies it in
    /// one piece; an empty file runs the option processing once with no arguments. A
    /// fatal error on the way (memory exhausted) abandons the rest of it.
    void apply_config_file(ByteSource &file);

    /// The configuration as built so far (the tests look at it while it is built).
    Configuration &configuration() { return *config; }
    /// True once an option could not be applied (an unknown -e word): it was reported, and
    /// the configuration goes on without it.
    bool failed() const { return failed_; }
    /// The finished configuration; the builder is done with it.
    std::unique_ptr<Configuration> finish();

private:
    void define_option(char *arg);
    void undefine_option(const char *arg);
    void warning_option(const char *word);
    void reading_option(const char *word);
    void set_translation_limits();
    void run_load_file(ByteSource &file, const char *name);

    DiagnosticSink &sink;
    FileOpener &files;
    std::unique_ptr<Configuration> config;
    /// The run that reports what the options themselves meet (exhausted memory) and puts
    /// -D and -U into the tables.
    std::unique_ptr<Run> settings;
    bool failed_ = false;
};
