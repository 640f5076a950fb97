// The names of a condition, read from the directive text the text pass collected: it
// has no comments and no line splices, single blanks, literals as written.
#include "tools/vnsift/symbols.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lex/cp932.h"
#include "lex/literal_scan.h"
#include "lex/quote_openings.h"
#include "macros/macro_definition.h"
#include "macros/name_tables.h"

static bool starts_name(unsigned char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
static bool continues_name(unsigned char c) { return starts_name(c) || (c >= '0' && c <= '9'); }
static bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

/// Past the literal whose opening quote is at p: after its closing quote, or at the end
/// of the line when it is not closed, read as the filter reads it.
static const char *skip_literal(const char *p, int cp932) {
    const int quote = static_cast<unsigned char>(*p++);
    for (;;) {
        const LiteralStep step = literal_step(p, literal_close(quote), literal_escapes(quote), cp932);
        if (step.event == LiteralEvent::END || step.event == LiteralEvent::LINE_END) return p;
        p += step.length;
        if (step.event == LiteralEvent::CLOSE) return p;
    }
}

/// Past the preprocessing number at p (a digit, or a dot before a digit): letters,
/// digits, dots, digit separators, and a sign right after e, E, p or P, as in 0x1e+1 or
/// 10UL.
static const char *skip_number(const char *p) {
    ++p;
    for (;;) {
        if (*p && std::strchr("eEpP", *p) && (p[1] == '+' || p[1] == '-')) p += 2;
        else if (continues_name(static_cast<unsigned char>(*p)) || *p == '.') ++p;
        else if (*p == '\'' && separated_byte(static_cast<unsigned char>(p[1]))) p += 2;  // 1'000'000
        else return p;
    }
}

static bool opens_wide_literal(const char *p) { return p[0] == 'L' && (p[1] == '\'' || p[1] == '"'); }

std::vector<std::string> condition_names(const char *text, Reading reading) {
    std::vector<std::string> names;
    const int cp932 = line_reads_cp932(text, text + std::strlen(text), reading);
    const char *p = text;
    while (continues_name(static_cast<unsigned char>(*p))) ++p;
    std::string directive(text, p);
    bool single = directive == "ifdef" || directive == "ifndef" || directive == "elifdef" || directive == "elifndef";
    if (!single && directive != "if" && directive != "elif") return names;
    // "defined" and the spellings of operators (`and`, `not_eq`, ...) are no names here.
    static const char *const NOT_NAMES[] = {"defined", "and", "or", "not", "bitand", "bitor", "xor", "compl", "not_eq"};
    auto add = [&names](const char *start, const char *end) {
        std::string name(start, end);
        for (const char *word : NOT_NAMES)
            if (name == word) return;
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    if (single) {
        while (*p == ' ') ++p;
        if (!starts_name(static_cast<unsigned char>(*p)) || opens_wide_literal(p)) return names;
        const char *start = p;
        while (continues_name(static_cast<unsigned char>(*p))) ++p;
        add(start, p);
        return names;
    }
    while (*p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (cp932 && cp932_pair_at(p)) {
            p += 2;  // a double-byte character: its second byte is no letter
        } else if (opens_wide_literal(p)) {
            p = skip_literal(p + 1, cp932);
        } else if (c == '"' || c == '\'') {
            p = skip_literal(p, cp932);
        } else if (starts_name(c)) {
            const char *start = p;
            while (continues_name(static_cast<unsigned char>(*p))) ++p;
            if (*p == '"' && raw_prefix_before(start, p) == p - start && raw_delimiter_length(p) >= 0) {
                // A raw string literal (`R"x(...)x"`): no names inside.
                const int length = raw_delimiter_length(p);
                const char *delimiter = p + 1;
                while (*p && !(*p == ')' && raw_string_closes_at(p, delimiter, length))) ++p;
                if (*p) p += length + 2;
                continue;
            }
            add(start, p);
        } else if (is_digit(c) || (c == '.' && is_digit(static_cast<unsigned char>(p[1])))) {
            p = skip_number(p);
        } else {
            ++p;
        }
    }
    return names;
}

/// Appends a byte of a value, control bytes as \xHH.
static void put_value_byte(std::string &out, unsigned char c) {
    if (c < 0x20 || c == 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
    } else {
        out += static_cast<char>(c);
    }
}

/// The name of the n-th parameter (1-based) in "a,b,..." ("__VA_ARGS__" for "...").
static std::string parameter_name(const char *params, int n) {
    const char *p = params;
    for (int i = 1; i < n && p; ++i) {
        p = std::strchr(p, ',');
        if (p) ++p;
    }
    if (!p) return "?";
    const char *end = std::strchr(p, ',');
    std::string name = end ? std::string(p, end) : std::string(p);
    return name == "..." ? "__VA_ARGS__" : name;
}

std::string name_state(const NameTables &names, const char *name) {
    if (const MacroDefinition *m = names.find_macro(name)) {
        bool function_like = m->nparams != OBJECT_LIKE;
        std::string state = "defined";
        if (function_like) {
            state.push_back('(');
            if (m->params) state.append(m->params);
            state.push_back(')');
        }
        state.push_back('=');
        // Undo the replacement-text encoding of definitions read from load files; a -D
        // value is stored as written.
        for (const unsigned char *r = reinterpret_cast<const unsigned char *>(m->replacement); r && *r; ++r) {
            if (*r == MARK_PARAM && function_like && r[1]) state += parameter_name(m->params, *++r);
            else if (*r == MARK_STRINGIZE && function_like) state += "#";
            else if (*r == MARK_PASTE) state += "##";
            else if (*r == MARK_NO_EXPAND) continue;
            else put_value_byte(state, *r);
        }
        return state;
    }
    return names.find_undefined(name) ? "undefined" : "unknown";
}
