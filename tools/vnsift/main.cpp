// vnsift, the command-line tool: the same filter as the plug-in, for one file or whole
// source trees. Filter options are the configuration file's options, read by the same
// scanner; the long options say which files to filter and where the results go.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "api/configuration.h"
#include "platform/platform.h"
#include "tools/vnsift/cli.h"
#include "tools/vnsift/job_list.h"
#include "tools/vnsift/messages.h"
#include "tools/vnsift/native.h"
#include "tools/vnsift/operands.h"

#ifndef VNSIFT_VERSION
// Stands in when the build defines no VNSIFT_VERSION. It has to be a string literal, since
// --version joins it at compile time with the literals on either side.
#define VNSIFT_VERSION "unknown"
#endif

// Printed with fputs, not as a printf format, so the lone % in the -$ entry needs no doubling. The
// suffix list under --ext and the job limit are spelled out again in run_tool() and job_count(); a
// change to one has to be made in the other.
static const char HELP[] =
    "Usage: vnsift [OPTION...] [FILE...]\n"
    "Resolves the conditional directives that the configured names decide and copies\n"
    "everything else byte for byte. With no FILE, or with -, reads standard input.\n"
    "\n"
    "Filter options (the same as in VNSIFT.cfg):\n"
    "  -D NAME[=VALUE]   NAME counts as defined (value 1, or VALUE)\n"
    "  -U NAME           NAME counts as undefined\n"
    "  -l FILE           read the #define and #undef lines of FILE first\n"
    "  -N                also decide conditions made of constants only (#if 0)\n"
    "  -S                settle the parts of a condition that the configured names fix:\n"
    "                    '#if defined(A) && X' is decided with -UA and becomes '#if X'\n"
    "                    with -DA (without -S a condition that names an unconfigured\n"
    "                    name stays whole)\n"
    "  -C                remove comments (one leaves a blank where its neighbours would\n"
    "                    otherwise join: int/**/x gives int x)\n"
    "  -b                leave every removed line as an empty line: the output's lines\n"
    "                    keep the input's line numbers\n"
    "  -$                write revision-control keywords ($Id ...) with % instead of $\n"
    "  -I                recognize no directives and no comments\n"
    "  -E                report errors\n"
    "  -W WORD           report warnings: 'all' or 'comment'; 'kept' (not part of all):\n"
    "                    what keeps each condition that names a configured name; a\n"
    "                    further -W all or comment leaves kept on; any other word: none\n"
    "  -e WORD           how lines are read: 'auto' (default: CP932 for a line with bytes\n"
    "                    from 0x80 up that is not UTF-8), 'cp932' or 'bytes'\n"
    "  -A WIDTH          the arithmetic of conditions: '32' (default: C with a 32-bit\n"
    "                    long) or '64' (intmax_t, as today's compilers; LL and i64\n"
    "                    constants); under -W all, -A 32 warns where 64 would decide\n"
    "                    otherwise\n"
    "  -Q, -f            accepted for VNSIFT.cfg compatibility; no effect here\n"
    "  --config FILE     read FILE exactly as the plug-in reads VNSIFT.cfg (repeatable;\n"
    "                    applied in order with the options around it)\n"
    "\n"
    "Where the results go:\n"
    "  -o FILE           write the result to FILE (one input only)\n"
    "  --in-place[=SUF]  rewrite each file (through a temporary file and a rename);\n"
    "                    with SUF keep the original as FILE plus SUF\n"
    "  --output-dir DIR  write each result under DIR, with the same relative path\n"
    "  -r, --recursive   filter the C and C++ sources under directories given as FILE\n"
    "  --ext LIST        the suffixes --recursive takes, comma separated\n"
    "                    (default: c,h,cc,cpp,cxx,c++,hh,hpp,hxx,h++,inl,ipp,tcc)\n"
    "  --quiet           no progress line\n"
    "  -j N, --jobs N    filter N files side by side (default: one per processor;\n"
    "                    -j 1 one after the other); the results are the same\n"
    "  --changed-status  exit with 1 when any output differs from its input\n"
    "  --strict          exit with 2 when any file has an error, shown (-E) or not\n"
    "\n"
    "Previews (nothing is written; exit with 1 when any file would change):\n"
    "  --diff            print a unified diff of each file the run would change,\n"
    "                    --- a/PATH +++ b/PATH, which patch -p1 applies\n"
    "  --list-changed    print the name of each file the run would change\n"
    "\n"
    "Reports:\n"
    "  --symbols         filter nothing; list the names the conditions of #if, #ifdef,\n"
    "                    #ifndef and #elif depend on, over all FILEs, one line each:\n"
    "                    NAME<TAB>DIRECTIVES<TAB>defined=VALUE|undefined|unknown\n"
    "                    (on standard output, or in the file -o names)\n"
    "  --stats           after each file, on standard error:\n"
    "                    vnsift: FILE: resolved=N kept=N lines-removed=N\n"
    "                    and with -S or -W kept ' kept-configured=N': the conditions\n"
    "                    kept although they name a configured name\n"
    "  --version         the version of vnsift\n"
    "  --help            this text\n"
    "\n"
    "Messages on standard error: vnsift: FILE: LINE: Error: TEXT (or Warning, Fatal error).\n"
    "Exit status: 0 all went well; 1 with --changed-status, --diff or --list-changed,\n"
    "some output differs; 2 trouble (a file could not be read, written or filtered; bad\n"
    "usage; an option that cannot be applied as written; with --strict, an error in a\n"
    "file). A file whose run ends in a fatal error is left as it was and named in a\n"
    "message. SIGINT, SIGTERM and SIGHUP stop a run cleanly (status 128 + the signal).\n"
    "The manual page vnsift(1) tells more.\n";

