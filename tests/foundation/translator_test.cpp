/*
 * Exercises the text lookup table through setting, exact search, ordered insertion and clearing.
 * The table is global, so the counts hold because each test here leaves it empty: the first by
 * removing its one pair, the others by TranClear.
 */
#include "foundation/translator.h"

#include <gtest/gtest.h>

namespace {

using namespace kiv;

TEST(Translator, PairsAreFoundByExactText) {
    TranSet("Cancel", "Abbrechen");
    EXPECT_EQ(TranGet("Cancel"), "Abbrechen");
    // A miss hands back the key itself, and case counts.
    EXPECT_EQ(TranGet("cancel"), "cancel");
    TranSet("Cancel", "Annuler");
    EXPECT_EQ(TranCount(), 1);
    EXPECT_EQ(TranGet("Cancel"), "Annuler");
    // An empty translation removes a pair, so for an absent key it adds nothing.
    TranSet("Absent", "");
    EXPECT_EQ(TranCount(), 1);
    TranSet("Cancel", "");
    EXPECT_EQ(TranCount(), 0);
    EXPECT_EQ(TranGet("Cancel"), "Cancel");
}

TEST(Translator, FindGivesTheInsertionPoint) {
    TranSet("A", "1");
    TranSet("C", "3");
    int32_t index = -1;
    EXPECT_TRUE(TranFind("C", index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(TranFind("B", index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(TranFind("D", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(TranFind("0", index));
    EXPECT_EQ(index, 0);
    TranClear();
    EXPECT_EQ(TranGet("A"), "A");
}

TEST(Translator, ManyPairsStaySorted) {
    // 7 and 1000 share no factor, so i * 7 % 1000 yields each number below 1000 once, in scattered
    // order.
    for (int i = 999; i >= 0; --i) TranSet("key" + std::to_string(i * 7 % 1000), "v" + std::to_string(i));
    EXPECT_EQ(TranCount(), 1000);
    for (int i = 0; i < 1000; ++i) {
        int32_t index = 0;
        ASSERT_TRUE(TranFind("key" + std::to_string(i), index)) << i;
    }
    EXPECT_EQ(TranGet(""), "");
    TranSet("", "empty key");
    EXPECT_EQ(TranGet(""), "empty key");
    TranClear();
    EXPECT_EQ(TranCount(), 0);
}

}  // namespace
