// vnsift, the command-line tool: the same filter as the plug-in, for one file or whole
// source trees. Filter options are the configuration file's options, read by the same
// scanner; the long options say which files to filter and where the results go.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/configuration.h"
#include "platform/platform.h"
#include "tools/vnsift/cli.h"
#include "tools/vnsift/native.h"

#ifndef VNSIFT_VERSION
#define VNSIFT_VERSION "unknown"
#endif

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
    "  -C                remove comments\n"
    "  -$                write revision-control keywords ($Id ...) with % instead of $\n"
    "  -I                recognize no directives and no comments\n"
    "  -E                report errors\n"
    "  -W WORD           report warnings: 'all' or 'comment'; 'kept' (not part of all):\n"
    "                    what keeps each condition that names a configured name; a\n"
    "                    further -W all or comment leaves kept on; any other word: none\n"
    "  -e WORD           how lines are read: 'auto' (default: CP932 for a line with bytes\n"
    "                    from 0x80 up that is not UTF-8), 'cp932' or 'bytes'\n"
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
    "Exit status: 0 all went well; 1 with --changed-status, some output differs;\n"
    "2 trouble (a file could not be read, written or filtered; bad usage). A file whose\n"
    "run ends in a fatal error is left as it was and named in a message.\n"
    "The manual page vnsift(1) tells more.\n";

/// The number of -j, --jobs: a count from 1 up; 0 for anything else.
static int job_count(const char *text) {
    if (!text || !*text) return 0;
    long n = 0;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        n = n * 10 + (*p - '0');
        if (n > 1024) return 0;
    }
    return static_cast<int>(n);
}

/// Bad usage: one line on standard error, nothing else done.
static int usage_error(const std::string &what) {
    std::fprintf(stderr, "vnsift: %s (see vnsift --help)\n", what.c_str());
    return EXIT_TROUBLE;
}

static std::vector<std::string> split_list(const std::string &list) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string item = list.substr(start, comma - start);
        if (!item.empty() && item[0] == '.') item.erase(0, 1);
        // Suffixes are compared in lower case (see has_extension).
        for (char &c : item)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (!item.empty()) items.push_back(item);
        start = comma + 1;
    }
    return items;
}

