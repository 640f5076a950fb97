// vnsift, the command-line tool: the same filter as the plug-in, for one file or whole
// source trees. Filter options are the configuration file's options, read by the same
// scanner; the long options say which files to filter and where the results go.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/options.h"
#include "tools/vnsift/cli.h"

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
    "  -C                remove comments\n"
    "  -$                write revision-control keywords ($Id ...) with % instead of $\n"
    "  -I                recognize no directives and no comments\n"
    "  -E                report errors\n"
    "  -W WORD           report warnings: 'all' or 'comment'; any other word: none\n"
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
    "  --changed-status  exit with 1 when any output differs from its input\n"
    "  --help            this text\n"
    "\n"
    "Exit status: 0 all went well; 1 with --changed-status, some output differs;\n"
    "2 trouble (a file could not be read, written or filtered; bad usage). A file whose\n"
    "run ends in a fatal error is left as it was and named in a message.\n";

static int usage_error(const char *what, const char *arg) {
    std::fprintf(stderr, "vnsift: %s%s%s\nTry 'vnsift --help'.\n", what, arg ? " " : "", arg ? arg : "");
    return EXIT_TROUBLE;
}

/// True when the filter option `arg` ends in a letter whose argument is the next word,
/// as in "-D" followed by "NAME" (but not "-DNAME").
static bool takes_next_argument(const char *arg) {
    for (const char *p = arg + 1; *p; ++p) {
        const char *letter = std::strchr(OPTION_LETTERS, *p);
        if (!letter || *p == ':') return false;
        if (letter[1] == ':') return p[1] == 0;
    }
    return false;
}

static std::vector<std::string> split_list(const std::string &list) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string item = list.substr(start, comma - start);
        if (!item.empty() && item[0] == '.') item.erase(0, 1);
        if (!item.empty()) items.push_back(item);
        start = comma + 1;
    }
    return items;
}

int main(int argc, char **argv) {
    Invocation inv;
    inv.extensions = split_list("c,h,cc,cpp,cxx,c++,hh,hpp,hxx,h++,inl,ipp,tcc");
    bool only_operands = false;
    auto filter_args = [&inv]() -> std::vector<std::string> & {
        if (inv.config.empty() || inv.config.back().is_file) inv.config.push_back(ConfigPiece{false, "", {}});
        return inv.config.back().args;
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value_of = [&](const char *name) -> const char * {
            size_t n = std::strlen(name);
            if (arg.size() > n && arg.compare(0, n, name) == 0 && arg[n] == '=') return argv[i] + n + 1;
            if (arg == name && i + 1 < argc) return argv[++i];
            return nullptr;
        };
        if (only_operands || arg == "-" || arg.empty() || arg[0] != '-') {
            inv.operands.push_back(arg);
        } else if (arg == "--") {
            only_operands = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(HELP, stdout);
            return EXIT_ALL_WELL;
        } else if (arg.rfind("--config", 0) == 0) {
            const char *v = value_of("--config");
            if (!v) return usage_error("--config needs a file", nullptr);
            inv.config.push_back(ConfigPiece{true, v, {}});
        } else if (arg == "-o" || (arg.rfind("-o", 0) == 0 && arg.size() > 2 && arg[1] == 'o')) {
            const char *v = arg.size() > 2 ? argv[i] + 2 : (i + 1 < argc ? argv[++i] : nullptr);
            if (!v) return usage_error("-o needs a file", nullptr);
            inv.mode = OutputMode::FILE;
            inv.output_file = v;
        } else if (arg == "--in-place" || arg.rfind("--in-place=", 0) == 0) {
            inv.mode = OutputMode::IN_PLACE;
            if (arg.size() > 10) inv.backup_suffix = arg.substr(11);
        } else if (arg.rfind("--output-dir", 0) == 0) {
            const char *v = value_of("--output-dir");
            if (!v) return usage_error("--output-dir needs a directory", nullptr);
            inv.mode = OutputMode::OUTPUT_DIR;
            inv.output_dir = v;
        } else if (arg.rfind("--ext", 0) == 0) {
            const char *v = value_of("--ext");
            if (!v) return usage_error("--ext needs a list of suffixes", nullptr);
            inv.extensions = split_list(v);
        } else if (arg == "--recursive" || arg == "-r") {
            inv.recursive = true;
        } else if (arg == "--quiet" || arg == "-q") {
            inv.quiet = true;
        } else if (arg == "--changed-status") {
            inv.changed_status = true;
        } else if (arg.rfind("--", 0) == 0) {
            return usage_error("unknown option", arg.c_str());
        } else {
            std::vector<std::string> &args = filter_args();
            args.push_back(arg);
            if (takes_next_argument(argv[i]) && i + 1 < argc) args.push_back(argv[++i]);
        }
    }
    if (inv.operands.empty()) inv.operands.push_back("-");
    if (inv.mode == OutputMode::FILE && inv.operands.size() != 1)
        return usage_error("-o takes a single input", nullptr);
    if (inv.mode == OutputMode::IN_PLACE) {
        for (const std::string &op : inv.operands)
            if (op == "-") return usage_error("--in-place cannot rewrite standard input", nullptr);
    }
    std::vector<Job> jobs;
    bool trouble = false;
    if (!collect_jobs(inv, jobs, trouble) && jobs.empty()) return EXIT_TROUBLE;
    return run_jobs(inv, jobs, trouble);
}
