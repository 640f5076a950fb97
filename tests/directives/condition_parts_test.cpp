// The parts of a condition on their own: the tokens read from a directive's lines as they
// stand (splices, comments, literals, CP932), and the settling of the logical levels over
// parts whose truth a stand-in judge gives by their text, so that every rule of `&&`, `||`,
// `!` and `?:` is seen apart from the evaluator. Expected texts were worked out by hand.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "directives/condition_parts.h"

namespace {

std::vector<std::string> spellings(const DirectiveTokens &tokens) {
    std::vector<std::string> all;
    for (int k = 0; k < tokens.count(); ++k) all.emplace_back(tokens.spelling(k));
    return all;
}

TEST(ConditionTokens, AreReadAsTheCollectingReadsThem) {
    struct Case {
        const char *text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"#if A&&B||!C!=D\n", {"#", "if", "A", "&&", "B", "||", "!", "C", "!=", "D"}},
        {"#if A /* && */ && // B\n", {"#", "if", "A", "&&"}},
        // A splice joins the pieces of a token; the line end after the directive ends it.
        {"#if def\\\nined(X) \\\r\n|| Y\nnot this\n", {"#", "if", "defined", "(", "X", ")", "||", "Y"}},
        {"#if '&&' || \"a||b\" || L'x' && 1e+5&&.5\n",
         {"#", "if", "'&&'", "||", "\"a||b\"", "||", "L'x'", "&&", "1e+5", "&&", ".5"}},
        {"#if \\u00e9x && A\n", {"#", "if", "\\u00e9x", "&&", "A"}},
        {"#if a ? b : c % d / e\n", {"#", "if", "a", "?", "b", ":", "c", "%", "d", "/", "e"}},
        // A comment over two lines inside the directive.
        {"#if A /* one\ntwo */ && B\n", {"#", "if", "A", "&&", "B"}},
    };
    for (const Case &c : cases) {
        DirectiveTokens tokens;
        tokens.read(c.text, Reading::BYTES, 1);
        EXPECT_EQ(spellings(tokens), c.tokens) << c.text;
        EXPECT_FALSE(tokens.doubtful()) << c.text;
    }
}

TEST(ConditionTokens, KnowWhereTheirBytesStand) {
    const std::string text = "#if A \\\n&&/**/ B";
    DirectiveTokens tokens;
    tokens.read(text, Reading::BYTES, 1);
    ASSERT_EQ(tokens.count(), 5);
    EXPECT_EQ(tokens.raw_start(3), 8);  // `&&` on the second line
    EXPECT_EQ(tokens.raw_end(3), 10);
    EXPECT_EQ(tokens.raw_tokens(2, 5), "A \\\n&&/**/ B");
    std::string collected;
    tokens.collect(2, 5, collected);
    EXPECT_EQ(collected, "A && B");
    collected.clear();
    tokens.collect(0, 2, collected);
    EXPECT_EQ(collected, "#if");
}

TEST(ConditionTokens, ReadEachLineAsItsReadingSays) {
    // 0x95 0x5C is one character in CP932: it neither escapes the quote nor splices.
    DirectiveTokens cp932;
    cp932.read("#if '\x95\x5c' || A\n", Reading::CP932, 1);
    EXPECT_EQ(spellings(cp932), (std::vector<std::string>{"#", "if", "'\x95\x5c'", "||", "A"}));
    DirectiveTokens bytes;
    bytes.read("#if '\x95\x5c' || A\n", Reading::BYTES, 1);
    EXPECT_EQ(bytes.count(), 3);  // the literal runs to the line end
    DirectiveTokens comment;
    comment.read("#if A // \x94\x5c\nB\n", Reading::AUTO, 1);
    EXPECT_EQ(spellings(comment), (std::vector<std::string>{"#", "if", "A"}));
}

TEST(ConditionTokens, ALineCommentBeforeASpliceIsDoubtful) {
    // The collecting reads `A//x\` newline `B` as the one name AB.
    DirectiveTokens tokens;
    tokens.read("#if A//x\\\nB\n", Reading::BYTES, 1);
    EXPECT_TRUE(tokens.doubtful());
    tokens.read("#if A//x\nB\n", Reading::BYTES, 1);
    EXPECT_FALSE(tokens.doubtful());
}

