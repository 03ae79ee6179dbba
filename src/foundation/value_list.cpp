/*
 * Stores each row as a separately allocated block of 16 cells, whatever the number of fields, and
 * keeps the field types once per list. The accessors turn an ID into a column through FindCell,
 * check the type, then touch the union member that the type selects. The list owns its text
 * buffers: setting a text frees the former one, and VList_Free releases those that are left.
 */
#include "foundation/value_list.h"

#include <cstdint>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/memory.h"

namespace kiv {
namespace {

// An integer cell that was never set thus reads as K_AUTO, not as the caller's fallback; that one
// is only for an unknown field or row.
Vari Reset(int32_t type) {
    Vari cell{};
    if (type == vari_type::kInt)
        cell.vInt = K_AUTO;
    else if (type == vari_type::kFloat)
        cell.vFloat = K_AUTO_F;
    else
        cell.vStr = nullptr;
    return cell;
}

struct Cell {
    int32_t type;
    Vari* value;
};

// The cell of a field in a row, or nullptr for an unknown field or row.
bool FindCell(const VListRec& list, int32_t row, int32_t id, Cell& cell) {
    const int32_t field = VList_FindFieldByID(list, id);
    if (field == K_AUTO || row < 0 || row >= VList_GetCount(list)) return false;
    cell = Cell{list.types[static_cast<size_t>(field)], &list.rows[static_cast<size_t>(row)][field]};
    return true;
}

void RequireType(const Cell& cell, int32_t type, int32_t location) {
    if (cell.type != type) SetError(GeneralError::InvalidVariableType, location);
}

void FreeText(Vari& cell) { MemFree(cell.vStr); }

}  // namespace

VListRec::~VListRec() { VList_Free(*this); }

void VList_Free(VListRec& list) {
    for (Vari*& row : list.rows) {
        // The types tell which cells hold a buffer, so the texts go first and the block after
        // them. The fields themselves stay defined.
        for (int32_t f = 0; f < list.fieldCount; ++f)
            if (list.types[static_cast<size_t>(f)] == vari_type::kString) FreeText(row[f]);
        MemFree(row);
    }
    list.rows.clear();
}

int32_t VList_FindFieldByID(const VListRec& list, int32_t id) {
    // Only the first fieldCount entries count: unused ones may hold 0, which is also a valid ID.
    for (int32_t f = 0; f < list.fieldCount; ++f)
        if (list.ids[static_cast<size_t>(f)] == id) return f;
    return K_AUTO;
}

void VList_AddField(VListRec& list, int32_t id, int32_t type) {
    Monitored("ValueList.VList_AddField", [&] {
        if (VList_FindFieldByID(list, id) != K_AUTO) SetError(GeneralError::InvalidVariableType, 155);
        if (list.fieldCount >= kMaxFields) return;
        const int32_t field = list.fieldCount++;
        list.ids[static_cast<size_t>(field)] = id;
        list.types[static_cast<size_t>(field)] = type;
        // Rows have room for all 16 fields from the start, so a new field only needs its cell
        // reset, with no reallocation.
        for (Vari* row : list.rows) row[field] = Reset(type);
    });
}

int32_t VList_Append(VListRec& list) {
    return Monitored("ValueList.VList_Append", [&] {
        // Room in the vector comes first: push_back then cannot fail and leave the new block
        // without an owner.
        list.rows.reserve(list.rows.size() + 1);
        Vari* row = nullptr;
        MemAlloc(row, kMaxFields, 177, "ValueList.VList_Append.itemP", MemKind::New);
        for (int32_t f = 0; f < kMaxFields; ++f)
            row[f] = Reset(f < list.fieldCount ? list.types[static_cast<size_t>(f)] : 0);
        list.rows.push_back(row);
        return VList_GetCount(list) - 1;
    });
}

int32_t VList_GetCount(const VListRec& list) { return static_cast<int32_t>(list.rows.size()); }

void VList_SetInt(VListRec& list, int32_t row, int32_t id, int32_t value) {
    Monitored("ValueList.VList_SetInt", [&] {
        Cell cell{};
        if (!FindCell(list, row, id, cell)) return;
        RequireType(cell, vari_type::kInt, 218);
        cell.value->vInt = value;
    });
}

void VList_SetStr(VListRec& list, int32_t row, int32_t id, std::string_view text) {
    Monitored("ValueList.VList_SetStr", [&] {
        Cell cell{};
        if (!FindCell(list, row, id, cell)) return;
        RequireType(cell, vari_type::kString, 262);
        FreeText(*cell.value);
        // One byte more for the closing zero, so an empty text still gets a buffer. The old one is
        // already freed, so the text must not point into it.
        MemAlloc(cell.value->vStr, static_cast<int64_t>(text.size()) + 1, 258, "ValueList.VList_SetStr.valueP^.vStrP",
                 MemKind::String);
        std::memcpy(cell.value->vStr, text.data(), text.size());
        cell.value->vStr[text.size()] = '\0';
    });
}

int32_t VList_GetInt(const VListRec& list, int32_t row, int32_t id, int32_t fallback) {
    return Monitored("ValueList.VList_GetInt", [&] {
        Cell cell{};
        if (!FindCell(list, row, id, cell)) return fallback;
        RequireType(cell, vari_type::kInt, 277);
        return cell.value->vInt;
    });
}

std::string VList_GetStr(const VListRec& list, int32_t row, int32_t id, std::string_view fallback) {
    return Monitored("ValueList.VList_GetStr", [&] {
        Cell cell{};
        if (!FindCell(list, row, id, cell)) return std::string(fallback);
        RequireType(cell, vari_type::kString, 324);
        return cell.value->vStr == nullptr ? std::string() : std::string(cell.value->vStr);
    });
}

int32_t VList_FindInt(const VListRec& list, int32_t id, int32_t value, int32_t fallback) {
    // A row without the field reads a value that can never match.
    const int32_t missing = value == INT32_MIN ? INT32_MAX : value - 1;
    for (int32_t row = 0; row < VList_GetCount(list); ++row)
        if (VList_GetInt(list, row, id, missing) == value) return row;
    return fallback;
}

void VList_Prepare2(VListRec& list) {
    // The rows must go before fieldCount is cleared: with 0 fields VList_Free would find no texts,
    // and their buffers would stay allocated.
    VList_Free(list);
    list.fieldCount = 0;
    VList_AddField(list, 0, vari_type::kString);
    VList_AddField(list, 1, vari_type::kInt);
}

// Needs the fields of VList_Prepare2; without them the row is added but both set calls do nothing.
void VList_Add2(VListRec& list, std::string_view text, int32_t value) {
    const int32_t row = VList_Append(list);
    VList_SetStr(list, row, 0, text);
    VList_SetInt(list, row, 1, value);
}

}  // namespace kiv
