// The tokens of a condition read from a directive's lines as they stand: splices and
// comments passed over as the collecting passes them, literals and names as the tokenizer
// reads them, each token remembering where its bytes are, so that the parts of the
// condition that stay can be copied byte for byte (`def\` newline `ined` is one token).
#include "directives/condition_parts.h"

#include <cstring>

#include "base/char_classes.h"
#include "lex/comments.h"
#include "lex/cp932.h"
#include "lex/literal_scan.h"
#include "lex/splices.h"
#include "base/byte_search.h"

/// The bytes of `text`'s physical lines without their splices, each line remembering where
/// it stood and whether it is read as CP932.
void DirectiveTokens::add_physical_lines(std::string_view text, Reading reading) {
    const char *base = text.data();
    const int n = static_cast<int>(text.size());
    for (int from = 0; from < n;) {
        const char *found = find_byte(base + from, base + n, '\n');
        const int lf = found ? static_cast<int>(found - base) : n;
        const int cp932 = line_reads_cp932(base + from, base + lf, reading);
        int take_to = lf < n ? lf + 1 : n;
        if (lf < n && line_ends_in_splice(base + lf, base + from, cp932))
            take_to = base[lf - 1] == '\r' ? lf - 2 : lf - 1;
        pieces_.push_back(LinePiece{static_cast<int>(logical_.size()), from, cp932});
        logical_.append(base + from, static_cast<size_t>(take_to - from));
        from = lf + 1;
    }
}

int DirectiveTokens::piece_of(int at) const {
    int low = 0;
    int high = static_cast<int>(pieces_.size()) - 1;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (pieces_[static_cast<size_t>(middle)].logical <= at) low = middle;
        else high = middle - 1;
    }
    return low;
}

int DirectiveTokens::raw_of(int at) const {
    const LinePiece &piece = pieces_[static_cast<size_t>(piece_of(at))];
    return piece.raw + (at - piece.logical);
}

/// Past the literal opened by the quote at `at`: after its closing quote, or at the line
/// end (or the end of the text) when it is not closed there.
int DirectiveTokens::literal_end(int at, int quote, int cp932) const {
    const char *p = logical_.c_str() + at + 1;
    for (;;) {
        const LiteralStep step = literal_step(p, literal_close(quote), literal_escapes(quote), cp932);
        if (step.event == LiteralEvent::END || step.event == LiteralEvent::LINE_END) break;
        p += step.length;
        if (step.event == LiteralEvent::CLOSE) break;
    }
    return static_cast<int>(p - logical_.c_str());
}

/// Past a preprocessing number: letters, digits, dots, and a sign right after an exponent
/// letter (`1.5e-3`, `0x1e+1`), as the tokenizer reads it.
int DirectiveTokens::number_end(int at) const {
    const char *p = logical_.c_str() + at;
    for (++p;; ++p) {
        const bool sign = (*p == '+' || *p == '-') && std::strchr("eEpP", p[-1]);
        if (!sign && !(char_class(*p) & (CHAR_LETTER | CHAR_DIGIT | CHAR_DOT))) break;
    }
    return static_cast<int>(p - logical_.c_str());
}

/// Past a name: letters, digits and universal character names (`\u00e9`).
int DirectiveTokens::name_end(int at) const {
    const char *p = logical_.c_str() + at;
    for (;;) {
        if (char_class(*p) & (CHAR_LETTER | CHAR_DIGIT)) {
            ++p;
        } else if (*p == '\\' && (p[1] == 'u' || p[1] == 'U')) {
            p += 2;
            while (*p && std::strchr("0123456789abcdefABCDEF", *p)) ++p;
        } else {
            break;
        }
    }
    return static_cast<int>(p - logical_.c_str());
}

