// Value lists: small tables of rows with up to 16 typed fields. Each field has an ID chosen by
// the list's user; cells are addressed by row index and field ID.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kiv.h"

namespace kiv {

inline constexpr int32_t kMaxFields = 16;

namespace vari_type {
inline constexpr int32_t kInt = 1;
inline constexpr int32_t kFloat = 3;
inline constexpr int32_t kString = 4;  // any other type is a plain cell
}  // namespace vari_type

// One cell: an integer, a double, or a registered text buffer (nullptr when empty).
union Vari {
    int32_t vInt;
    double vFloat;
    char* vStr;
};
static_assert(sizeof(Vari) == 8);

// Frees its rows and their texts when it goes.
struct VListRec {
    VListRec() = default;
    ~VListRec();
    VListRec(const VListRec&) = delete;
    VListRec& operator=(const VListRec&) = delete;

    int32_t fieldCount = 0;
    std::array<int32_t, kMaxFields> ids{};
    std::array<int32_t, kMaxFields> types{};
    std::vector<Vari*> rows;  // each a registered block of 16 cells
};

void VList_Free(VListRec& list);
int32_t VList_FindFieldByID(const VListRec& list, int32_t id);  // K_AUTO when absent
// A duplicate ID is (4, 3); a 17th field is ignored. Existing rows get the field's reset value.
void VList_AddField(VListRec& list, int32_t id, int32_t type);
int32_t VList_Append(VListRec& list);
int32_t VList_GetCount(const VListRec& list);
// Cells of another type than the call's are (4, 3); an unknown field or row does nothing.
void VList_SetInt(VListRec& list, int32_t row, int32_t id, int32_t value);
void VList_SetStr(VListRec& list, int32_t row, int32_t id, std::string_view text);
int32_t VList_GetInt(const VListRec& list, int32_t row, int32_t id, int32_t fallback);
std::string VList_GetStr(const VListRec& list, int32_t row, int32_t id, std::string_view fallback);
// The first row whose integer field equals the value, else the fallback.
int32_t VList_FindInt(const VListRec& list, int32_t id, int32_t value, int32_t fallback);
// A list of (text, number) rows: field 0 a string, field 1 an integer.
void VList_Prepare2(VListRec& list);
void VList_Add2(VListRec& list, std::string_view text, int32_t value);

}  // namespace kiv
