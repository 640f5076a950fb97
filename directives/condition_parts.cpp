// The parts of a condition, read from the directive's lines as they stand, and what is left
// of the condition once the parts the configured names fix are taken out. Only the truth of
// a part matters here: every operand the logical levels join is tested for its truth alone
// (by `&&`, `||`, `!`, the condition of `?:`, or the directive itself), and so is a branch
// of `?:`, whose value is the value tested. So `A && X` with A true may become `X`: X is
// true exactly where the whole was, whatever value it has.
#include "directives/condition_parts.h"

#include <string>
#include <utility>
#include <vector>

namespace {

enum class PartKind : unsigned char { LEAF, PAREN, NOT, AND, OR, COND };

struct PartNode {
    PartKind kind;
    int first;               ///< its tokens [first, last)
    int last;
    std::vector<int> parts;  ///< PAREN and NOT: one; AND and OR: two or more; COND: three
    std::vector<int> ops;    ///< AND and OR: the operator token in front of parts[i], i >= 1
};

/// condition := or-part [ `?` condition `:` condition ]
/// or-part   := and-part { `||` and-part }
/// and-part  := term { `&&` term }
/// term      := the tokens up to the next `&&`, `||`, `?` or `:` outside parentheses, or up
///              to a `)` that closes an outer group: a parenthesized group when they are
///              one, `!` of such a group, or else one part read whole (`(A) + 1`, `!B`).
/// The grouping is the evaluator's, which is C's: a ? b : c ? d : e is a ? b : (c ? d : e).
class PartParser {
public:
    PartParser(const std::vector<TokenSort> &sorts, int first) : pos(first), sort(sorts) { match_parentheses(); }

    std::vector<PartNode> nodes;
    int pos;

    /// The condition up to `limit`, or -1.
    int condition(int limit) {
        if (++nesting > MAX_PART_NESTING) return -1;
        const int start = pos;
        int c = or_part(limit);
        if (c >= 0 && pos < limit && sort[pos] == TokenSort::QUESTION) {
            ++pos;
            const int t = condition(limit);
            if (t < 0 || pos >= limit || sort[pos] != TokenSort::COLON) return -1;
            ++pos;
            const int e = condition(limit);
            if (e < 0) return -1;
            c = add(PartKind::COND, start, pos, {c, t, e}, {});
        }
        --nesting;
        return c;
    }

private:
    int add(PartKind kind, int first, int last, std::vector<int> parts, std::vector<int> ops) {
        nodes.push_back(PartNode{kind, first, last, std::move(parts), std::move(ops)});
        return static_cast<int>(nodes.size()) - 1;
    }

    void match_parentheses() {
        closing.assign(sort.size(), -1);
        std::vector<int> open;
        for (int k = 0; k < static_cast<int>(sort.size()); ++k) {
            if (sort[k] == TokenSort::OPEN) {
                open.push_back(k);
            } else if (sort[k] == TokenSort::CLOSE && !open.empty()) {
                closing[static_cast<size_t>(open.back())] = k;
                open.pop_back();
            }
        }
    }

    int chain(PartKind kind, TokenSort op, int limit) {
        const int start = pos;
        const bool is_or = kind == PartKind::OR;
        int first = is_or ? chain(PartKind::AND, TokenSort::AND, limit) : term(limit);
        if (first < 0) return -1;
        std::vector<int> parts{first}, ops;
        while (pos < limit && sort[pos] == op) {
            ops.push_back(pos++);
            const int next = is_or ? chain(PartKind::AND, TokenSort::AND, limit) : term(limit);
            if (next < 0) return -1;
            parts.push_back(next);
        }
        if (parts.size() == 1) return first;
        return add(kind, start, pos, std::move(parts), std::move(ops));
    }

    int or_part(int limit) { return chain(PartKind::OR, TokenSort::OR, limit); }

