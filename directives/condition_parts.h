// The parts of a condition and what is left of it once the configured names have settled
// some of them (-S). The condition is read from the directive's lines as they stand in the
// input: blanks, comments and line splices are passed over and each token keeps where its
// bytes are, so that the parts that stay are copied byte for byte. Only the logical levels
// are parsed (`?:`, `||`, `&&`, a parenthesized group that is a whole operand of them, and
// `!` of such a group); everything below them is one part, which the caller judges whole.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/options.h"

/// What a token of a condition is, as far as its logical structure goes.
enum class TokenSort : unsigned char {
    NAME,
    NUMBER,
    LITERAL,   ///< a character constant
    STRING,    ///< a string literal (never right in a condition)
    AND,       ///< `&&`
    OR,        ///< `||`
    NOT,       ///< `!` (not `!=`)
    QUESTION,
    COLON,
    OPEN,
    CLOSE,
    DIVIDE,    ///< `/` or `%`: the compiler fails on a division by zero
    OTHER,
};

struct ConditionToken {
    int start;  ///< its first byte in the text without splices
    int end;    ///< one past its last byte there
    TokenSort sort;
};

/// Nesting of parenthesized groups and `?:` below which a condition is left whole: deeper
/// ones are read by the evaluator alone (which takes up to 767 parentheses) and the
/// parser's recursion stays small on a worker thread's stack.
constexpr int MAX_PART_NESTING = 64;

/// A directive's text read into tokens: from its '#' as it stands in the input, or a
/// condition as the text pass collected it (the same rules read both).
class DirectiveTokens {
public:
    /// Reads `text` up to the end of the directive: each physical line is read as CP932 or
    /// as bytes under `reading`, and "//" starts a comment when `line_comments` is 1.
    void read(std::string_view text, Reading reading, int line_comments);

    const std::vector<ConditionToken> &tokens() const { return tokens_; }
    int count() const { return static_cast<int>(tokens_.size()); }
    TokenSort sort(int token) const { return tokens_[static_cast<size_t>(token)].sort; }
    /// The token's bytes with the splices inside it removed (`def\` newline `ined` is
    /// `defined`), as the dispatcher reads it.
    std::string_view spelling(int token) const;
    /// Where the token's bytes start and end in the text as read.
    int raw_start(int token) const;
    int raw_end(int token) const;
    /// The text as read, from `from` to `to`.
    std::string_view raw(int from, int to) const {
        return std::string_view(raw_).substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    }
    /// The bytes of tokens [first, last) as read, whatever stands between them.
    std::string_view raw_tokens(int first, int last) const { return raw(raw_start(first), raw_end(last - 1)); }
    /// Tokens [first, last) as the text pass collects a directive: a blank between two
    /// tokens wherever white space or a comment stood between them, nothing elsewhere.
    void collect(int first, int last, std::string &into) const;
    /// True when the text holds what the collecting reads otherwise than this reader: a
    /// "//" comment with a splice at its end, which the collecting ends without a blank,
    /// so that `A//x\` newline `B` is the one name AB there.
    bool doubtful() const { return doubtful_; }

private:
    void add_physical_lines(std::string_view text, Reading reading);
    int literal_end(int at, int quote, int cp932) const;
    int number_end(int at) const;
    int name_end(int at) const;
    int punctuator(int at, TokenSort *sort) const;

    /// The bytes of one physical line in logical_, from `logical` up to the next line's.
    struct LinePiece {
        int logical;  ///< where they start in logical_
        int raw;      ///< where they stand in raw_
        int cp932;    ///< 1 when the line is read as CP932
    };
    /// The line whose bytes hold logical_[at] (the last one starting at or before it).
    int piece_of(int at) const;
    int raw_of(int at) const;

    std::string raw_;                 ///< the text as read (a copy: the caller's may go)
    std::string logical_;             ///< the text without its splices
    std::vector<LinePiece> pieces_;   ///< its physical lines
    std::vector<ConditionToken> tokens_;
    bool doubtful_ = false;
};

enum class PartTruth : unsigned char { FALSE_PART, TRUE_PART, OPEN };

/// What one part comes to, read as a whole condition.
struct PartJudgement {
    PartTruth truth;  ///< settled by its names, or by its constants alone
    bool by_names;    ///< settled with a configured name taking part
    bool may_fail;  ///< open, and the compiler may fail on it for some value of the names
                    ///< it leaves open (a division)
};

/// The reader of the parts: the run's configuration and evaluator.
class PartJudge {
public:
    virtual ~PartJudge() = default;
    /// What a NAME token is where it stands: AND, OR or NOT for a spelling of an operator
    /// (`and`, `or`, `not`) that no macro takes, NAME otherwise.
    virtual TokenSort spelled(int token) = 0;
    /// False when part [first, last) cannot be judged apart from its neighbours: a macro it
    /// calls could join its tokens to theirs. One such part leaves the condition whole.
    virtual bool stands_alone(int first, int last) = 0;
    /// Part [first, last) read as a whole condition.
    virtual PartJudgement judge(int first, int last) = 0;
};

/// The outcome of settling a condition's parts.
struct SettledCondition {
    PartTruth truth = PartTruth::OPEN;
    bool rewritten = false;  ///< open, and the condition is to be written as `text`
    std::string text;        ///< the parts left open, joined as they were
    /// The token ranges [first, last) of the parts that stay in the condition; a condition
    /// that could not be split keeps one range, the whole.
    std::vector<std::pair<int, int>> kept;
};

/// Settles the condition of tokens [first, last): decided when the settled parts fix its
/// truth whatever the open ones are (`defined(A) && X` with A undefined), otherwise open
/// and, where a part was settled, rewritten without it (`defined(A) && X` with A defined is
/// `X`). Parts settled by constants alone count only with `constants_settle` (-N). A
/// condition whose logical levels do not parse, or one of whose parts does not stand
/// alone, stays open and whole.
void settle_condition(const DirectiveTokens &tokens, int first, int last, PartJudge &judge, bool constants_settle,
                      SettledCondition &out);
