// The two name tables: lookups that find exactly the names given, whatever the order
// they came in, that miss on prefixes and neighbours; tables that grow with many names
// and spread them; entries that are one block with their texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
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

std::string feature_name(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "CFG_FEATURE_%06d", n);
    return name;
}

// Names that are prefixes of each other and hold bytes from 0x80 up: whatever order they
// arrive in, each is found in both tables, and only the names given are.
TEST_F(NameTableTest, EveryInsertionOrderFindsTheSameNames) {
    std::vector<std::string> names = {"?\x01", "A", "A\xFF", "AB", "B\xFE"};
    std::vector<std::string> order = names;
    std::sort(order.begin(), order.end());
    do {
        start_clean_run();
        for (const std::string &n : order) {
            R().install_macro(n.c_str(), OBJECT_LIKE, "", n.c_str());
            R().mark_undefined(n.c_str());
        }
        for (const std::string &n : names) {
            const MacroDefinition *m = R().find_macro(n.c_str());
            ASSERT_NE(m, nullptr) << n;
            EXPECT_EQ(std::string(m->replacement), n);
            ASSERT_NE(R().find_undefined(n.c_str()), nullptr) << n;
            EXPECT_EQ(std::string(R().find_undefined(n.c_str())->name), n);
        }
        for (const char *missing : {"", "?", "A\xFF\xFF", "ABC", "B", "a"}) {
            EXPECT_EQ(R().find_macro(missing), nullptr) << missing;
            EXPECT_EQ(R().find_undefined(missing), nullptr) << missing;
        }
        EXPECT_EQ(C().names.macro_count(), names.size());
        EXPECT_EQ(C().names.undefined_count(), names.size());
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(NameTableTest, LookupFindsOnlyTheExactName) {
    R().install_macro("A\xFF", OBJECT_LIKE, "", "1");
    R().install_macro("AB", OBJECT_LIKE, "", "2");
    EXPECT_EQ(R().find_macro("A"), nullptr);          // a prefix of both entries
    EXPECT_EQ(R().find_macro("A\xFF\xFF"), nullptr);  // longer than the entry
    EXPECT_EQ(R().find_macro("ABC"), nullptr);
    ASSERT_NE(R().find_macro("AB"), nullptr);
    EXPECT_STREQ(R().find_macro("AB")->replacement, "2");
    ASSERT_NE(R().find_macro("A\xFF"), nullptr);
    EXPECT_EQ(R().find_undefined("AB"), nullptr);   // the tables are separate
}

// The tokenizer passes the identifier with its length: the bytes beyond it do not count.
TEST_F(NameTableTest, ALookupByLengthTakesThatManyBytes) {
    R().install_macro("AB", OBJECT_LIKE, "", "2");
    R().mark_undefined("CD");
    const NameTables &names = C().names;
    EXPECT_EQ(names.find_macro("ABC", 2), R().find_macro("AB"));
    EXPECT_EQ(names.find_macro("ABC", 1), nullptr);
    EXPECT_EQ(names.find_macro("ABC", 3), nullptr);
    EXPECT_EQ(names.find_undefined("CDE", 2), R().find_undefined("CD"));
    EXPECT_EQ(names.find_undefined("CDE", 3), nullptr);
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
    EXPECT_FALSE(R().delete_macro("B\xFE"));
    EXPECT_FALSE(R().delete_macro("Z"));
    EXPECT_FALSE(R().delete_macro("A\xFF\xFF"));
    EXPECT_TRUE(R().delete_macro("A"));
    EXPECT_EQ(R().find_macro("A"), nullptr);
    EXPECT_NE(R().find_macro("?\x01"), nullptr);
    EXPECT_NE(R().find_macro("A\xFF"), nullptr);
    EXPECT_EQ(C().names.macro_count(), 2u);
    EXPECT_FALSE(R().delete_macro("A"));
    EXPECT_TRUE(R().delete_macro("A\xFF"));
    EXPECT_TRUE(R().delete_macro("?\x01"));
    EXPECT_EQ(C().names.macro_count(), 0u);
    EXPECT_EQ(R().find_macro("?\x01"), nullptr);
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
    EXPECT_EQ(C().names.macro_count(), 0u);
    EXPECT_EQ(C().names.undefined_count(), 0u);
}

// 100,000 names of one pattern, as a generated configuration holds them: each is found
// with its own value after the table has grown many times, its neighbours that were
// never given are not, and the table has grown to two buckets a name, and not beyond.
TEST_F(NameTableTest, ManyNamesAreAllFoundAfterTheTablesGrew) {
    constexpr int COUNT = 100000;
    for (int n = 0; n < COUNT; ++n) {
        const std::string name = feature_name(n);
        const std::string value = std::to_string(n);
        R().install_macro(name.c_str(), OBJECT_LIKE, "", value.c_str());
        if (n % 3 == 0) R().mark_undefined(name.c_str());
    }
    const NameTables &names = C().names;
    EXPECT_EQ(names.macro_count(), static_cast<size_t>(COUNT));
    EXPECT_EQ(names.undefined_count(), static_cast<size_t>((COUNT + 2) / 3));
    EXPECT_GE(names.macro_buckets(), static_cast<uint32_t>(NAME_TABLE_BUCKETS_PER_NAME * COUNT));
    EXPECT_LE(names.macro_buckets(), static_cast<uint32_t>(2 * NAME_TABLE_BUCKETS_PER_NAME * COUNT));
    EXPECT_GE(names.undefined_buckets(), static_cast<uint32_t>(NAME_TABLE_BUCKETS_PER_NAME * (COUNT + 2) / 3));
    for (int n = 0; n < COUNT; ++n) {
        const std::string name = feature_name(n);
        const MacroDefinition *m = names.find_macro(name.c_str());
        ASSERT_NE(m, nullptr) << name;
        ASSERT_EQ(std::string(m->replacement), std::to_string(n)) << name;
        ASSERT_EQ(names.find_undefined(name.c_str()) != nullptr, n % 3 == 0) << name;
    }
    for (const char *missing : {"CFG_FEATURE_100000", "CFG_FEATURE_00012", "CFG_FEATURE_0000000", "CFG_FEATURE_",
                                "cfg_feature_000001", "CFG_FEATURE_000001 "})
        EXPECT_EQ(names.find_macro(missing), nullptr) << missing;

    // Half of them taken out again: the others stay, the taken ones are gone.
    for (int n = 0; n < COUNT; n += 2) ASSERT_TRUE(R().delete_macro(feature_name(n).c_str()));
    EXPECT_EQ(names.macro_count(), static_cast<size_t>(COUNT / 2));
    for (int n = 0; n < COUNT; ++n)
        ASSERT_EQ(names.find_macro(feature_name(n).c_str()) != nullptr, n % 2 == 1) << n;
}

// Every byte of a name moves its hash: names that differ in one digit anywhere, or only
// in their length, spread over the buckets instead of piling into a few of them (a sum
// of the bytes put 100,000 such names into 51 buckets).
TEST_F(NameTableTest, TheHashSpreadsNamesThatDifferInOneByte) {
    constexpr int COUNT = 100000;
    constexpr uint32_t BUCKETS = 131072;  // the table's size for COUNT names
    std::vector<int> load(BUCKETS, 0);
    std::map<uint32_t, int> seen;
    for (int n = 0; n < COUNT; ++n) {
        const std::string name = feature_name(n);
        const uint32_t hash = name_hash(name.c_str(), name.size());
        ++load[hash & (BUCKETS - 1)];
        ++seen[hash];
    }
    EXPECT_GE(seen.size(), static_cast<size_t>(COUNT - 5));  // next to no full collisions
    const int longest = *std::max_element(load.begin(), load.end());
    const long used = std::count_if(load.begin(), load.end(), [](int k) { return k > 0; });
    EXPECT_LE(longest, 10);
    EXPECT_GE(used, 60000);  // a random spread fills about 70,000

    // Short names, long names and bytes from 0x80 up: a change of any byte, or of the
    // length alone, changes the hash.
    const std::string longer = "A_NAME_LONGER_THAN_SIXTEEN_BYTES_AND_MORE";
    for (const std::string &base : {std::string("A"), std::string("ABCDEFG"), std::string("ABCDEFGH"), longer,
                                    std::string("\x80\xFF\x95\x5C")}) {
        const uint32_t hash = name_hash(base.c_str(), base.size());
        for (size_t i = 0; i < base.size(); ++i) {
            std::string changed = base;
            changed[i] = static_cast<char>(changed[i] ^ 0x01);
            EXPECT_NE(name_hash(changed.c_str(), changed.size()), hash) << base << " at " << i;
        }
        EXPECT_NE(name_hash((base + '\0').c_str(), base.size() + 1), hash) << base;
        EXPECT_NE(name_hash(base.c_str(), base.size() - 1), hash) << base;
    }
}

// Two names of one hash (a pair found among a million generated ones) are told apart by
// their bytes: by the name and by its head alike, a lookup of the one finds nothing where
// only the other is in the table, and each finds its own entry where both are.
TEST_F(NameTableTest, NamesOfOneHashAreToldApartByTheirBytes) {
    std::vector<std::pair<uint32_t, int>> hashes;
    for (int n = 0; n < 1000000; ++n) {
        const std::string name = feature_name(n);
        hashes.emplace_back(name_hash(name.c_str(), name.size()), n);
    }
    std::sort(hashes.begin(), hashes.end());
    const auto pair = std::adjacent_find(hashes.begin(), hashes.end(), [](const auto &a, const auto &b) { return a.first == b.first; });
    ASSERT_NE(pair, hashes.end()) << "no two names of one hash";
    const std::string first = feature_name(pair->second), second = feature_name((pair + 1)->second);
    const uint32_t hash = pair->first;
    const NameHead first_head = name_head(first.data(), first.size()), second_head = name_head(second.data(), second.size());
    ASSERT_EQ(short_name_hash(first_head), hash);
    ASSERT_EQ(short_name_hash(second_head), hash);

    R().install_macro(first.c_str(), OBJECT_LIKE, "", "1");
    const NameTables &names = C().names;
    EXPECT_EQ(names.find_macro(second.c_str()), nullptr) << first << " " << second;
    EXPECT_EQ(names.find_macro(second_head, hash), nullptr) << first << " " << second;
    const MacroDefinition *found = names.find_macro(first_head, hash);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name, first.c_str());

    R().install_macro(second.c_str(), OBJECT_LIKE, "", "2");
    for (const std::string *name : {&first, &second}) {
        const MacroDefinition *by_name = names.find_macro(name->c_str());
        const MacroDefinition *by_head = names.find_macro(name_head(name->data(), name->size()), hash);
        ASSERT_NE(by_name, nullptr);
        EXPECT_STREQ(by_name->name, name->c_str());
        EXPECT_EQ(by_head, by_name);
    }
}

// -D A=5 and the like: an object-like macro whose replacement is a short decimal constant
// is read as that constant; everything else is expanded as ever.
TEST_F(NameTableTest, PlainConstantsAreShortDecimalObjectLikeValues) {
    struct Case {
        const char *replacement;
        bool plain;
    };
    const Case cases[] = {
        {"5", true},          {"0", true},           {"123456789", true}, {"1234567890", false},
        {"05", false},        {"00", false},         {"0x5", false},      {"5L", false},
        {"5u", false},        {"-1", false},         {"", false},         {" 5", false},
        {"5 ", false},        {"1+1", false},        {"A", false},        {"\x1F" "5", false},
    };
    for (const Case &c : cases) {
        start_clean_run();
        EXPECT_EQ(R().install_macro("X", OBJECT_LIKE, "", c.replacement)->plain_constant, c.plain) << c.replacement;
    }
    EXPECT_FALSE(R().install_macro("F", 0, "", "5")->plain_constant);  // F() is a call
}

}  // namespace

