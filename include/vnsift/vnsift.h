// vnsift as a library: a Configuration made from the command-line tool's filter options,
// and filter(), which resolves the conditional directives those options decide in a text
// and copies everything else byte for byte, with the diagnostics and counts of the run.
// A Configuration is read-only once made: any number of threads may filter with it at once.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vnsift {

/// A bad filter option. what() is one line, such as "vnsift: unknown option -x".
class OptionError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

enum class Severity { warning, error, fatal };

struct Diagnostic {
    std::string file;  ///< the input's name, or the path of the load file being read
    long line = 0;     ///< the line of that file
    Severity severity = Severity::warning;
    std::string text;  ///< the message, as the plug-in's message box shows it
};

inline bool operator==(const Diagnostic &a, const Diagnostic &b) {
    return a.file == b.file && a.line == b.line && a.severity == b.severity && a.text == b.text;
}
inline bool operator!=(const Diagnostic &a, const Diagnostic &b) { return !(a == b); }

struct Result {
    std::string text;                      ///< the filtered bytes
    /// In the order they were raised: first those the load files gave while from_options
    /// read them (the same in every Result of a Configuration), then those of this run.
    std::vector<Diagnostic> diagnostics;
    long resolved = 0;       ///< directives the options resolved: dropped or rewritten, with their #else and #endif
    long kept = 0;           ///< the other directives, of any kind
    /// Input lines minus output lines (a last line without line end counts), and with -b
    /// the lines it left empty in place of removed text.
    long lines_removed = 0;
    /// Errors met, shown in `diagnostics` or not (only -E shows them): those of the load
    /// files while from_options read them, then those of this run. The tool's --strict
    /// fails a file that has any.
    long errors = 0;
    /// With -S or -W kept: the #if and #elif conditions kept although they name a
    /// configured name (with -W kept each is warned of with the names that keep it); 0
    /// without either.
    long kept_configured = 0;

    /// False when a fatal error ended the run (text then holds only what it had handed over,
    /// and the counts are partial) or abandoned a load file while from_options read it (the
    /// rest of that file is lost, for every call with that Configuration).
    bool ok() const noexcept {
        for (const Diagnostic &d : diagnostics)
            if (d.severity == Severity::fatal) return false;
        return true;
    }
};

class Configuration;

/// How the bytes of a line are read (-e): `automatic`, the default, reads a line as CP932
/// when it holds a byte from 0x80 up and is not UTF-8; `cp932` reads every line so (a
/// double-byte character is one character, its second byte never a backslash, a quote or
/// a letter); `bytes` reads every byte on its own.
enum class Reading { automatic, cp932, bytes };

/// Filters `input` as the command-line tool filters standard input with the same options;
/// `name` is the input's name in diagnostics. Errors are reported only with -E, warnings
/// only with -W. A text that starts with a byte-order mark of UTF-16 or UTF-32 comes back
/// unchanged; from a NUL byte on the input comes back as it is, after the text before it
/// filtered (each with an error naming the line). Each call is a run of its own over the Configuration, which it only reads:
/// calls from several threads, with one Configuration or several, run in parallel and
/// none sees another's state. May throw std::bad_alloc.
Result filter(const Configuration &config, std::string_view input, std::string_view name = "-");

/// The filter options with what the load files define and undefine, made once, never
/// changed afterwards; copies share them.
class Configuration {
public:
    /// No options: no name is configured, nothing is decided, the text comes back as it is.
    Configuration();

    /// Takes the filter options of the command-line tool, one word per element, as the
    /// shell would hand them over: -D NAME[=VALUE], -U NAME, -l FILE, -N, -S, -C, -b, -$, -I,
    /// -E, -W all|comment|kept, -e auto|cp932|bytes, -A 32|64 (and -Q, -f, which do nothing
    /// here, as in the tool). Letters may be
    /// grouped ("-NC"); the last letter that takes an argument takes the rest of its word
    /// or else the next word. Throws OptionError on an unknown option or a word that is no
    /// option, a missing argument, a -D or -U argument that is not a name (a -U with a
    /// value included), a -W word other than all, comment, comments or kept, a -e word
    /// other than auto, cp932 or bytes, a -A word other than 32 or 64, a -l file that
    /// cannot be read (a directory included), more than 100 -l.
    /// Load files are read once, here, in order, relative to the current directory; later
    /// changes to them (or their removal) change nothing. What a load file says (an error
    /// with -E, a warning with -W, a fatal error that abandons the rest of it) throws
    /// nothing: it is kept and leads the diagnostics of every Result, where ok() shows
    /// such a fatal error. May throw std::bad_alloc.
    static Configuration from_options(std::vector<std::string> options);

    /// The reading the options chose.
    Reading reading() const;
    /// The width in bits of the arithmetic conditions are computed in (-A): 32, the
    /// default, with C's rules for a 32-bit long; 64 in intmax_t and uintmax_t.
    int arithmetic_bits() const;

private:
    struct Settings;
    explicit Configuration(std::shared_ptr<const Settings> settings);
    std::shared_ptr<const Settings> settings_;
    friend Result filter(const Configuration &config, std::string_view input, std::string_view name);
};

}  // namespace vnsift
