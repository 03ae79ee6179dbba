// The format descriptor tables: the file name's extension selects a reader in the read table
// and a writer in the write table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "formats/ff_info.h"

namespace kiv {

namespace format_flags {
inline constexpr int32_t kStill = 1;      // still image format
inline constexpr int32_t kMulti = 2;      // multi-frame file
inline constexpr int32_t kSoundOnly = 4;  // sound-only file
inline constexpr int32_t kImages = 8;     // the file carries images
inline constexpr int32_t kAudio = 16;     // the file carries audio
}  // namespace format_flags

// One row of a descriptor table.
struct QffDesc {
    int32_t id = K_AUTO;
    int32_t flags = 0;
    std::string_view extensions;  // with their leading points, one after another: ".bmp.dib.rle"
    std::string_view shortName;
    std::string_view longName;
    std::string_view description;  // the format's display name wherever a file is described
};

enum class DescTable : int32_t { Read = 1, Write = 2 };

// The read table's order is the order in which content sniffing tries the readers.
std::span<const QffDesc> FFDescTable(DescTable table);

// The first row of the table that lists the name's extension; a cleared row with id K_AUTO when
// none does or the name has no extension. Letter case is ignored.
QffDesc FFFindDesc(std::string_view fileName, DescTable table);
int32_t FFGetFmtID(std::string_view fileName, DescTable table);
bool FFCanSave(int32_t formatId);
// The flags of the id's row; K_AUTO for K_AUTO and for an id without a row.
int32_t FFGetFlags(int32_t formatId, DescTable table);

}  // namespace kiv