// The prefix filter: whatever names the tables hold, a name of the text that starts as one
// of them (its first four bytes, or all of a shorter one) is never turned away, wherever
// that name of the text ends; names nothing starts like are.
class PrefixFilterTest : public NameTableTest {
protected:
    static bool may_hold(const std::string &text) { return C().names.may_hold(text.c_str()); }
};

TEST_F(PrefixFilterTest, PassesEveryNameTheTablesHoldHoweverItEnds) {
    std::mt19937 random(20261222);
    const std::string name_bytes = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_0123456789";
    std::vector<std::string> names = {"A", "AB", "ABC", "ABCD", "ABCDE", "_", "x1", "CFG_FEATURE_000123"};
    for (int i = 0; i < 2000; ++i) {
        std::string n(1, name_bytes[random() % 53]);  // a letter or '_' first
        for (size_t k = random() % 12; k > 0; --k) n += name_bytes[random() % name_bytes.size()];
        names.push_back(n);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (i % 2) R().install_macro(names[i].c_str(), OBJECT_LIKE, "", "1");
        else R().mark_undefined(names[i].c_str());
    }
    for (const std::string &n : names) {
        for (const char *end : {"", " 1\n", "\n", "(x) x\n", "/**/", "\\u00c4"}) {
            EXPECT_TRUE(may_hold(n + end)) << n + end;
        }
        if (n.size() >= NAME_PREFIX_BYTES) {
            EXPECT_TRUE(may_hold(n.substr(0, NAME_PREFIX_BYTES) + "QQ_9")) << n;
        }
    }
}