int main(int argc, char **argv) {
    binary_standard_streams();
    // The filtered text reaches standard output in large pieces; through a stream buffer
    // each piece would become two writes and a copy of its tail.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Invocation inv;
    inv.extensions = split_list("c,h,cc,cpp,cxx,c++,hh,hpp,hxx,h++,inl,ipp,tcc");
    bool only_operands = false;
    auto filter_args = [&inv]() -> std::vector<std::string> & {
        if (inv.config.empty() || inv.config.back().is_file) inv.config.push_back(ConfigPiece{false, "", {}});
        return inv.config.back().args;
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (only_operands || arg == "-" || arg.empty() || arg[0] != '-') {
            inv.operands.push_back(arg);
        } else if (arg == "--") {
            only_operands = true;
        } else if (arg.rfind("--", 0) == 0) {
            // --NAME, --NAME=VALUE, and for options that need a value --NAME VALUE.
            size_t eq = arg.find('=');
            std::string name = arg.substr(0, eq);
            bool has_value = eq != std::string::npos;
            std::string value = has_value ? arg.substr(eq + 1) : "";
            auto take_value = [&]() {
                if (!has_value && i + 1 < argc) value = argv[++i];
                return !value.empty();
            };
            bool flag = !has_value;
            if (name == "--help" && flag) {
                std::fputs(HELP, stdout);
                return EXIT_ALL_WELL;
            } else if (name == "--version" && flag) {
                std::fputs("vnsift " VNSIFT_VERSION "\n", stdout);
                return EXIT_ALL_WELL;
            } else if (name == "--config") {
                if (!take_value()) return usage_error("--config needs a file");
                inv.config.push_back(ConfigPiece{true, value, {}});
            } else if (name == "--in-place") {
                inv.mode = OutputMode::IN_PLACE;
                inv.backup_suffix = value;
            } else if (name == "--output-dir") {
                if (!take_value()) return usage_error("--output-dir needs a directory");
                inv.mode = OutputMode::OUTPUT_DIR;
                inv.output_dir = value;
            } else if (name == "--ext") {
                if (!take_value()) return usage_error("--ext needs a list of suffixes");
                inv.extensions = split_list(value);
                if (inv.extensions.empty()) return usage_error("--ext needs a list of suffixes");
            } else if (name == "--jobs") {
                if (!take_value() || !(inv.jobs = job_count(value.c_str())))
                    return usage_error("--jobs needs a number of files from 1 to 1024");
            } else if (name == "--recursive" && flag) {
                inv.recursive = true;
            } else if (name == "--quiet" && flag) {
                inv.quiet = true;
            } else if (name == "--changed-status" && flag) {
                inv.changed_status = true;
            } else if (name == "--symbols" && flag) {
                inv.symbols = true;
            } else if (name == "--stats" && flag) {
                inv.stats = true;
            } else if (!flag && (name == "--help" || name == "--version" || name == "--recursive" || name == "--quiet" ||
                                 name == "--changed-status" || name == "--symbols" || name == "--stats")) {
                return usage_error(name + " takes no value");
            } else {
                return usage_error("unknown option " + name);
            }
        } else if (arg == "-h") {
            std::fputs(HELP, stdout);
            return EXIT_ALL_WELL;
        } else if (arg[1] == 'o') {
            const char *v = arg.size() > 2 ? argv[i] + 2 : (i + 1 < argc ? argv[++i] : nullptr);
            if (!v || !*v) return usage_error("-o needs a file");
            inv.mode = OutputMode::FILE;
            inv.output_file = v;
        } else if (arg[1] == 'j') {
            const char *v = arg.size() > 2 ? argv[i] + 2 : (i + 1 < argc ? argv[++i] : nullptr);
            if (!(inv.jobs = job_count(v))) return usage_error("-j needs a number of files from 1 to 1024");
        } else if (arg == "-r") {
            inv.recursive = true;
        } else if (arg == "-q") {
            inv.quiet = true;
        } else {
            // Filter options, checked here as the configuration scanner will read them:
            // letters of OPTION_LETTERS, the last may take the rest or the next word.
            std::vector<std::string> &args = filter_args();
            args.push_back(arg);
            for (const char *p = argv[i] + 1; *p; ++p) {
                const char *letter = *p == ':' ? nullptr : std::strchr(OPTION_LETTERS, *p);
                if (!letter) return usage_error(std::string("unknown option -") + *p);
                if (letter[1] != ':') continue;
                const char *value = p + 1;
                if (p[1] == 0) {
                    if (i + 1 >= argc) return usage_error(std::string("-") + *p + " needs " + option_argument_name(*p));
                    args.push_back(argv[++i]);
                    value = argv[i];
                }
                Reading reading;
                if (*p == 'e' && !reading_of(value, &reading))
                    return usage_error(std::string("-e: unknown reading ") + value + " (auto, cp932 or bytes)");
                break;
            }
        }
    }
    if (inv.operands.empty()) inv.operands.push_back("-");
    if (inv.symbols && (inv.mode == OutputMode::IN_PLACE || inv.mode == OutputMode::OUTPUT_DIR))
        return usage_error(std::string("--symbols writes a listing, not files: it goes with neither --in-place nor "
                                       "--output-dir"));
    if (inv.mode == OutputMode::FILE && !inv.symbols && inv.operands.size() != 1)
        return usage_error("-o takes a single input");
    if (inv.mode == OutputMode::IN_PLACE) {
        for (const std::string &op : inv.operands)
            if (op == "-") return usage_error("--in-place cannot rewrite standard input");
    }
    for (const ConfigPiece &piece : inv.config) {
        if (piece.is_file && !plat::file_exists(piece.path.c_str())) {
            std::fprintf(stderr, "vnsift: %s: no such configuration file\n", piece.path.c_str());
            return EXIT_TROUBLE;
        }
    }
    std::vector<Job> jobs;
    bool trouble = false;
    // An operand that does not exist, or a directory without --recursive, is bad usage:
    // nothing is filtered then.
    if (!collect_jobs(inv, jobs, trouble)) return EXIT_TROUBLE;
    return run_jobs(inv, jobs, trouble);
}