    int term(int limit) {
        const int start = pos;
        int depth = 0;
        int k = pos;
        for (; k < limit; ++k) {
            const TokenSort s = sort[k];
            if (s == TokenSort::OPEN) {
                ++depth;
            } else if (s == TokenSort::CLOSE) {
                if (depth == 0) break;
                --depth;
            } else if (depth == 0 && (s == TokenSort::AND || s == TokenSort::OR || s == TokenSort::QUESTION ||
                                      s == TokenSort::COLON)) {
                break;
            }
        }
        if (depth != 0 || k == start) return -1;
        pos = k;
        // `!` in front of a parenthesized group that is the whole term: each `!` a part.
        int group = start;
        while (group < k && sort[group] == TokenSort::NOT) ++group;
        if (group < k && sort[group] == TokenSort::OPEN && closing[static_cast<size_t>(group)] == k - 1) {
            if (group + 1 == k - 1) return -1;  // `()`
            const int resume = pos;
            pos = group + 1;
            const int inner = condition(k - 1);
            if (inner < 0 || pos != k - 1) return -1;
            pos = resume;
            int node = add(PartKind::PAREN, group, k, {inner}, {});
            for (int n = group - 1; n >= start; --n) node = add(PartKind::NOT, n, k, {node}, {});
            return node;
        }
        return add(PartKind::LEAF, start, k, {}, {});
    }

    const std::vector<TokenSort> &sort;
    std::vector<int> closing;  ///< the `)` of each `(`, or -1
    int nesting = 0;
};

/// How a text that stands for a part reads as an operand: what may surround it unparenthesized.
enum class Form : unsigned char {
    PRIMARY,  ///< a name, a number, `defined X`, a parenthesized group, `!` of one: anywhere
    LEAF,     ///< any other part: an operand of `&&`, `||` and `?:`, not of `!`
    AND,
    OR,
    COND,
};

struct Settled {
    PartTruth truth = PartTruth::OPEN;
    bool by_names = false;  ///< settled, with a configured name taking part
    bool may_fail = false;  ///< open, and the compiler may fail on it
    bool changed = false;   ///< open, and `text` is not the part as written
    std::string text;       ///< open: what stands for the part
    Form form = Form::PRIMARY;
    std::vector<std::pair<int, int>> kept;  ///< open: the token ranges that stay
};

// Constants settle a part only with -N, as they decide a whole condition only then: `0 &&
// X` stays, `X && 1` keeps its `1`. A value that a configured name takes part in fixing is
// settled all the same, constants and all: `A ? X : (1)` with A false is true. So a part
// settled by constants stays settled through parentheses and `!`, and is taken for open
// only where it would settle or drop out of a chain, or choose a branch.
class Settler {
public:
    Settler(const DirectiveTokens &t, const std::vector<PartNode> &n, PartJudge &j, bool constants)
        : tokens(t), nodes(n), judge(j), constants_settle(constants) {}

    /// False when some part does not stand alone.
    bool every_part_stands_alone() {
        for (const PartNode &node : nodes)
            if (node.kind == PartKind::LEAF && !judge.stands_alone(node.first, node.last)) return false;
        return true;
    }

    /// Settled, by a configured name or, with -N, by constants.
    bool usable(const Settled &s) const { return s.truth != PartTruth::OPEN && (s.by_names || constants_settle); }

    Settled settle(int index) {
        const PartNode &node = nodes[static_cast<size_t>(index)];
        switch (node.kind) {
        case PartKind::LEAF: return leaf(node);
        case PartKind::PAREN: return paren(node);
        case PartKind::NOT: return negation(node);
        case PartKind::AND:
        case PartKind::OR: return chain(node);
        case PartKind::COND: return conditional(node);
        }
        return as_written(node, Form::LEAF);
    }

    /// The part as written, open.
    Settled as_written(const PartNode &node, Form form, bool may_fail = false) const {
        Settled s;
        s.may_fail = may_fail;
        s.text = std::string(tokens.raw_tokens(node.first, node.last));
        s.form = form;
        s.kept.push_back({node.first, node.last});
        return s;
    }

private:
    const PartNode &node_at(int index) const { return nodes[static_cast<size_t>(index)]; }

