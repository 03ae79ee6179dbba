// RIFF chunks over a file of the file table: descent into a chunk (the next one, or the next
// with an id, or a RIFF or LIST chunk of a form type), ascent out of it, and chunks written with
// their size fixed at the ascent. Positions are 64-bit; sizes are the format's 32-bit fields.
// Bodies of odd size are followed by a pad byte that the size does not count.
#pragma once

#include <cstdint>

#include "formats/ff_basic.h"
#include "foundation/files.h"

namespace kiv {

namespace riff_id {
inline constexpr uint32_t kRiff = FFMakeFourCC('R', 'I', 'F', 'F');
inline constexpr uint32_t kList = FFMakeFourCC('L', 'I', 'S', 'T');
}  // namespace riff_id

struct RiffChunk {
    uint32_t id = 0;
    uint32_t size = 0;       // bytes of the body, the form type of RIFF and LIST chunks included
    uint32_t formType = 0;   // RIFF and LIST chunks
    int64_t dataOffset = 0;  // the body's first byte (the form type of RIFF and LIST chunks)
    bool created = false;    // written by RiffCreateChunk: the ascent fixes its size

    bool HasForm() const { return id == riff_id::kRiff || id == riff_id::kList; }
    int64_t End() const { return dataOffset + size; }
};

enum class RiffFind {
    Next,  // the chunk at the current position
    Id,    // the next chunk with the id
    Riff,  // the next RIFF chunk with the form type
    List,  // the next LIST chunk with the form type
};

enum class RiffResult {
    Ok,
    NotFound,   // the parent or the file ended before such a chunk
    Truncated,  // a chunk passed over runs beyond the end of the file
};

// Reads chunk headers from the current position, passing over the chunks that do not match,
// and leaves the file at the found chunk's body (after its form type). A search stays within
// the parent when one is given; a parent that runs beyond the file ends with the file. Every
// step moves forward by at least a header, so chunks of size 0 end every search.
RiffResult RiffDescend(const OpenFile& file, RiffChunk& chunk, const RiffChunk* parent, RiffFind find,
                       uint32_t want = 0);

// Leaves the chunk: a chunk being read is passed over with its pad byte. A created chunk takes
// the size of what was written up to the current position, writes it into its header when it
// differs, and gets its pad byte; false, with nothing written, when that size exceeds 32 bits.
bool RiffAscend(const OpenFile& file, RiffChunk& chunk);

// Writes the header of chunk (its id, its size, and the form type of RIFF and LIST chunks) at
// the current position.
void RiffCreateChunk(const OpenFile& file, RiffChunk& chunk);

}  // namespace kiv