TEST_F(PrefixFilterTest, TurnsAwayNamesNothingStartsLike) {
    R().install_macro("FEATURE_A", OBJECT_LIKE, "", "5");
    R().mark_undefined("LEGACY");
    R().install_macro("A", OBJECT_LIKE, "", "1");
    for (const char *text : {"_SYS_TYPES_H 1\n", "FEA", "LEG", "LEGO", "AB", "B", " A", "1A", ""})
        EXPECT_FALSE(may_hold(text)) << text;
    EXPECT_TRUE(may_hold("FEATURE_B"));  // only the first four bytes count
    EXPECT_TRUE(may_hold("FEAT"));
    EXPECT_TRUE(may_hold("LEGACY_API"));
    EXPECT_TRUE(may_hold("A+1"));
}

TEST_F(PrefixFilterTest, CannotTellWhereABackslashGoesOnOrANameEndsEarly) {
    R().install_macro("FEATURE_A", OBJECT_LIKE, "", "5");
    // A universal character name may go on within the first bytes: the lookup decides.
    EXPECT_TRUE(may_hold("AB\\u00c4"));
    EXPECT_TRUE(may_hold("\\u00c4"));
    // A table name that holds a byte which ends a name of the text within its first bytes
    // cannot be keyed as the text is: the filter then lets everything through.
    R().install_macro("A\xFF", OBJECT_LIKE, "", "1");
    EXPECT_TRUE(may_hold("_SYS_TYPES_H"));
}
