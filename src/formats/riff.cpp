/*
 * Walks and writes RIFF chunks through the file's current position, which the functions share as
 * their only cursor. Reading pairs RiffDescend with RiffAscend to enter and leave a chunk; writing
 * pairs RiffCreateChunk with RiffAscend, and nested chunks must be ascended from the inside out so
 * that the outer size covers them.
 */
#include "formats/riff.h"

#include <algorithm>
#include <array>
#include <limits>

namespace kiv {
namespace {

constexpr int64_t kHeaderBytes = 8;
constexpr int64_t kFormBytes = 4;

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool ReadU32(const OpenFile& file, uint32_t& value) {
    std::array<uint8_t, 4> bytes{};
    int64_t got = 0;
    if (!file.ReadEx(bytes, got)) return false;
    value = Le32(bytes.data());
    return true;
}

void WriteU32(const OpenFile& file, uint32_t value) {
    const std::array<uint8_t, 4> bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                       static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    file.Write(bytes);
}

bool Matches(const RiffChunk& chunk, RiffFind find, uint32_t want) {
    switch (find) {
        case RiffFind::Next: return true;
        case RiffFind::Id: return chunk.id == want;
        case RiffFind::Riff: return chunk.id == riff_id::kRiff && chunk.formType == want;
        case RiffFind::List: return chunk.id == riff_id::kList && chunk.formType == want;
    }
    return false;
}

// Rounds a file position up to even: 13 becomes 14, and 14 stays. This matches the pad byte that
// RiffAscend writes by size as long as bodies start at even offsets.
int64_t Padded(int64_t end) { return end + (end & 1); }

}  // namespace

RiffResult RiffDescend(const OpenFile& file, RiffChunk& chunk, const RiffChunk* parent, RiffFind find, uint32_t want) {
    const int64_t fileEnd = file.Size();
    const int64_t limit = parent != nullptr ? std::min(parent->End(), fileEnd) : fileEnd;
    for (int64_t pos = file.Pos(); pos >= 0 && pos + kHeaderBytes <= limit;) {
        RiffChunk found;
        if (!ReadU32(file, found.id) || !ReadU32(file, found.size)) return RiffResult::NotFound;
        found.dataOffset = pos + kHeaderBytes;
        if (found.HasForm() && (found.size < kFormBytes || !ReadU32(file, found.formType))) return RiffResult::NotFound;
        // The caller's chunk is assigned only on a match and keeps its old contents otherwise.
        if (Matches(found, find, want)) {
            chunk = found;
            return RiffResult::Ok;
        }
        // A RIFF or LIST chunk that does not match is skipped with its whole body, so the search
        // sees siblings and never looks inside them. To search within one, descend into it first.
        pos = Padded(found.End());
        if (pos > fileEnd) return RiffResult::Truncated;
        file.Seek(pos);
    }
    return RiffResult::NotFound;
}

bool RiffAscend(const OpenFile& file, RiffChunk& chunk) {
    if (!chunk.created) {
        file.Seek(Padded(chunk.End()));
        return true;
    }
    const int64_t end = file.Pos();
    const int64_t size = end - chunk.dataOffset;
    // Tested before any write. A negative size means that the position lies before the body.
    if (size < 0 || size > std::numeric_limits<uint32_t>::max()) return false;
    if (size != chunk.size) {
        chunk.size = static_cast<uint32_t>(size);
        // The size field is the four bytes directly before the body.
        file.Seek(chunk.dataOffset - kFormBytes);
        WriteU32(file, chunk.size);
        file.Seek(end);
    }
    // Written after the size is settled, so it is not counted: a body of 5 bytes records 5 and
    // takes up 6.
    if ((size & 1) != 0) file.Write(std::array<uint8_t, 1>{0});
    // From now on the chunk counts as one being read, and a second ascent merely seeks past it.
    chunk.created = false;
    return true;
}

// A size that the caller already knows can be set beforehand; when it proves right, RiffAscend
// need not go back to the header. For RIFF and LIST, dataOffset points at the form type, so the
// size includes those four bytes.
void RiffCreateChunk(const OpenFile& file, RiffChunk& chunk) {
    const int64_t pos = file.Pos();
    WriteU32(file, chunk.id);
    WriteU32(file, chunk.size);
    if (chunk.HasForm()) WriteU32(file, chunk.formType);
    chunk.dataOffset = pos + kHeaderBytes;
    chunk.created = true;
}

}  // namespace kiv
