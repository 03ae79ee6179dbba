/*
 * Moves whole files between disk and memory for the codecs and fills in the information fields
 * common to still images. LoadDecoded reads through FileBytes, and SaveEncoded hands its finished
 * encoding to WriteFileBytes, so the old file is deleted only after encoding has succeeded.
 */
#include "formats/still/still_codec.h"

#include <algorithm>

#include "foundation/errors.h"
#include "foundation/files.h"

namespace kiv {

void FileBytes::Read(const std::string& name, int64_t maxBytes) {
    OpenFile file;
    file.Open(name, file_flags::kRead);
    fileSize_ = file.Size();
    // With a limit, FileSize still reports the full length while Bytes covers just the part read.
    count_ = std::min(fileSize_, maxBytes);
    // An empty file still gets a block, since blocks are never empty.
    block_.Allocate(std::max<int64_t>(count_, 1), 3000, "FFStill.FileBytes.block");
    file.Read({block_.data(), static_cast<size_t>(count_)});
    file.Close();
}

void WriteFileBytes(const std::string& name, std::span<const uint8_t> bytes) {
    FDelete(name);
    OpenFile file;
    file.Open(name, file_flags::kCreate);
    file.Write(bytes);
    file.Close();
}

void SetStillInfo(FFInfoRec& info, int64_t fileSize, int32_t width, int32_t height, int32_t bypp, int32_t bpp,
                  std::string_view compression, bool readable) {
    info.fileSize = static_cast<double>(fileSize);
    info.width = width;
    info.height = height;
    info.bypp = bypp;
    info.bpp = bpp;
    info.frames = 1;
    if (!compression.empty()) info.videoCompression = compression;
    info.hasVideo = width > 0;
    info.videoReadable = readable;
}

}  // namespace kiv
