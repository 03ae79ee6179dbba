/*
 * Keeps the geometry, pixel block and palette of an image record in step while it is allocated,
 * copied, exchanged or freed. Blocks come from the memory manager, and a record may instead point
 * at caller memory, marked by userOwned. ImgCopy puts a copy together from three steps: geometry,
 * pixels, then palette. The rest are small helpers for palettes, colour values and rows of packed
 * pixels.
 */
#include "media/image.h"

#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "foundation/misc.h"

namespace kiv {

void _imgalloc_(Qimg& img, int32_t width, int32_t height, int32_t bpp, int32_t id, std::string_view name) {
    Monitored("ImgBasic._imgalloc_", [&] {
        if (width < 1 || height < 1) SetError(GeneralError::OutOfRange);
        const std::optional<int64_t> size = CheckedProduct({width, height, BytesPerPixel(bpp)});
        // Sizes are stored in 32 bits, so 30000 x 30000 at 24 bits, 2.7 billion bytes, is refused.
        // A depth of 0 gives a product of 0 and is refused as well.
        if (!size || *size < 1 || *size > std::numeric_limits<int32_t>::max()) SetError(MemoryError::InvalidRequest);
        // The record is changed only after the allocation, through this local pointer, so a
        // failure leaves img intact.
        void* block = MemIsAllocated(img.data) ? img.data : nullptr;
        _memalloc_(block, *size, id, "(ImgAlloc):" + std::string(name), MemKind::Change);
        img.data = static_cast<uint8_t*>(block);
        img.size = static_cast<int32_t>(*size);
        ImgSetDims(img, width, height, bpp);
        img.userOwned = KIV_FALSE;
    });
}

// Clears geometry, palette and data pointer without freeing anything, so the block must already be
// freed or belong to another record.
void ImgZero(Qimg& img) { img = Qimg{}; }

void ImgFree(Qimg& img) {
    TraceEnter("ImgBasic.ImgFree");
    MemFree(img.data);
    ImgZero(img);
    TraceLeave();
}

bool ImgIsAllocated(const Qimg& img) { return img.userOwned != 0 || MemIsAllocated(img.data); }

void ImgSetDims(Qimg& img, int32_t width, int32_t height, int32_t bpp) {
    img.width = width;
    img.height = height;
    img.bypp = BytesPerPixel(bpp);
    img.bpp = bpp;
    // For a registered block the size belongs to the allocation and is left alone; for caller
    // memory the geometry is the only source of a size.
    if (img.userOwned == 0) return;
    // Geometry that no block can hold leaves no bytes to use.
    const std::optional<int64_t> size = CheckedProduct({width, height, img.bypp});
    img.size = size && *size >= 0 && *size <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(*size) : 0;
}

// Leaves data, size and palette alone, so the new geometry need not match the block of dst until
// pixels are allocated for it.
void ImgCopyInfo(const Qimg& src, Qimg& dst) {
    if (&src == &dst) return;
    dst.width = src.width;
    dst.height = src.height;
    dst.bypp = src.bypp;
    dst.bpp = src.bpp;
}

void ImgCopyPalette(const Qimg& src, Qimg& dst) {
    Monitored("ImgBasic.ImgCopyPalette", [&] {
        if (&src != &dst && src.bpp == 8) std::memcpy(dst.pal, src.pal, sizeof dst.pal);
    });
}

void ImgCopyData(const Qimg& src, Qimg& dst) {
    Monitored("ImgBasic.ImgCopyData", [&] {
        if (&src == &dst) return;
        if (ImgPixelCount(src) == 0) SetError(GeneralError::OutOfRange);  // nothing to copy from
        _imgalloc_(dst, src.width, src.height, src.bpp, 330, "ImgBasic.ImgCopyData.dest");
        // Copies the bytes that the geometry needs; the size of src may be larger.
        std::memcpy(dst.data, src.data, static_cast<size_t>(dst.size));
    });
}

void ImgCopy(const Qimg& src, Qimg& dst) {
    TraceEnter("ImgBasic.ImgCopy");
    if (&src != &dst) {
        ImgCopyInfo(src, dst);
        ImgCopyData(src, dst);
        ImgCopyPalette(src, dst);
    }
    TraceLeave();
}

void ImgXchg(Qimg& a, Qimg& b) {
    Monitored("ImgBasic.ImgXchg", [&] {
        // The swap below carries the data pointers along with the records, so these locals serve
        // only for the MemXchg call.
        void* first = a.data;
        void* second = b.data;
        MemXchg(first, second);
        std::swap(a, b);
    });
}

// pal must have room for 768 bytes, three equal ones per entry.
void SetGrayPalette(uint8_t* pal) {
    for (size_t i = 0; i < 256; ++i) std::memset(pal + 3 * i, static_cast<int>(i), 3);
}

void SetInvGrayPalette(uint8_t* pal) {
    for (size_t i = 0; i < 256; ++i) std::memset(pal + 3 * i, static_cast<int>(255 - i), 3);
}

// Red is the lowest byte: 0x00FF8000 gives r = 0, g = 128, b = 255.
void SplitRGB(uint32_t colour, int32_t& r, int32_t& g, int32_t& b) {
    r = static_cast<int32_t>(colour & 0xFF);
    g = static_cast<int32_t>((colour >> 8) & 0xFF);
    b = static_cast<int32_t>((colour >> 16) & 0xFF);
}

// The shift leaves the low three bits at 0, so full intensity 31 becomes 248, not 255. The buffers
// must be apart: output grows by 3 bytes for every 2 read and would overrun the source.
void Conv15To24(int64_t count, uint8_t* dst, const uint8_t* src) {
    for (int64_t i = 0; i < count; ++i, src += 2, dst += 3) {
        const auto w = static_cast<uint32_t>(src[0] | src[1] << 8);
        dst[0] = static_cast<uint8_t>((w & 0x1F) << 3);
        dst[1] = static_cast<uint8_t>(((w >> 5) & 0x1F) << 3);
        dst[2] = static_cast<uint8_t>(((w >> 10) & 0x1F) << 3);
    }
}

void Conv16To24(int64_t count, uint8_t* dst, const uint8_t* src) {
    for (int64_t i = 0; i < count; ++i, src += 2, dst += 3) {
        const auto w = static_cast<uint32_t>(src[0] | src[1] << 8);
        dst[0] = static_cast<uint8_t>((w & 0x1F) << 3);
        // Green has six bits here, so it is shifted by 2 and its maximum 63 becomes 252.
        dst[1] = static_cast<uint8_t>(((w >> 5) & 0x3F) << 2);
        dst[2] = static_cast<uint8_t>(((w >> 11) & 0x1F) << 3);
    }
}

void Conv32To24(int64_t count, uint8_t* dst, const uint8_t* src) {
    for (int64_t i = 0; i < count; ++i, src += 4, dst += 3) std::memcpy(dst, src, 3);
}

}  // namespace kiv
