// A Configuration: the options and the name tables after -D, -U and the load files, built
// once and shared, read-only, by every run that filters with it. The builder applies
// command-line style arguments and configuration files (VNSIFT.cfg) in order, running
// each load file with output off so that its #define and #undef lines count.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/options.h"
#include "lex/input.h"
#include "macros/name_tables.h"

struct Configuration {
    Options options;
    NameTables names;
    /// Errors the load files met while the configuration was built, shown or not.
    long load_errors = 0;
};

/// A word of the options that could not be applied as written.
struct OptionProblem {
    enum Kind {
        INPUT,    ///< not an option, a bad name, a missing argument, an unreadable file
        READING,  ///< an unknown -e or -A word: the module always shows it
        LIMIT,    ///< more load files, or a longer configuration, than the module takes
    };
    Kind kind;
    std::string file;  ///< the configuration file it stands in; "" on a command line
    long line;         ///< its line there; 0 on a command line
    std::string text;  ///< what is wrong, naming the word: "-D: not a name: 1X"
};

/// Opens the files a configuration names (-l): through the platform in the plug-in and the
/// tools, through the C library in the library.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    /// The file's bytes, or null when it cannot be opened.
    virtual std::unique_ptr<ByteSource> open(const char *path) = 0;
    /// Why the last open that gave null failed, in words ("No such file or directory").
    virtual std::string why_not() const { return "cannot be opened"; }
};

constexpr const char *OPTION_LETTERS = "D:EW:CbNSQU:Il:f$e:A:";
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
/// The width -A `word` names (32, 64) in bits; false for any other word.
bool arithmetic_of(const char *word, int *bits);

/// What the argument of an option letter is called in messages ("-D needs a name").
const char *option_argument_name(char letter);

/// 1 when `arg` starts with a name: a letter, then letters and digits up to its end or "=".
int is_macro_name_arg(const char *arg);

/// Entries of argv that cut_config_arguments may need for `text`: argv[0], one per
/// possible argument start (each "-" and the final NUL) and a closing null.
int config_argument_capacity(const char *text);
/// Cuts a NUL-terminated configuration text into arguments in place and cleans each;
/// argv[0] is null, argv[argc] is null; returns argc. Comment text is blanked out.
/// At most `capacity` - 2 arguments are recorded; the scan stops before one more. With
/// `lines` (room for `capacity` entries), lines[i] is the line argv[i] starts in.
int cut_config_arguments(char *text, char **argv, int capacity, long *lines = nullptr);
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
    /// get their values and the load files named run in order. What cannot be applied as
    /// written is passed over as the module passes over it, and noted in problems().
    void process_options(int argc, char **argv);
    /// Reads a whole configuration file (up to CONFIG_TEXT_LIMIT bytes) and applies it in
    /// one piece; an empty file runs the option processing once with no arguments. A
    /// fatal error on the way (memory exhausted) abandons the rest of it. Problems name
    /// the file as `name` and the line they stand in.
    void apply_config_file(ByteSource &file, const char *name = "VNSIFT.cfg");

    /// The messages the module gives itself while the options are read: the box of an
    /// unknown -e word, the standard-error lines of too many load files and of a
    /// configuration too long. The tool and the library report problems() their own way.
    bool module_messages = true;
    /// Every word that could not be applied as written, in the order met.
    const std::vector<OptionProblem> &problems() const { return problems_; }

    /// The configuration as built so far (the tests look at it while it is built).
    Configuration &configuration() { return *config; }
    /// True once an option could not be applied as written: it is in problems(), and the
    /// configuration goes on without it.
    bool failed() const { return !problems_.empty(); }
    /// The finished configuration; the builder is done with it.
    std::unique_ptr<Configuration> finish();

private:
    void define_option(char *arg);
    void undefine_option(const char *arg);
    void warning_option(const char *word);
    void reading_option(const char *word);
    void arithmetic_option(const char *word);
    void set_translation_limits();
    void run_load_file(ByteSource &file, const char *name);
    /// Notes a problem of argument `index` (`at` points into it, or is null); only the
    /// first of an argument is noted, the one that says what went wrong.
    void note_problem(OptionProblem::Kind kind, int index, const char *at, std::string text);
    /// The words of a configuration file that stand before its first option.
    void check_leading_text(const char *text);
    /// In a configuration file, a line end inside an option's value: the words after it
    /// are no option. Notes them and returns true.
    bool value_runs_on(int index, const char *value);
    /// What a letter the scanner could not take ('?') was: an unknown letter, a letter
    /// without its argument, or the line end before a word that is no option.
    void unknown_letter(char **argv, int index, int position);
    /// Where the scanner stopped before the last argument: at "-" or "--".
    void options_stopped(int argc, char **argv, int index);

    DiagnosticSink &sink;
    FileOpener &files;
    std::unique_ptr<Configuration> config;
    /// The run that reports what the options themselves meet (exhausted memory) and puts
    /// -D and -U into the tables.
    std::unique_ptr<Run> settings;
    std::vector<OptionProblem> problems_;
    /// While a configuration file is applied: its name, and the line each argument
    /// starts in (argv order); null for a command line.
    const char *config_name = nullptr;
    const long *config_lines = nullptr;
    char **config_argv = nullptr;
    const char *config_text = nullptr;  ///< the text, where the words before the first option stand
    int problem_index = -1;  ///< the argument of the last problem noted
    /// The line of `at` in argument `index` (0: the text before the first argument; below
    /// 0: none), 0 on a command line.
    long line_of(int index, const char *at) const;
    friend struct ConfigTextScope;
};