/// Judges a part by its collected text: T and F are settled by names, K by constants,
/// O, P, Q, R are open, V is open and may fail, J does not stand alone; anything else is
/// open. `and`, `or`, `not` are the operators.
class TableJudge final : public PartJudge {
public:
    explicit TableJudge(const DirectiveTokens &t) : tokens(t) {}

    TokenSort spelled(int token) override {
        const std::string_view s = tokens.spelling(token);
        if (s == "and") return TokenSort::AND;
        if (s == "or") return TokenSort::OR;
        if (s == "not") return TokenSort::NOT;
        return TokenSort::NAME;
    }
    bool stands_alone(int first, int last) override { return text(first, last).find('J') == std::string::npos; }
    PartJudgement judge(int first, int last) override {
        const std::string t = text(first, last);
        judged.push_back(t);
        if (t == "T") return {PartTruth::TRUE_PART, true, false};
        if (t == "F") return {PartTruth::FALSE_PART, true, false};
        if (t == "K") return {PartTruth::TRUE_PART, false, false};
        return {PartTruth::OPEN, false, t == "V"};
    }
    std::vector<std::string> judged;

private:
    std::string text(int first, int last) const {
        std::string t;
        tokens.collect(first, last, t);
        return t;
    }
    const DirectiveTokens &tokens;
};

/// "true", "false", or the condition as it is to be written ("=" for unchanged).
std::string settle(const std::string &condition, SettledCondition *out = nullptr, bool constants_settle = false) {
    DirectiveTokens tokens;
    tokens.read("#if " + condition + "\n", Reading::BYTES, 1);
    TableJudge judge(tokens);
    SettledCondition settled;
    settle_condition(tokens, 2, tokens.count(), judge, constants_settle, settled);
    if (out) *out = settled;
    if (settled.truth == PartTruth::TRUE_PART) return "true";
    if (settled.truth == PartTruth::FALSE_PART) return "false";
    return settled.rewritten ? settled.text : "=";
}

TEST(ConditionParts, AndOrAndNot) {
    const std::pair<const char *, const char *> cases[] = {
        {"T && O", "O"},
        {"O && T", "O"},
        {"O && F", "false"},
        {"T && T", "true"},
        {"O || T", "true"},
        {"F || O || F", "O"},
        {"F || F", "false"},
        {"O && T && P", "O && P"},
        {"O and T and P", "O and P"},
        {"O /*1*/ && /*2*/ P && T", "O /*1*/ && /*2*/ P"},
        {"O || P && T", "O || P"},
        {"O && (P || F)", "O && P"},
        {"(T && O) || P", "O || P"},
        {"O && (P || Q || F)", "O && (P || Q)"},
        {"(O || P) && T", "(O || P)"},
        {"!(T && O)", "!O"},
        {"!(O > 1 && T)", "!(O > 1)"},
        {"not (T and O)", "not O"},
        {"!(O && P && T)", "!(O && P)"},
        {"!(F)", "true"},
        {"!!(T)", "true"},
        {"((T))", "true"},
        {"((T && O))", "O"},
        {"O", "="},
        {"O && P", "="},
        // Below the logical levels a part is read whole: `!F` and `(T) + 1` are parts.
        {"!F && O", "="},
        {"(T) + 1 && O", "="},
    };
    for (const auto &[condition, expected] : cases) EXPECT_EQ(settle(condition), expected) << condition;
}

TEST(ConditionParts, Conditionals) {
    const std::pair<const char *, const char *> cases[] = {
        {"T ? O : P", "O"},
        {"F ? O : P", "P"},
        {"T ? F : O", "false"},
        {"O ? T : T", "true"},
        {"O ? F : F", "false"},
        // A branch the names settle makes the conditional a `&&` or `||` of the other.
        {"O ? T : F", "O"},
        {"O ? F : T", "!O"},
        {"O ? T : P", "O || P"},
        {"O ? F : P", "!O && P"},
        {"O ? P : T", "!O || P"},
        {"O ? P : F", "O && P"},
        {"O ? P || Q : F", "O && (P || Q)"},
        {"O || P ? F : Q", "!(O || P) && Q"},
        {"O > 1 ? T : F", "O > 1"},
        {"O ? T : P ? Q : R", "O || (P ? Q : R)"},
        {"O ? P : T ? Q : R", "O ? P : Q"},
        {"O ? (T && P) : R", "O ? P : R"},
        {"(T ? O : P) && Q", "O && Q"},
        {"O && (T ? P || Q : R)", "O && (P || Q)"},
        {"(O ? P : Q) && T", "(O ? P : Q)"},
        {"O && T ? P : R", "O ? P : R"},
        {"O ? P : Q", "="},
        {"(T ? O : P) ? Q : R", "O ? Q : R"},
        {"O ? (T ? P : Q) : R", "O ? P : R"},
    };
    for (const auto &[condition, expected] : cases) EXPECT_EQ(settle(condition), expected) << condition;
}