/// The length of the punctuator at `at`, maximal munch for the ones that matter here:
/// `&&` is no `&` `&`, `!=` is no `!`.
int DirectiveTokens::punctuator(int at, TokenSort *sort) const {
    const char *p = logical_.c_str() + at;
    switch (*p) {
    case '&':
        if (p[1] == '&') return *sort = TokenSort::AND, 2;
        break;
    case '|':
        if (p[1] == '|') return *sort = TokenSort::OR, 2;
        break;
    case '!':
        if (p[1] == '=') return *sort = TokenSort::OTHER, 2;
        return *sort = TokenSort::NOT, 1;
    case '?': return *sort = TokenSort::QUESTION, 1;
    case ':': return *sort = TokenSort::COLON, 1;
    case '(': return *sort = TokenSort::OPEN, 1;
    case ')': return *sort = TokenSort::CLOSE, 1;
    case '/':
    case '%': return *sort = TokenSort::DIVIDE, 1;
    default: break;
    }
    *sort = TokenSort::OTHER;
    return 1;
}

void DirectiveTokens::read(std::string_view text, Reading reading, int line_comments) {
    raw_.assign(text.data(), text.size());
    logical_.clear();
    pieces_.clear();
    tokens_.clear();
    doubtful_ = false;
    add_physical_lines(raw_, reading);
    const char *l = logical_.c_str();
    const int n = static_cast<int>(logical_.size());
    size_t piece = 0;  // the physical line of l[i]
    for (int i = 0; i < n;) {
        while (piece + 1 < pieces_.size() && pieces_[piece + 1].logical <= i) ++piece;
        const int line_end = piece + 1 < pieces_.size() ? pieces_[piece + 1].logical : n;
        const int cp932 = pieces_[piece].cp932;
        const char c = l[i];
        if (c == '\n' || c == 0) break;  // the directive ends with its line
        if (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r') {
            ++i;
            continue;
        }
        if (comment_opens_at(l + i)) {
            const char *close = std::strstr(l + i + 2, "*/");
            i = close ? static_cast<int>(close - l) + 2 : n;
            continue;
        }
        if (line_comment_opens_at(l + i, line_comments)) {
            // It ends with its physical line; a splice there carries the directive on.
            while (i < line_end && l[i] != '\n') ++i;
            if (i < n && l[i] != '\n') doubtful_ = true;
            continue;
        }
        int end;
        TokenSort sort;
        if (cp932 && cp932_pair_at(l + i)) {
            end = i + 2;  // a double-byte character: its second byte is no letter
            sort = TokenSort::OTHER;
        } else if (c == 'L' && (l[i + 1] == '\'' || l[i + 1] == '"')) {
            end = literal_end(i + 1, l[i + 1], cp932);
            sort = l[i + 1] == '"' ? TokenSort::STRING : TokenSort::LITERAL;
        } else if ((char_class(c) & CHAR_LETTER) || (c == '\\' && (l[i + 1] == 'u' || l[i + 1] == 'U'))) {
            end = name_end(i);
            sort = TokenSort::NAME;
        } else if ((char_class(c) & CHAR_DIGIT) || (c == '.' && (char_class(l[i + 1]) & CHAR_DIGIT))) {
            end = number_end(i);
            sort = TokenSort::NUMBER;
        } else if (c == '\'' || c == '"') {
            end = literal_end(i, c, cp932);
            sort = c == '"' ? TokenSort::STRING : TokenSort::LITERAL;
        } else {
            end = i + punctuator(i, &sort);
        }
        tokens_.push_back(ConditionToken{i, end, sort});
        i = end;
    }
}

std::string_view DirectiveTokens::spelling(int token) const {
    const ConditionToken &t = tokens_[static_cast<size_t>(token)];
    return std::string_view(logical_).substr(static_cast<size_t>(t.start), static_cast<size_t>(t.end - t.start));
}

int DirectiveTokens::raw_start(int token) const { return raw_of(tokens_[static_cast<size_t>(token)].start); }

int DirectiveTokens::raw_end(int token) const { return raw_of(tokens_[static_cast<size_t>(token)].end - 1) + 1; }

void DirectiveTokens::collect(int first, int last, std::string &into) const {
    for (int k = first; k < last; ++k) {
        if (k > first && tokens_[static_cast<size_t>(k)].start > tokens_[static_cast<size_t>(k - 1)].end) into += ' ';
        into += spelling(k);
    }
}