    static Settled settled(PartTruth truth, bool by_names) {
        Settled s;
        s.truth = truth;
        s.by_names = by_names;
        return s;
    }

    /// How the part reads as an operand where it is written as it stands.
    Form form_of(const PartNode &node) const {
        switch (node.kind) {
        case PartKind::LEAF: return primary(node.first, node.last) ? Form::PRIMARY : Form::LEAF;
        case PartKind::PAREN:
        case PartKind::NOT: return Form::PRIMARY;
        case PartKind::AND: return Form::AND;
        case PartKind::OR: return Form::OR;
        case PartKind::COND: break;
        }
        return Form::COND;
    }

    /// A part settled by constants alone without -N stays as written.
    Settled open_unless_usable(Settled s, const PartNode &node) const {
        if (s.truth == PartTruth::OPEN || usable(s)) return s;
        return as_written(node, form_of(node));
    }

    /// A name, a number, a character constant, or `defined NAME` / `defined ( NAME )`.
    bool primary(int first, int last) const {
        const int n = last - first;
        const TokenSort s = tokens.sort(first);
        if (n == 1) return s == TokenSort::NAME || s == TokenSort::NUMBER || s == TokenSort::LITERAL;
        if (s != TokenSort::NAME || tokens.spelling(first) != "defined") return false;
        if (n == 2) return tokens.sort(first + 1) == TokenSort::NAME;
        return n == 4 && tokens.sort(first + 1) == TokenSort::OPEN && tokens.sort(first + 2) == TokenSort::NAME &&
               tokens.sort(first + 3) == TokenSort::CLOSE;
    }

    Settled leaf(const PartNode &node) {
        const PartJudgement j = judge.judge(node.first, node.last);
        if (j.truth != PartTruth::OPEN) return settled(j.truth, j.by_names);
        return as_written(node, form_of(node), j.may_fail);
    }

    static std::string parenthesized(const Settled &s) { return "(" + s.text + ")"; }

    /// A group whose inside lost a part: the parentheses go where what is left is one
    /// operand anywhere it may stand (`(A && B) || C` with A true is `B || C`).
    Settled paren(const PartNode &node) {
        Settled inner = settle(node.parts[0]);
        if (inner.truth != PartTruth::OPEN) return inner;
        if (!inner.changed) return as_written(node, Form::PRIMARY, inner.may_fail);
        if (inner.form == Form::PRIMARY || inner.form == Form::LEAF) return inner;
        inner.text = parenthesized(inner);
        inner.form = Form::PRIMARY;
        return inner;
    }

    Settled negation(const PartNode &node) {
        Settled operand = settle(node.parts[0]);
        if (operand.truth == PartTruth::TRUE_PART) return settled(PartTruth::FALSE_PART, operand.by_names);
        if (operand.truth == PartTruth::FALSE_PART) return settled(PartTruth::TRUE_PART, operand.by_names);
        if (!operand.changed) return as_written(node, Form::PRIMARY, operand.may_fail);
        // `not` is followed by a blank, or it would run into what follows: `not(B)` reads
        // well, `notB` is a name.
        const std::string_view op = tokens.spelling(node.first);
        std::string text(op);
        if (op != "!") text += ' ';
        text += operand.form == Form::PRIMARY ? operand.text : parenthesized(operand);
        operand.text = std::move(text);
        operand.form = Form::PRIMARY;
        return operand;
    }