/// The number of -j, --jobs: a count from 1 up; 0 for anything else.
static int job_count(const char *text) {
    // Null arrives when -j is the last word of the command line. Zero can serve as the failure
    // value because no run may ask for zero jobs, so callers need only test for it.
    if (!text || !*text) return 0;
    long n = 0;
    for (const char *p = text; *p; ++p) {
        // Signs, blanks and trailing letters are refused along with the rest: "+4", " 4" and "4x"
        // all give 0, while "007" is 7.
        if (*p < '0' || *p > '9') return 0;
        n = n * 10 + (*p - '0');
        // Tested after each digit, so n is at most 1024 before the next multiplication and at most
        // 10249 after it: no row of digits, however long, can overflow. "1024" passes, "1025"
        // gives 0.
        if (n > 1024) return 0;
    }
    return static_cast<int>(n);
}

/// Bad usage: one line on standard error, nothing else done.
static int usage_error(const std::string &what) {
    // The fault lies in the command line, so neither a file name nor a line number goes with the
    // message.
    std::fputs(message_line("", 0, Severity::ERROR, what + " (see vnsift --help)").c_str(), stderr);
    // Handed back so that a caller can report and leave in one statement; the value travels
    // through run_tool() and main() to become the exit status.
    return EXIT_TROUBLE;
}

/// Where the results go, as the options say it; a second, different destination is bad
/// usage: `--in-place -o out.c` would leave it open which of the two is meant.
static const char *destination_name(OutputMode mode) {
    // No default label, so that a compiler can warn when a new OutputMode is not handled here.
    // STDOUT has no option of its own and gives the empty name; in_place_conflicts never asks for
    // it.
    switch (mode) {
    case OutputMode::FILE: return "-o";
    case OutputMode::IN_PLACE: return "--in-place";
    case OutputMode::OUTPUT_DIR: return "--output-dir";
    case OutputMode::STDOUT: break;
    }
    return "";
}

