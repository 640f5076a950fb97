// The two name tables: the bucket of a name, the order inside a bucket, lookups that miss
// on prefixes and neighbours, and entries that are one block with their texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "directives/macro_definition.h"
#include "directives/name_tables.h"
#include "tests/support/test_support.h"

namespace {

class NameTables : public ::testing::Test {
protected:
    void SetUp() override { start_clean_run(); }
    void TearDown() override { reset_name_tables(); }
};

std::vector<std::string> macro_bucket(int bucket) {
    std::vector<std::string> names;
    for (MacroDefinition *m = macro_table[bucket]; m; m = m->next) names.push_back(m->name);
    return names;
}

std::vector<std::string> undefined_bucket(int bucket) {
    std::vector<std::string> names;
    for (UndefinedName *u = undefined_table[bucket]; u; u = u->next) names.push_back(u->name);
    return names;
}

TEST_F(NameTables, BucketIsLengthPlusSignedByteSumMasked) {
    struct Case { std::string name; int bucket; };
    const Case cases[] = {
        {"A", 66},
        {"AB", 133},
        {"A\xFF", 66},                     // 0xFF counts as -1
        {"\x80", (1 - 128) & 0xFFF},       // negative sum wraps to 3969
        {std::string(100, 'z'), 12},       // 100 + 12200 = 12300, AND 0xFFF
        {"", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(name_bucket(c.name.c_str()), c.bucket) << c.name;
}

// All four names fall into bucket 66; whatever order they arrive in, the bucket lists them
// ascending as unsigned bytes, the shorter "A" before "A\xFF".
TEST_F(NameTables, BucketStaysSortedWhateverTheInsertionOrder) {
    std::vector<std::string> names = {"?\x01", "A", "A\xFF", "B\xFE"};
    for (const std::string &n : names) ASSERT_EQ(name_bucket(n.c_str()), 66) << n;
    std::vector<std::string> order = names;
    do {
        reset_name_tables();
        for (const std::string &n : order) {
            install_macro(n.c_str(), OBJECT_LIKE, "", "1");
            mark_undefined(n.c_str());
        }
        EXPECT_EQ(macro_bucket(66), names);
        EXPECT_EQ(undefined_bucket(66), names);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(NameTables, LookupFindsOnlyTheExactName) {
    install_macro("A\xFF", OBJECT_LIKE, "", "1");
    install_macro("AB", OBJECT_LIKE, "", "2");
    EXPECT_EQ(find_macro("A"), nullptr);        // same bucket, a prefix of the entry
    EXPECT_EQ(find_macro("A\xFF\xFF"), nullptr);  // longer than the entry
    EXPECT_EQ(find_macro("ABC"), nullptr);
    ASSERT_NE(find_macro("AB"), nullptr);
    EXPECT_STREQ(find_macro("AB")->replacement, "2");
    ASSERT_NE(find_macro("A\xFF"), nullptr);
    EXPECT_EQ(find_undefined("AB"), nullptr);   // the tables are separate
}

TEST_F(NameTables, MacroEntryIsOneBlockWithItsThreeTexts) {
    MacroDefinition *m = install_macro("F", 2, "a,b", "\x7F\x01+\x7F\x02");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m, find_macro("F"));
    EXPECT_EQ(m->nparams, 2);
    EXPECT_STREQ(m->name, "F");
    EXPECT_STREQ(m->params, "a,b");
    EXPECT_STREQ(m->replacement, "\x7F\x01+\x7F\x02");
    // Name, parameters and replacement follow the record in this order.
    EXPECT_EQ(m->name, reinterpret_cast<char *>(m + 1));
    EXPECT_EQ(m->params, m->name + 2);
    EXPECT_EQ(m->replacement, m->params + 4);

    MacroDefinition *o = install_macro("O", OBJECT_LIKE, "", "");
    EXPECT_EQ(o->nparams, OBJECT_LIKE);
    EXPECT_STREQ(o->replacement, "");

    UndefinedName *u = mark_undefined("U");
    EXPECT_EQ(u, find_undefined("U"));
    EXPECT_EQ(u->name, reinterpret_cast<char *>(u + 1));
}

TEST_F(NameTables, DeleteUnlinksOnlyTheNamedEntry) {
    for (const char *n : {"?\x01", "A", "A\xFF"}) install_macro(n, OBJECT_LIKE, "", n);
    EXPECT_FALSE(delete_macro("B\xFE"));  // same bucket, not present
    EXPECT_FALSE(delete_macro("Z"));
    EXPECT_TRUE(delete_macro("A"));
    EXPECT_EQ(macro_bucket(66), (std::vector<std::string>{"?\x01", "A\xFF"}));
    EXPECT_FALSE(delete_macro("A"));
    EXPECT_TRUE(delete_macro("A\xFF"));
    EXPECT_TRUE(delete_macro("?\x01"));
    EXPECT_TRUE(macro_bucket(66).empty());
}

TEST_F(NameTables, ANameMayBeInBothTables) {
    mark_undefined("X");
    install_macro("X", OBJECT_LIKE, "", "3");
    EXPECT_NE(find_macro("X"), nullptr);
    EXPECT_NE(find_undefined("X"), nullptr);
    EXPECT_TRUE(delete_macro("X"));
    EXPECT_NE(find_undefined("X"), nullptr);
}

TEST_F(NameTables, ResetEmptiesBothTables) {
    install_macro("X", OBJECT_LIKE, "", "1");
    mark_undefined("Y");
    reset_name_tables();
    EXPECT_EQ(find_macro("X"), nullptr);
    EXPECT_EQ(find_undefined("Y"), nullptr);
    for (int b = 0; b < NAME_TABLE_BUCKETS; ++b) {
        ASSERT_EQ(macro_table[b], nullptr);
        ASSERT_EQ(undefined_table[b], nullptr);
    }
}

}  // namespace