    /// `&&` and `||`: a part that settles the chain does so only when nothing before it may
    /// make the compiler fail first (`1/X && A` with A false is no `0`: X may be 0); the
    /// parts after it are not evaluated. Parts that settle nothing (true ones of `&&`,
    /// false ones of `||`) drop out.
    Settled chain(const PartNode &node) {
        const bool is_and = node.kind == PartKind::AND;
        const PartTruth settles = is_and ? PartTruth::FALSE_PART : PartTruth::TRUE_PART;
        std::vector<Settled> parts;
        bool may_fail_before = false;
        bool by_names = false;
        for (int part : node.parts) {
            Settled s = open_unless_usable(settle(part), node_at(part));
            if (s.truth == settles) {
                if (may_fail_before) return as_written(node, form_of(node), true);
                return settled(settles, s.by_names);
            }
            by_names = by_names || s.by_names;
            may_fail_before = may_fail_before || s.may_fail;
            parts.push_back(std::move(s));
        }
        Settled result;
        int open = 0;
        bool changed = false;
        for (const Settled &s : parts) {
            if (s.truth != PartTruth::OPEN) {
                changed = true;
                continue;
            }
            ++open;
            changed = changed || s.changed;
        }
        if (open == 0) return settled(is_and ? PartTruth::TRUE_PART : PartTruth::FALSE_PART, by_names);
        if (!changed) return as_written(node, form_of(node), may_fail_before);
        int previous = -1;
        for (int i = 0; i < static_cast<int>(parts.size()); ++i) {
            Settled &s = parts[static_cast<size_t>(i)];
            if (s.truth != PartTruth::OPEN) continue;
            if (previous >= 0) {
                const PartNode &left = node_at(node.parts[static_cast<size_t>(previous)]);
                const PartNode &right = node_at(node.parts[static_cast<size_t>(i)]);
                const std::string_view between =
                    tokens.raw(tokens.raw_end(left.last - 1), tokens.raw_start(right.first));
                if (i == previous + 1 && between.find('\n') == std::string_view::npos) {
                    // Neighbours on one line: what stood between them stays.
                    result.text += between;
                } else {
                    result.text += ' ';
                    result.text += tokens.spelling(node.ops[static_cast<size_t>(i - 1)]);
                    result.text += ' ';
                }
            }
            result.text += operand(s, !is_and);
            result.kept.insert(result.kept.end(), s.kept.begin(), s.kept.end());
            result.may_fail = result.may_fail || s.may_fail;
            previous = i;
        }
        result.changed = true;
        if (open == 1) {
            for (const Settled &s : parts)
                if (s.truth == PartTruth::OPEN) result.form = s.form;
        } else {
            result.form = is_and ? Form::AND : Form::OR;
        }
        return result;
    }

    /// `s` as an operand of `||` (`of_or`) or of `&&`.
    static std::string operand(const Settled &s, bool of_or) {
        const bool wrap = s.form == Form::COND || (!of_or && s.form == Form::OR);
        return wrap ? parenthesized(s) : s.text;
    }

    /// An open condition with a settled branch reads as `&&` or `||`, which evaluate the
    /// condition first and the other branch only where `?:` would: c ? 1 : 0 is c,
    /// c ? 0 : 1 is !c, c ? 1 : e is c || e, c ? 0 : e is !c && e, c ? t : 1 is !c || t,
    /// c ? t : 0 is c && t. The branches given are open or usable; both settled alike
    /// stays a conditional (the compiler may fail on c).
    static bool join_branches(const Settled &c, const Settled &t, const Settled &e, Settled *out) {
        const bool t_settled = t.truth != PartTruth::OPEN;
        const bool e_settled = e.truth != PartTruth::OPEN;
        if (t_settled && e_settled && t.truth == e.truth) return false;
        Settled r;
        r.changed = true;
        r.may_fail = c.may_fail || t.may_fail || e.may_fail;
        r.kept = c.kept;
        const std::string negated = "!" + (c.form == Form::PRIMARY ? c.text : parenthesized(c));
        if (t_settled && e_settled) {
            const bool as_is = t.truth == PartTruth::TRUE_PART;
            r.text = as_is ? c.text : negated;
            r.form = as_is ? c.form : Form::PRIMARY;
        } else if (t_settled) {
            const bool as_or = t.truth == PartTruth::TRUE_PART;
            r.text = as_or ? operand(c, true) + " || " + operand(e, true) : negated + " && " + operand(e, false);
            r.form = as_or ? Form::OR : Form::AND;
            r.kept.insert(r.kept.end(), e.kept.begin(), e.kept.end());
        } else {
            const bool as_or = e.truth == PartTruth::TRUE_PART;
            r.text = as_or ? negated + " || " + operand(t, true) : operand(c, false) + " && " + operand(t, false);
            r.form = as_or ? Form::OR : Form::AND;
            r.kept.insert(r.kept.end(), t.kept.begin(), t.kept.end());
        }
        *out = std::move(r);
        return true;
    }

