// The two name tables: the bucket of a name, the order inside a bucket, lookups that miss
// on prefixes and neighbours, and entries that are one block with their texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "macros/macro_definition.h"
#include "macros/name_tables.h"
#include "tests/support/test_support.h"

namespace {

class NameTableTest : public ::testing::Test {
protected:
    void SetUp() override { start_clean_run(); }
};

std::vector<std::string> macro_bucket(int bucket) {
    std::vector<std::string> names;
    for (MacroDefinition *m = C().names.macro_table[bucket]; m; m = m->next) names.push_back(m->name);
    return names;
}

std::vector<std::string> undefined_bucket(int bucket) {
    std::vector<std::string> names;
    for (UndefinedName *u = C().names.undefined_table[bucket]; u; u = u->next) names.push_back(u->name);
    return names;
}

TEST_F(NameTableTest, BucketIsLengthPlusSignedByteSumMasked) {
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
TEST_F(NameTableTest, BucketStaysSortedWhateverTheInsertionOrder) {
    std::vector<std::string> names = {"?\x01", "A", "A\xFF", "B\xFE"};
    for (const std::string &n : names) ASSERT_EQ(name_bucket(n.c_str()), 66) << n;
    std::vector<std::string> order = names;
    do {
        start_clean_run();
        for (const std::string &n : order) {
            R().install_macro(n.c_str(), OBJECT_LIKE, "", "1");
            R().mark_undefined(n.c_str());
        }
        EXPECT_EQ(macro_bucket(66), names);
        EXPECT_EQ(undefined_bucket(66), names);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(NameTableTest, LookupFindsOnlyTheExactName) {
    R().install_macro("A\xFF", OBJECT_LIKE, "", "1");
    R().install_macro("AB", OBJECT_LIKE, "", "2");
    EXPECT_EQ(R().find_macro("A"), nullptr);        // same bucket, a prefix of the entry
    EXPECT_EQ(R().find_macro("A\xFF\xFF"), nullptr);  // longer than the entry
    EXPECT_EQ(R().find_macro("ABC"), nullptr);
    ASSERT_NE(R().find_macro("AB"), nullptr);
    EXPECT_STREQ(R().find_macro("AB")->replacement, "2");
    ASSERT_NE(R().find_macro("A\xFF"), nullptr);
    EXPECT_EQ(R().find_undefined("AB"), nullptr);   // the tables are separate
}

TEST_F(NameTableTest, MacroEntryIsOneBlockWithItsThreeTexts) {
    MacroDefinition *m = R().install_macro("F", 2, "a,b", "\x7F\x01+\x7F\x02");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m, R().find_macro("F"));
    EXPECT_EQ(m->nparams, 2);
    EXPECT_STREQ(m->name, "F");
    EXPECT_STREQ(m->params, "a,b");
    EXPECT_STREQ(m->replacement, "\x7F\x01+\x7F\x02");
    // Name, parameters and replacement follow the record in this order.
    EXPECT_EQ(m->name, reinterpret_cast<char *>(m + 1));
    EXPECT_EQ(m->params, m->name + 2);
    EXPECT_EQ(m->replacement, m->params + 4);

    MacroDefinition *o = R().install_macro("O", OBJECT_LIKE, "", "");
    EXPECT_EQ(o->nparams, OBJECT_LIKE);
    EXPECT_STREQ(o->replacement, "");

    UndefinedName *u = R().mark_undefined("U");
    EXPECT_EQ(u, R().find_undefined("U"));
    EXPECT_EQ(u->name, reinterpret_cast<char *>(u + 1));
}

TEST_F(NameTableTest, DeleteUnlinksOnlyTheNamedEntry) {
    for (const char *n : {"?\x01", "A", "A\xFF"}) R().install_macro(n, OBJECT_LIKE, "", n);
    EXPECT_FALSE(R().delete_macro("B\xFE"));  // same bucket, not present
    EXPECT_FALSE(R().delete_macro("Z"));
    EXPECT_TRUE(R().delete_macro("A"));
    EXPECT_EQ(macro_bucket(66), (std::vector<std::string>{"?\x01", "A\xFF"}));
    EXPECT_FALSE(R().delete_macro("A"));
    EXPECT_TRUE(R().delete_macro("A\xFF"));
    EXPECT_TRUE(R().delete_macro("?\x01"));
    EXPECT_TRUE(macro_bucket(66).empty());
}

TEST_F(NameTableTest, ANameMayBeInBothTables) {
    R().mark_undefined("X");
    R().install_macro("X", OBJECT_LIKE, "", "3");
    EXPECT_NE(R().find_macro("X"), nullptr);
    EXPECT_NE(R().find_undefined("X"), nullptr);
    EXPECT_TRUE(R().delete_macro("X"));
    EXPECT_NE(R().find_undefined("X"), nullptr);
}

TEST_F(NameTableTest, AFreshConfigurationHasBothTablesEmpty) {
    R().install_macro("X", OBJECT_LIKE, "", "1");
    R().mark_undefined("Y");
    start_clean_run();
    EXPECT_EQ(R().find_macro("X"), nullptr);
    EXPECT_EQ(R().find_undefined("Y"), nullptr);
    for (int b = 0; b < NAME_TABLE_BUCKETS; ++b) {
        ASSERT_EQ(C().names.macro_table[b], nullptr);
        ASSERT_EQ(C().names.undefined_table[b], nullptr);
    }
}

}  // namespace
