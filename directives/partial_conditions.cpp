// Conditions the configured names decide only in part. With -S the parts of an undecided
// #if or #elif are read one by one through the evaluator: `defined(A) && X` with A
// undefined is decided false, and with A defined it stays as `X`. A condition of the
// edited file that stays although it names a configured name is counted and, with -W
// kept, warned of with the names that keep it. And a #define or #undef of the edited file
// that changes a configured name, which the filter does not follow, is warned of here.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/char_classes.h"
#include "base/diagnostics.h"
#include "directives/directive_run.h"

static const char MSG_KEPT_DEPENDS[] = "Kept: depends on %s";
static const char MSG_KEPT_UNSETTLED[] = "Kept: not decided (an error, or constants without -N)";
static const char MSG_REDEFINED[] = "Configured name %s is redefined here; the configured meaning is used";
static const char MSG_UNDEFINED[] = "Configured name %s is undefined here; the configured meaning is used";

/// Replacement texts followed into the macros they name, at most this deep: a deeper
/// chain leaves the part it starts from unjudged.
constexpr int MAX_FOLLOWED_MACROS = 32;

namespace {

/// A name as the tables look it up: cut where the tokenizer cuts it.
std::string table_name(std::string_view name) {
    return std::string(name.substr(0, std::min<size_t>(name.size(), IDENTIFIER_BUFFER_SIZE)));
}

/// What the replacement texts a part reaches (through the macros it names, and the ones
/// theirs name) hold that matters for judging the part apart from its neighbours.
struct ReachedMacros {
    bool joins = false;          ///< a `&&`, `||`, `?`, `:`, an unbalanced parenthesis, `#` or `##`
    bool function_like = false;  ///< a macro with parameters, whose arguments come from the part
    bool divides = false;        ///< a `/` or `%`
    std::vector<std::string> open_names;  ///< names neither a macro nor known undefined
};

class MacroFollower {
public:
    MacroFollower(const DirectiveRun &r, ReachedMacros &into) : run(r), reached(into) {}

    void follow(const MacroDefinition *macro, int depth) {
        for (const MacroDefinition *seen_one : seen)
            if (seen_one == macro) return;
        if (depth >= MAX_FOLLOWED_MACROS) {
            reached.joins = true;
            return;
        }
        seen.push_back(macro);
        if (macro->nparams != OBJECT_LIKE) reached.function_like = true;
        read_replacement(macro->replacement, depth);
    }

    /// A name of a part or of a replacement text: followed when it is a macro.
    void name(std::string_view spelling, int depth) {
        const std::string name = table_name(spelling);
        if (const MacroDefinition *macro = run.find_macro(name.c_str())) {
            follow(macro, depth);
            return;
        }
        const int op = alternative_operator(name.c_str());
        if (op == OP_AND || op == OP_OR) reached.joins = true;
        if (op || name == "defined" || run.find_undefined(name.c_str())) return;
        add_open_name(name);
    }

    void add_open_name(const std::string &name) {
        for (const std::string &known : reached.open_names)
            if (known == name) return;
        reached.open_names.push_back(name);
    }

private:
    /// The encoded text of a definition: a parameter is its mark and its number, the
    /// macro's own name follows the no-expand mark and is not expanded again.
    void read_replacement(const char *p, int depth) {
        int open = 0;
        while (*p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == MARK_PARAM) {
                p += p[1] ? 2 : 1;
            } else if (c == MARK_STRINGIZE || c == MARK_PASTE) {
                reached.joins = true;
                ++p;
            } else if (c == MARK_NO_EXPAND) {
                ++p;
                while (char_class(*p) & (CHAR_LETTER | CHAR_DIGIT)) ++p;
            } else if (c == '"' || c == '\'') {
                for (++p; *p && *p != static_cast<char>(c); ++p)
                    if (*p == '\\' && p[1]) ++p;
                if (*p) ++p;
            } else if (char_class(c) & CHAR_LETTER) {
                const char *start = p;
                while (char_class(*p) & (CHAR_LETTER | CHAR_DIGIT)) ++p;
                name(std::string_view(start, static_cast<size_t>(p - start)), depth + 1);
            } else if (char_class(c) & CHAR_DIGIT) {
                while (char_class(*p) & (CHAR_LETTER | CHAR_DIGIT | CHAR_DOT)) ++p;
            } else {
                const bool logical = (c == '&' && p[1] == '&') || (c == '|' && p[1] == '|') || c == '?' || c == ':';
                if (logical) reached.joins = true;
                if (c == '/' || c == '%') reached.divides = true;
                if (c == '(') ++open;
                if (c == ')' && --open < 0) reached.joins = true;
                ++p;
            }
        }
        if (open != 0) reached.joins = true;
    }