    /// `?:`: a settled condition leaves the branch it takes, the other one is not evaluated;
    /// an open one with branches of the same settled truth is that truth, unless the
    /// compiler may fail on the condition; one settled branch joins the other to the
    /// condition.
    Settled conditional(const PartNode &node) {
        Settled c = settle(node.parts[0]);
        if (c.truth != PartTruth::OPEN) {
            if (!usable(c)) return as_written(node, Form::COND);
            Settled taken = settle(node.parts[c.truth == PartTruth::TRUE_PART ? 1 : 2]);
            taken.by_names = taken.by_names || c.by_names;
            taken.changed = true;
            return taken;
        }
        Settled t = settle(node.parts[1]);
        Settled e = settle(node.parts[2]);
        if (t.truth != PartTruth::OPEN && t.truth == e.truth && !c.may_fail) {
            Settled both = settled(t.truth, t.by_names || e.by_names);
            if (usable(both)) return both;
        }
        t = open_unless_usable(std::move(t), node_at(node.parts[1]));
        e = open_unless_usable(std::move(e), node_at(node.parts[2]));
        Settled result;
        if (t.truth == PartTruth::OPEN && e.truth == PartTruth::OPEN) {
            result.may_fail = c.may_fail || t.may_fail || e.may_fail;
            if (!c.changed && !t.changed && !e.changed) return as_written(node, Form::COND, result.may_fail);
            result.changed = true;
            result.form = Form::COND;
            result.text = operand(c, true) + " ? " + t.text + " : " + e.text;
            for (const Settled *s : {&c, &t, &e}) result.kept.insert(result.kept.end(), s->kept.begin(), s->kept.end());
            return result;
        }
        if (join_branches(c, t, e, &result)) return result;
        // Both settled alike, with a condition the compiler may fail on: `c ? 1 : 1`.
        result.changed = true;
        result.form = Form::COND;
        result.may_fail = true;
        result.text = operand(c, true) + " ? " + (t.truth == PartTruth::TRUE_PART ? "1" : "0") + " : " +
                      (e.truth == PartTruth::TRUE_PART ? "1" : "0");
        result.kept = c.kept;
        return result;
    }

    const DirectiveTokens &tokens;
    const std::vector<PartNode> &nodes;
    PartJudge &judge;
    bool constants_settle;
};

}  // namespace

void settle_condition(const DirectiveTokens &tokens, int first, int last, PartJudge &judge, bool constants_settle,
                      SettledCondition &out) {
    out = SettledCondition{};
    out.kept.push_back({first, last});
    if (first >= last || tokens.doubtful()) return;
    std::vector<TokenSort> sorts;
    sorts.reserve(static_cast<size_t>(tokens.count()));
    for (int k = 0; k < tokens.count(); ++k) {
        const TokenSort s = tokens.sort(k);
        if (s == TokenSort::STRING) return;  // never right in a condition: it is read whole
        sorts.push_back(s == TokenSort::NAME && k >= first && k < last ? judge.spelled(k) : s);
    }
    PartParser parser(sorts, first);
    const int root = parser.condition(last);
    if (root < 0 || parser.pos != last) return;
    Settler settler(tokens, parser.nodes, judge, constants_settle);
    if (!settler.every_part_stands_alone()) return;
    Settled result = settler.settle(root);
    if (result.truth != PartTruth::OPEN) {
        // Constants alone decide the whole only with -N: `0 && X` stays as it is.
        if (!settler.usable(result)) return;
        out.truth = result.truth;
        out.kept.clear();
        return;
    }
    out.kept = std::move(result.kept);
    if (result.changed && result.text != tokens.raw_tokens(first, last)) {
        out.rewritten = true;
        out.text = std::move(result.text);
    }
}