// Turns a comma-separated list into bare lower-case suffixes in the order given, repeats included:
// ".C,,Hpp" gives "c" and "hpp".
static std::vector<std::string> split_list(const std::string &list) {
    std::vector<std::string> items;
    size_t start = 0;
    // The last item ends at the end of the list, which sets start to size + 1 and stops the loop.
    // When start equals the size, after a trailing comma or for an empty list, one more pass sees
    // an empty item; substr allows that position.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string item = list.substr(start, comma - start);
        // One leading dot is dropped, so ".h" and "h" mean the same; a lone "." becomes empty and
        // falls away below.
        if (!item.empty() && item[0] == '.') item.erase(0, 1);
        // Suffixes are compared in lower case (see has_extension).
        for (char &c : item)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // A list such as "," therefore gives no items at all, which --ext refuses as bad usage.
        if (!item.empty()) items.push_back(item);
        start = comma + 1;
    }
    return items;
}

/// The tool's work; main() only adds what happens when memory runs out.
static int run_tool(int argc, char **argv) {
    give_back_large_blocks();
    binary_standard_streams();
    // The filtered text reaches standard output in large pieces; through a stream buffer
    // each piece would become two writes and a copy of its tail.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Collects what the whole command line says. Options may come in any order, so rules about
    // combinations wait until the loop has read every word, except the clash of destinations.
    Invocation inv;
    // Set before the options are read, so --ext replaces these suffixes and does not add to them.
    inv.extensions = split_list("c,h,cc,cpp,cxx,c++,hh,hpp,hxx,h++,inl,ipp,tcc");
    bool only_operands = false;
    // --in-place goes with neither -o nor --output-dir: where would the result go?
    std::string conflict;
    // Has to be called before inv.mode is overwritten, since it compares the destination so far
    // with the wanted one. STDOUT means that none was named yet, so the first never clashes, nor
    // does a repeated one: after -o a -o b, b holds.
    const auto in_place_conflicts = [&inv, &conflict](OutputMode wanted) {
        const bool clash = inv.mode != OutputMode::STDOUT && inv.mode != wanted &&
                           (wanted == OutputMode::IN_PLACE || inv.mode == OutputMode::IN_PLACE);
        if (clash)
            conflict = std::string(destination_name(inv.mode)) + " and " + destination_name(wanted) +
                       " name two places for the results";
        return clash;
    };
    // Gives the argument list that the next filter word joins. Neighbouring words share a piece
    // and a --config file ends it, so -DA --config F -UA becomes three pieces in that order, and
    // later ones can be applied after earlier ones. The reference points into inv.config and is
    // good only until another piece is added.
    auto filter_args = [&inv]() -> std::vector<std::string> & {
        if (inv.config.empty() || inv.config.back().is_file) inv.config.push_back(ConfigPiece{false, "", {}});
        return inv.config.back().args;
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" and an empty word are operands, and after "--" so is everything, which lets a
        // file named --diff be given.
        if (only_operands || arg == "-" || arg.empty() || arg[0] != '-') {
            inv.operands.push_back(arg);
        } else if (arg == "--") {
            only_operands = true;
        } else if (arg.rfind("--", 0) == 0) {
            // --NAME, --NAME=VALUE, and for options that need a value --NAME VALUE.
            size_t eq = arg.find('=');
            // Cut at the first '=', so a value may hold more of them. Without one, eq is npos and
            // substr yields the whole word.
            std::string name = arg.substr(0, eq);
            bool has_value = eq != std::string::npos;
            std::string value = has_value ? arg.substr(eq + 1) : "";
            // Takes the next word only when there was no '=', and moves i past it so that the loop
            // does not read it again. The word may begin with '-': --config --quiet names a file
            // "--quiet". An empty value fails, and --ext= does not reach for the next word.
            auto take_value = [&]() {
                if (!has_value && i + 1 < argc) value = argv[++i];
                return !value.empty();
            };
            // Options without a value ask for this, so --quiet=1 passes over its own branch and is
            // caught further down.
            bool flag = !has_value;
            if (name == "--help" && flag) {
                // Acts as soon as it is reached: a bad option before it is reported instead, and
                // words after it are not read.
                std::fputs(HELP, stdout);
                return EXIT_ALL_WELL;
            } else if (name == "--version" && flag) {
                std::fputs("vnsift " VNSIFT_VERSION "\n", stdout);
                return EXIT_ALL_WELL;
            } else if (name == "--config") {
                if (!take_value()) return usage_error("--config needs a file");
                inv.config.push_back(ConfigPiece{true, value, {}});
            } else if (name == "--in-place") {
                // The suffix comes only after '=', as the option is complete without one: in
                // --in-place .bak the second word is an operand.
                if (in_place_conflicts(OutputMode::IN_PLACE)) return usage_error(conflict);
                inv.mode = OutputMode::IN_PLACE;
                inv.backup_suffix = value;
            } else if (name == "--output-dir") {
                if (!take_value()) return usage_error("--output-dir needs a directory");
                if (in_place_conflicts(OutputMode::OUTPUT_DIR)) return usage_error(conflict);
                inv.mode = OutputMode::OUTPUT_DIR;
                inv.output_dir = value;
            } else if (name == "--ext") {
                if (!take_value()) return usage_error("--ext needs a list of suffixes");
                inv.extensions = split_list(value);
                // The value was not empty, but may have held only commas and dots.
                if (inv.extensions.empty()) return usage_error("--ext needs a list of suffixes");
            } else if (name == "--jobs") {
                // The assignment sits inside the test because 0 means refused; take_value() has to
                // run first, as it may fetch the value from the next word.
                if (!take_value() || !(inv.jobs = job_count(value.c_str())))
                    return usage_error("--jobs needs a number of files from 1 to 1024");
            } else if (name == "--recursive" && flag) {
                inv.recursive = true;
            } else if (name == "--quiet" && flag) {
                inv.quiet = true;
            } else if (name == "--changed-status" && flag) {
                inv.changed_status = true;
            } else if (name == "--strict" && flag) {
                inv.strict = true;
            } else if (name == "--symbols" && flag) {
                inv.symbols = true;
            } else if (name == "--stats" && flag) {
                inv.stats = true;
            } else if (name == "--diff" && flag) {
                inv.diff = true;
            } else if (name == "--list-changed" && flag) {
                inv.list_changed = true;
            } else if (!flag && (name == "--help" || name == "--version" || name == "--recursive" || name == "--quiet" ||
                                 name == "--changed-status" || name == "--strict" || name == "--symbols" ||
                                 name == "--stats" || name == "--diff" || name == "--list-changed")) {
                // Tells a known option given a value from an unknown one. A new option without a
                // value belongs in the list above as well, or NAME=VALUE would be called unknown.
                return usage_error(name + " takes no value");
            } else {
                return usage_error("unknown option " + name);
            }
        } else if (arg == "-h") {
            std::fputs(HELP, stdout);
            return EXIT_ALL_WELL;
        } else if (arg[1] == 'o') {
            // Both -oFILE and -o FILE are read. The pointer goes into argv, not into arg, and is
            // null when no word follows.
            const char *v = arg.size() > 2 ? argv[i] + 2 : (i + 1 < argc ? argv[++i] : nullptr);
            if (!v || !*v) return usage_error("-o needs a file");
            if (in_place_conflicts(OutputMode::FILE)) return usage_error(conflict);
            inv.mode = OutputMode::FILE;
            inv.output_file = v;
        } else if (arg[1] == 'j') {
            const char *v = arg.size() > 2 ? argv[i] + 2 : (i + 1 < argc ? argv[++i] : nullptr);
            // A missing word arrives as null, which job_count() turns into 0 like any other bad
            // number.
            if (!(inv.jobs = job_count(v))) return usage_error("-j needs a number of files from 1 to 1024");
        } else if (arg == "-r") {
            // Matched as a whole word: -rq is not -r with -q, but goes on to the filter letters
            // below.
            inv.recursive = true;
        } else if (arg == "-q") {
            inv.quiet = true;
        } else {
            // Filter options, read here as far as the configuration scanner will read them:
            // letters of OPTION_LETTERS, the last may take the rest or the next word. What
            // their arguments say is checked as the configuration is built.
            std::vector<std::string> &args = filter_args();
            // The word is kept exactly as written; the loop below only checks its letters and
            // finds out whether the next word belongs to it.
            args.push_back(arg);
            for (const char *p = argv[i] + 1; *p; ++p) {
                // In OPTION_LETTERS a ':' marks the letter before it as taking an argument. It is
                // no option itself, so "-:" has to be kept from matching it.
                const char *letter = *p == ':' ? nullptr : std::strchr(OPTION_LETTERS, *p);
                if (!letter) return usage_error(std::string("unknown option -") + *p);
                if (letter[1] != ':') continue;
                // With -NSD A, N and S take nothing and D ends the word, so A is fetched as its
                // argument. With -NSDA the rest of the word is the argument and no word is
                // fetched.
                if (p[1] == 0) {
                    if (i + 1 >= argc) return usage_error(std::string("-") + *p + " needs " + option_argument_name(*p));
                    args.push_back(argv[++i]);
                }
                // What follows in this word is argument text, not option letters, and must not be
                // checked as such.
                break;
            }
        }
    }
    // Comes before the checks below, which rely on it: a bare --in-place, with no file, is refused
    // there because of the "-" added here.
    if (inv.operands.empty()) inv.operands.push_back("-");
    if (inv.symbols && (inv.mode == OutputMode::IN_PLACE || inv.mode == OutputMode::OUTPUT_DIR))
        return usage_error(std::string("--symbols writes a listing, not files: it goes with neither --in-place nor "
                                       "--output-dir"));
    if (inv.symbols && (inv.diff || inv.list_changed))
        return usage_error("--symbols lists names: it goes with neither --diff nor --list-changed");
    if (inv.diff && inv.list_changed) return usage_error("--diff and --list-changed: one of them at a time");
    // --symbols is exempt, since it writes a single listing however many inputs it reads.
    if (inv.mode == OutputMode::FILE && !inv.symbols && inv.operands.size() != 1)
        return usage_error("-o takes a single input");
    if (inv.mode == OutputMode::IN_PLACE) {
        for (const std::string &op : inv.operands)
            if (op == "-") return usage_error("--in-place cannot rewrite standard input");
    }
    // A configuration file that cannot be read (a directory, one that does not exist) is
    // bad usage, said before anything is read.
    for (const ConfigPiece &piece : inv.config) {
        // A piece made of command-line words has no path to try.
        if (!piece.is_file) continue;
        // Opened only to learn whether it can be, and closed again at once. The first file that
        // fails ends the run, and the message names it, which usage_error() could not do.
        plat::File file = plat::open_for_reading(piece.path.c_str());
        if (!file) {
            std::fputs(message_line(piece.path, 0, Severity::ERROR,
                                    "cannot read the configuration file: " + unreadable_reason(piece.path.c_str()))
                           .c_str(),
                       stderr);
            return EXIT_TROUBLE;
        }
        plat::close_file(file);
    }
    // Built only now, when the options have passed their checks and inv no longer changes.
    OperandFiles files(inv);
    JobList jobs;
    bool trouble = false;
    // An operand that does not exist, or a directory without --recursive, is bad usage:
    // nothing is filtered then; so are results --output-dir cannot place.
    if (!files.check(trouble) || !files.next(jobs, trouble)) return EXIT_TROUBLE;
    // Its result is the exit status of the whole run.
    return run_jobs(inv, files, jobs, trouble);
}

// The try block encloses all of run_tool(), so its objects are destroyed, and their memory
// released, before the handler runs. Only std::bad_alloc is caught here.
int main(int argc, char **argv) {
    // A file whose work runs out of memory fails on its own (run_jobs); what is left here
    // is running out of it before or between the files: said, not an abort.
    try {
        return run_tool(argc, argv);
    } catch (const std::bad_alloc &) {
        // A fixed text, not one from message_line(), whose string might itself need memory that is
        // not there.
        std::fputs("vnsift: Error: out of memory\n", stderr);
        return EXIT_TROUBLE;
    }
}