    const DirectiveRun &run;
    ReachedMacros &reached;
    std::vector<const MacroDefinition *> seen;
};

/// 1 for the NAME token `k` that is the operand of `defined` (never expanded).
bool is_defined_operand(const DirectiveTokens &tokens, int first, int k) {
    if (k - 1 >= first && tokens.sort(k - 1) == TokenSort::NAME && tokens.spelling(k - 1) == "defined") return true;
    return k - 2 >= first && tokens.sort(k - 1) == TokenSort::OPEN && tokens.sort(k - 2) == TokenSort::NAME &&
           tokens.spelling(k - 2) == "defined";
}

/// What the part [first, last) reaches through the macros it names.
ReachedMacros reach_of(const DirectiveRun &run, const DirectiveTokens &tokens, int first, int last) {
    ReachedMacros reached;
    MacroFollower follower(run, reached);
    for (int k = first; k < last; ++k)
        if (tokens.sort(k) == TokenSort::NAME && !is_defined_operand(tokens, first, k))
            follower.name(tokens.spelling(k), 0);
    return reached;
}

class RunPartJudge final : public PartJudge {
public:
    RunPartJudge(DirectiveRun &r, const DirectiveTokens &t) : run(r), tokens(t) {}

    TokenSort spelled(int token) override {
        const std::string name = table_name(tokens.spelling(token));
        if (run.find_macro(name.c_str())) return TokenSort::NAME;
        switch (alternative_operator(name.c_str())) {
        case OP_AND: return TokenSort::AND;
        case OP_OR: return TokenSort::OR;
        case OP_NOT: return TokenSort::NOT;
        default: return TokenSort::NAME;
        }
    }

    // `X OR Y` with OR configured as `||` is no part of `defined(A) && X OR Y`, which the
    // compiler reads as (defined(A) && X) || Y. Nor is `F(X || Y)` where F has parameters:
    // with F(x) defined as x, `F(X || Y) && A` reads X || (Y && A).
    bool stands_alone(int first, int last) override {
        const ReachedMacros reached = reach_of(run, tokens, first, last);
        if (reached.joins) return false;
        if (!reached.function_like) return true;
        for (int k = first; k < last; ++k) {
            const TokenSort s = tokens.sort(k);
            if (s == TokenSort::AND || s == TokenSort::OR || s == TokenSort::QUESTION || s == TokenSort::COLON)
                return false;
            if (s == TokenSort::NAME && spelled(k) != TokenSort::NAME) return false;
        }
        return true;
    }

    PartJudgement judge(int first, int last) override {
        PartJudgement j = run.judge_part(first, last);
        if (j.truth == PartTruth::OPEN) {
            for (int k = first; k < last && !j.may_fail; ++k)
                if (tokens.sort(k) == TokenSort::DIVIDE) j.may_fail = true;
            if (!j.may_fail) j.may_fail = reach_of(run, tokens, first, last).divides;
        }
        return j;
    }

private:
    DirectiveRun &run;
    const DirectiveTokens &tokens;
};

/// Holds the run's messages back while a part is read again.
struct QuietReading {
    explicit QuietReading(DirectiveRun &r) : run(r) { ++run.diagnostics_muted; }
    ~QuietReading() { --run.diagnostics_muted; }
    QuietReading(const QuietReading &) = delete;
    QuietReading &operator=(const QuietReading &) = delete;
    DirectiveRun &run;
};

}  // namespace

bool DirectiveRun::directive_source_text(std::string &) { return false; }

