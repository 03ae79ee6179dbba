/*
 * Checks a file's stored size against the geometry in its record, then moves blocks and pixel rows
 * between the file and an image. The opener calls ImgFileOpen for the size and must fill in the
 * data offset, row length, height and row order before the checks and row reads, which are
 * computed from them.
 */
#include "formats/still/img_file.h"

#include <cstring>
#include <filesystem>

#include "formats/ff_bounds.h"
#include "foundation/errors.h"

namespace kiv {

void ImgFileOpen(ImgFile& f, const std::string& name) {
    f.file.Open(name, file_flags::kRead);
    f.fileSize = f.file.Size();
}

Buffer<uint8_t> ImgFileRead(const ImgFile& f, int64_t offset, int64_t count, std::string_view blockName) {
    if (offset < 0 || count < 0 || offset + count > f.fileSize) SetError(FileError::CannotRead);
    Buffer<uint8_t> block;
    // An empty request returns a block that was never allocated.
    if (count == 0) return block;
    block.Allocate(count, 2001, blockName);
    f.file.Seek(offset);
    f.file.Read(block.span());
    return block;
}

Buffer<uint8_t> ImgFileBody(const ImgFile& f, int64_t tail) {
    // With 100 bytes, data at 90 and a tail of 26 the size is -16, which gives an empty block;
    // data starting at 120 is still refused by ImgFileRead.
    const int64_t size = f.fileSize - f.dataOffset - tail;
    return ImgFileRead(f, f.dataOffset, size > 0 ? size : 0, "ConForm.GetCmpsData_.imgf.CmpsData");
}

void ImgFileAlloc(const ImgFile& f, Qimg& img, int32_t bpp, std::string_view blockName) {
    _imgalloc_(img, f.width, f.height, bpp, 2002, blockName);
    std::memset(img.data, 0, static_cast<size_t>(img.size));
}

void ImgFileCheckRows(const ImgFile& f, int64_t pad) {
    // The last row needs no padding after it.
    const int64_t available = f.fileSize - f.dataOffset + pad;
    // Rows of 5 bytes with pad 3 and height 2 need 13 bytes: (13 + 3) / 8 = 2 passes, while 12
    // bytes give 1 and fail. Dividing avoids the product of height and stride.
    const int64_t stride = f.lineBytes + pad;
    if (available < 0 || stride < 1 || available / stride < f.height) SetError(FileError::CannotRead);
}

void ImgFileCheckPacked(const ImgFile& f, int64_t ratio) {
    if (!FFDescribable(f.lineBytes, f.height, 1, f.fileSize - f.dataOffset, {ratio, 1}))
        SetError(FileError::CannotRead);
}

void ImgFileReadRows(const ImgFile& f, Qimg& img, int64_t pad) {
    f.file.Seek(f.dataOffset);
    // The block has at least one byte even without padding.
    Buffer<uint8_t> skip(pad > 0 ? pad : 1, 2003, "ConForm.ReadRows_.pad");
    for (int32_t i = 0; i < f.height; ++i) {
        const int32_t y = f.bottomUp ? f.height - 1 - i : i;
        f.file.Read(ImgRow(img, y).first(static_cast<size_t>(f.lineBytes)));
        if (pad > 0 && i + 1 < f.height) f.file.Read(skip.span().first(static_cast<size_t>(pad)));
    }
}

void ImgFileInfo(const ImgFile& f, FFInfoRec& info, bool compressedText, bool hasVideo) {
    info.fileSize = static_cast<double>(f.fileSize);
    info.width = f.width;
    info.height = f.height;
    info.bypp = f.bypp;
    info.bpp = f.bpp;
    info.frames = 1;
    if (compressedText) info.videoCompression = kRleText;
    info.hasVideo = hasVideo;
    info.videoReadable = f.supported;
}

void ImgWriteRows(const OpenFile& out, const Qimg& img, int64_t pad) {
    // Pad can be at most 4, the length of this array.
    static constexpr uint8_t kZeros[4] = {};
    for (int32_t y = img.height - 1; y >= 0; --y) {
        out.Write(ImgRow(img, y));
        if (pad > 0) out.Write(std::span(kZeros).first(static_cast<size_t>(pad)));
    }
}

void ImgCreate(OpenFile& out, const std::string& name) {
    std::error_code ignored;
    if (std::filesystem::exists(name, ignored)) FDelete(name);
    out.Open(name, file_flags::kCreate);
}

}  // namespace kiv