// Constants (K is true by constants alone) settle a part only with -N; a value a
// configured name takes part in fixing is settled, constants and all.
TEST(ConditionParts, ConstantsSettleOnlyWithMinusN) {
    struct Case {
        const char *condition;
        const char *without_n;
        const char *with_n;
    };
    const Case cases[] = {
        {"K || O", "=", "true"},
        {"O && K", "=", "O"},
        {"T && O && K", "O && K", "O"},
        {"!(K) && O", "=", "false"},
        {"O ? K : P", "=", "O || P"},
        {"K ? O : P", "=", "O"},
        {"O ? K : K", "=", "true"},
        {"F ? O : K", "true", "true"},
        {"T ? K : O", "true", "true"},
        {"O ? T : K", "true", "true"},
        {"T ? (K) : O", "true", "true"},
        {"F ? O : !(K)", "false", "false"},
        {"(K) && O", "=", "O"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(settle(c.condition), c.without_n) << c.condition;
        EXPECT_EQ(settle(c.condition, nullptr, true), c.with_n) << c.condition << " with -N";
    }
}

// The compiler fails on a division by zero where it evaluates one: a part that settles a
// chain does so only when no part before it may fail, and the parts after it are not
// evaluated at all.
TEST(ConditionParts, APartThatMayFailComesFirst) {
    const std::pair<const char *, const char *> cases[] = {
        {"V && F", "="},
        {"F && V", "false"},
        {"V || T", "="},
        {"T || V", "true"},
        {"V && T", "V"},
        {"V ? T : T", "V ? 1 : 1"},
        {"O && V && F", "="},
    };
    for (const auto &[condition, expected] : cases) EXPECT_EQ(settle(condition), expected) << condition;
}

TEST(ConditionParts, WhatDoesNotParseOrStandAloneStaysWhole) {
    for (const char *condition : {"T &&", "(T && O", "T && O)", "T ? O", "T : O", "() && T", "T && J", "J || T", "T &&&& O",
                                  "T && \"s\""}) {
        SettledCondition settled;
        EXPECT_EQ(settle(condition, &settled), "=") << condition;
        ASSERT_EQ(settled.kept.size(), 1u) << condition;
    }
    // Deeper than MAX_PART_NESTING the evaluator alone reads the condition.
    std::string deep = "T && O";
    for (int i = 0; i < MAX_PART_NESTING + 1; ++i) deep = "(" + deep + ")";
    EXPECT_EQ(settle(deep), "=");
    std::string shallow = "T && O";
    for (int i = 0; i < MAX_PART_NESTING - 2; ++i) shallow = "(" + shallow + ")";
    EXPECT_EQ(settle(shallow), "O");
}

TEST(ConditionParts, TellWhichPartsStayAndJudgeNoMoreThanNeeded) {
    DirectiveTokens tokens;
    tokens.read("#if T && O || P && F || Q\n", Reading::BYTES, 1);
    TableJudge judge(tokens);
    SettledCondition settled;
    settle_condition(tokens, 2, tokens.count(), judge, false, settled);
    EXPECT_EQ(settled.text, "O || Q");
    // O is token 4, Q token 10.
    EXPECT_EQ(settled.kept, (std::vector<std::pair<int, int>>{{4, 5}, {10, 11}}));
    // After `F` of `&&` nothing more of that chain is read; after `T` of `?:` the other branch.
    TableJudge lazy(tokens);
    tokens.read("#if F && O || T ? P : Q\n", Reading::BYTES, 1);
    settle_condition(tokens, 2, tokens.count(), lazy, false, settled);
    EXPECT_EQ(lazy.judged, (std::vector<std::string>{"F", "T", "P"}));
    EXPECT_EQ(settled.text, "P");
}

}  // namespace