PartJudgement DirectiveRun::judge_part(int first, int last) {
    part_text.clear();
    condition_tokens.collect(first, last, part_text);
    part_text += '\n';
    // What the reading of a condition where it stands may look at behind the line end.
    part_text.append(NAME_HEAD_BYTES, '\0');
    // Read through the directive's own file source, as the whole was: names there are
    // expanded (a pushed text's are not), and messages would name its line.
    InputSource *file = source_top;
    char *resume = file->read_pos;
    file->read_pos = part_text.data();
    EvalStatus status = EVAL_UNDECIDED;
    int32_t value = 0;
    {
        QuietReading quiet(*this);
        macro_call_line = 0;
        value = eval_expression(&status);
        discard_pending_sources();
        macro_call_line = 0;
    }
    file->read_pos = resume;
    const PartTruth truth = value != 0 ? PartTruth::TRUE_PART : PartTruth::FALSE_PART;
    if (status == EVAL_DECIDED) return PartJudgement{truth, true, false};
    if (status == EVAL_NO_NAMES) return PartJudgement{truth, false, false};
    return PartJudgement{PartTruth::OPEN, false, false};
}

bool DirectiveRun::open_conditions_settled() const {
    // Kept conditions are counted only where -S or -W kept asks about them: a run without
    // either does what it always did, and no more.
    return opt.settle_condition_parts || (output_on == 1 && warning_enabled(WARN_KEPT));
}

ConditionOutcome DirectiveRun::settle_open_condition(const char *collected) {
    if (!open_conditions_settled()) return COND_UNDECIDED;
    const bool edited = output_on == 1;
    const bool counted = edited && (opt.settle_condition_parts || warning_enabled(WARN_KEPT));
    DirectiveTokens &tokens = condition_tokens;
    int first = 0;
    bool read = false;
    // The '#', the directive's name, then the condition.
    if (opt.settle_condition_parts && source_top && directive_source_text(source_text)) {
        tokens.read(source_text, opt.reading, opt.line_comments);
        read = tokens.count() > 2 && tokens.spelling(0) == "#" && tokens.sort(1) == TokenSort::NAME;
        first = 2;
    }
    // A condition that names no configured name has no part its names settle; without
    // -N it is left as the evaluator left it.
    const bool names_configured = read && names_a_configured_name(first, tokens.count());
    if (read && (names_configured || opt.decide_constant_conditions)) {
        RunPartJudge judge(*this, tokens);
        settle_condition(tokens, first, tokens.count(), judge, opt.decide_constant_conditions != 0, settled_condition);
        if (settled_condition.truth == PartTruth::TRUE_PART) return COND_TRUE;
        if (settled_condition.truth == PartTruth::FALSE_PART) return COND_FALSE;
        if (settled_condition.rewritten && edited) {
            condition_rewrite.pending = true;
            condition_rewrite.start = tokens.raw_start(first);
            condition_rewrite.end = tokens.raw_end(tokens.count() - 1);
            condition_rewrite.text = settled_condition.text;
        }
    } else if (read) {
        settled_condition = SettledCondition{};
        settled_condition.kept.push_back({first, tokens.count()});
    } else {
        if (!counted) return COND_UNDECIDED;
        tokens.read(std::string_view(collected), opt.reading, opt.line_comments);
        first = 0;
        settled_condition = SettledCondition{};
        settled_condition.kept.push_back({0, tokens.count()});
    }
    if (counted && (read ? names_configured : names_a_configured_name(first, tokens.count())))
        note_kept_condition();
    return COND_UNDECIDED;
}

bool DirectiveRun::names_a_configured_name(int first, int last) {
    const DirectiveTokens &tokens = condition_tokens;
    char name[IDENTIFIER_BUFFER_SIZE + 1];
    for (int k = first; k < last; ++k) {
        if (tokens.sort(k) != TokenSort::NAME) continue;
        const std::string_view spelling = tokens.spelling(k);
        if (!may_be_configured(spelling.data(), spelling.size())) continue;
        const size_t length = std::min<size_t>(spelling.size(), IDENTIFIER_BUFFER_SIZE);
        std::memcpy(name, spelling.data(), length);
        name[length] = 0;
        if (find_macro(name) || find_undefined(name)) return true;
    }
    return false;
}

