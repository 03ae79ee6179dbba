// What the still-image codecs that decode from and encode to whole byte blocks share: a file (or
// its first bytes) in one block, the Load and Save routines around a codec, and the filling of
// the format information.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "formats/ff_basic.h"
#include "formats/ff_info.h"
#include "foundation/bytes.h"
#include "foundation/memory.h"
#include "media/image.h"

namespace kiv {

// The bytes of one file, read in one piece.
class FileBytes {
public:
    static constexpr int64_t kWhole = std::numeric_limits<int64_t>::max();

    // Reads the first maxBytes of the file (all of a shorter one); file errors are raised.
    void Read(const std::string& name, int64_t maxBytes = kWhole);

    std::span<const uint8_t> Bytes() const { return {block_.data(), static_cast<size_t>(count_)}; }
    int64_t FileSize() const { return fileSize_; }

private:
    Buffer<uint8_t> block_;
    int64_t count_ = 0;
    int64_t fileSize_ = 0;
};

// Replaces the file with the bytes.
void WriteFileBytes(const std::string& name, std::span<const uint8_t> bytes);

// Decodes the whole file into the image.
template <class Decode>
void LoadDecoded(const std::string& name, Qimg& img, Decode&& decode) {
    FileBytes bytes;
    bytes.Read(name);
    decode(bytes.Bytes(), img);
}

// Prepares the image for the format's writer (the accepted depth),
// encodes it and replaces the file with the encoding. The caller's image is not changed.
template <class Encode>
void SaveEncoded(int32_t formatId, const std::string& name, const Qimg& img, Encode&& encode) {
    FFWriteInfo ffi;
    FFInit(formatId, ffi, img, 1);
    ByteWriter out(3001, "FFStill.SaveEncoded.out");
    encode(ffi.image(), out);
    WriteFileBytes(name, out.Data());
    FFDone(ffi);
}

// The fields that every still format's Info routine fills; an empty compression text stays unset.
void SetStillInfo(FFInfoRec& info, int64_t fileSize, int32_t width, int32_t height, int32_t bypp, int32_t bpp,
                  std::string_view compression, bool readable);

}  // namespace kiv
