/*
 * Checks a small table of typed fields: rows get added, fields are found by number, and reads fall
 * back to a default. Block counts show who owns memory, since rows and texts must be gone once the
 * list leaves its scope. Type mismatches are caught through Failure, which returns the error text.
 */
#include "foundation/value_list.h"

#include <gtest/gtest.h>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "frame_util.h"

namespace {

using namespace kiv;

using kiv_test::Failure;

TEST(ValueList, PairsOfTextAndNumber) {
    const int32_t blocks = MemCount();
    {
        VListRec list;
        VList_Prepare2(list);
        VList_Add2(list, "MPEG-1", 1);
        VList_Add2(list, "MPEG-2", 2);
        // Field 1 holds the number, so the search for 2 returns row 1; the last argument comes
        // back on a miss.
        EXPECT_EQ(VList_FindInt(list, 1, 2, -7), 1);
        EXPECT_EQ(VList_FindInt(list, 1, 3, -7), -7);
        EXPECT_EQ(VList_FindInt(list, 9, K_AUTO, -7), -7) << "an unknown field matches nothing";
        EXPECT_EQ(VList_GetStr(list, 0, 0, "x"), "MPEG-1");
        EXPECT_EQ(VList_GetStr(list, 5, 0, "x"), "x");
        VList_SetStr(list, 0, 0, "again");
        EXPECT_EQ(MemCount(), blocks + 4) << "two rows and one text each";
        const int32_t row = VList_Append(list);
        EXPECT_EQ(VList_GetStr(list, row, 0, "x"), "");
        EXPECT_EQ(VList_GetInt(list, row, 1, 0), K_AUTO);
    }
    EXPECT_EQ(MemCount(), blocks);
}

TEST(ValueList, FieldsAndTypes) {
    VListRec list;
    VList_Append(list);
    VList_AddField(list, 10, vari_type::kInt);
    EXPECT_EQ(VList_GetInt(list, 0, 10, 0), K_AUTO) << "a field added late is reset in existing rows";
    VList_AddField(list, 9, vari_type::kFloat);
    // Slots follow the order of adding, not the ids: 9 came second and sits in slot 1.
    EXPECT_EQ(list.rows[0][1].vFloat, K_AUTO_F);
    EXPECT_EQ(Failure([&] { VList_AddField(list, 10, vari_type::kFloat); }), "Invalid variable type.");
    EXPECT_EQ(Failure([&] { VList_SetStr(list, 0, 10, "text"); }), "Invalid variable type.");
    EXPECT_EQ(Failure([&] { VList_GetStr(list, 0, 10, ""); }), "Invalid variable type.");
    // Fields 10 and 9 already take two slots, so the last two ids of this loop find no room.
    for (int32_t id = 11; id < 11 + kMaxFields; ++id) VList_AddField(list, id, vari_type::kString);
    EXPECT_EQ(list.fieldCount, kMaxFields);
    EXPECT_EQ(VList_FindFieldByID(list, 10 + kMaxFields), K_AUTO) << "a 17th field is ignored";
    VList_SetInt(list, 3, 10, 1);  // a row out of range does nothing
}

}  // namespace