void DirectiveRun::note_kept_condition() {
    const DirectiveTokens &tokens = condition_tokens;
    ++kept_configured;
    if (!warning_enabled(WARN_KEPT)) return;

    // The names left open in the parts that stay, in the order they come, with those the
    // configured macros there lead to (`A` defined as `B + 1` depends on B).
    ReachedMacros reached;
    MacroFollower follower(*this, reached);
    for (const auto &[from, to] : settled_condition.kept) {
        for (int k = from; k < to; ++k) {
            if (tokens.sort(k) != TokenSort::NAME) continue;
            const std::string name = table_name(tokens.spelling(k));
            if (is_defined_operand(tokens, from, k)) {
                if (!find_macro(name.c_str()) && !find_undefined(name.c_str())) follower.add_open_name(name);
            } else if (is_feature_test(name.c_str()) && !find_macro(name.c_str())) {
                // Its argument (`<a.h>`) names nothing.
                follower.add_open_name(name);
                if (k + 1 < to && tokens.sort(k + 1) == TokenSort::OPEN) {
                    for (int depth = 0; ++k < to;) {
                        if (tokens.sort(k) == TokenSort::OPEN) ++depth;
                        if (tokens.sort(k) == TokenSort::CLOSE && --depth == 0) break;
                    }
                }
            } else {
                follower.name(tokens.spelling(k), 0);
            }
        }
    }
    if (reached.open_names.empty()) {
        diag_warning(MSG_KEPT_UNSETTLED, nullptr, 0, nullptr);
        return;
    }
    std::string list;
    for (const std::string &name : reached.open_names) {
        if (!list.empty()) list += ", ";
        list += name;
    }
    diag_warning(MSG_KEPT_DEPENDS, list.c_str(), 0, nullptr);
}

// ---- definitions of configured names in the edited file --------------------------------

bool DirectiveRun::may_be_configured(const char *name, size_t length) {
    if (length == 0) return false;
    length = std::min<size_t>(length, IDENTIFIER_BUFFER_SIZE);  // as the tables cut it
    // The tables find a name by its hash and length: a name nobody configured costs one
    // probe, whatever the number of names.
    return names.find_macro(name, length) || names.find_undefined(name, length);
}

/// The name at `p` (the bytes the tokenizer reads as one) into `name`, NUL-terminated and
/// cut where the tables cut it (IDENTIFIER_BUFFER_SIZE bytes); empty when none starts
/// there. Returns the byte after it. No allocation: it runs for every #define the direct
/// reading passes.
static const char *name_at(const char *p, char (&name)[IDENTIFIER_BUFFER_SIZE + 1]) {
    const char *start = p;
    if (char_class(*p) & CHAR_LETTER)
        while (char_class(*p) & (CHAR_LETTER | CHAR_DIGIT)) ++p;
    const size_t length = std::min<size_t>(static_cast<size_t>(p - start), IDENTIFIER_BUFFER_SIZE);
    std::memcpy(name, start, length);
    name[length] = 0;
    return p;
}

void DirectiveRun::note_configured_name_changed(bool undefining) {
    // Counted whether warned of or not: --strict fails a file that changes a configured
    // name, as it fails one with an error shown or not.
    const char *p = source_top ? source_top->read_pos : "";
    while (*p == ' ') ++p;
    char name[IDENTIFIER_BUFFER_SIZE + 1];
    const char *end = name_at(p, name);
    // A name that goes on with a universal character name is none the options can give.
    if (!name[0] || *end == '\\') return;
    const bool defined = find_macro(name) != nullptr;
    // `#undef A` where A is configured undefined changes nothing.
    if (!defined && !(find_undefined(name) && !undefining)) return;
    ++configured_redefinitions;
    if (warning_enabled(WARN_BASIC)) diag_warning(undefining ? MSG_UNDEFINED : MSG_REDEFINED, name, 0, nullptr);
}

int DirectiveRun::may_change_configured_name(const RecognizedDirective &d) {
    const char *p = d.rest;
    if (!p) {
        // A line continued by a splice: its name, when it is on this line, is read here.
        p = d.name + d.name_length;
        for (;;) {
            if (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f' || *p == '\r') {
                ++p;
            } else if (p[0] == '/' && p[1] == '*') {
                const char *close = std::strstr(p + 2, "*/");
                const char *lf = std::strchr(p + 2, '\n');
                if (!close || (lf && lf < close)) return 1;
                p = close + 2;
            } else {
                break;
            }
        }
    }
    if (!names.may_hold(p)) return 0;
    const char *end = p;
    while (char_class(*end) & (CHAR_LETTER | CHAR_DIGIT)) ++end;
    if (end == p) return *p == '\\';  // a splice, or a universal character name
    if (*end == '\\') return 1;
    if (!may_be_configured(p, static_cast<size_t>(end - p))) return 0;
    char name[IDENTIFIER_BUFFER_SIZE + 1];
    name_at(p, name);
    return find_macro(name) || find_undefined(name);
}
