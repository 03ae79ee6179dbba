/*
 * Loads and saves Targa images, colour-mapped or true-colour, plain or run-length coded. TGAOpen_
 * turns the header into the offsets, sizes and orientation flags of an ImgFile, and both TGALoad_
 * and TGAInfo build on it. Loading brings the file's row and pixel order to that of the image;
 * saving writes bottom-up rows with descriptor 0. The switch set by TGASetRLE decides whether
 * TGASave_ packs the rows.
 */
#include "formats/still/ff_tga.h"

#include <cstring>
#include <limits>

#include "formats/ff_basic.h"
#include "formats/still/orientation.h"
#include "formats/still/pixel_cursor.h"
#include "foundation/bytes.h"
#include "foundation/errors.h"

namespace kiv {
namespace {

constexpr int64_t kHeaderBytes = 18;
constexpr uint8_t kColourMapped = 1;
constexpr uint8_t kTrueColour = 2;
constexpr uint8_t kRleFlag = 8;
constexpr uint8_t kTopDown = 32;      // descriptor bit: the first stored row is the top row
constexpr uint8_t kRightToLeft = 16;  // descriptor bit: a row's first stored pixel is its rightmost
// A packet header keeps the pixel count less one in 7 bits.
constexpr int32_t kMaxPacket = 128;

bool tgaRle = true;

// Entries are placed from firstPalIndex on, and those that would land past 255 are dropped. The
// caller asks for this only when palBytes is above 0, which also means the entry size used as a
// divisor is not 0.
void ReadPalette(const ImgFile& f, Qimg& img) {
    const Buffer<uint8_t> map = ImgFileRead(f, f.palOffset, f.palBytes, "ConForm.TGALoad_.pal");
    const int64_t entries = f.palBytes / f.palEntryBytes;
    for (int64_t i = 0; i < entries && f.firstPalIndex + i < 256; ++i) {
        const uint8_t* e = map.data() + i * f.palEntryBytes;
        uint8_t* p = img.pal + 3 * (f.firstPalIndex + i);
        // Two-byte entries hold 5 bits per colour, blue lowest. The word 0x7C00 has red 31, which
        // becomes 31 << 3 = 248.
        if (f.palEntryBytes == 2) {
            const auto w = static_cast<uint32_t>(e[0] | e[1] << 8);
            p[0] = static_cast<uint8_t>((w & 0x1F) << 3);
            p[1] = static_cast<uint8_t>(((w >> 5) & 0x1F) << 3);
            p[2] = static_cast<uint8_t>(((w >> 10) & 0x1F) << 3);
        } else if (f.palEntryBytes >= 3) {
            // Wider entries are already in blue, green, red order; a fourth byte is ignored.
            std::memcpy(p, e, 3);
        }
    }
}

// Packets: a header with bit 7 set repeats the one pixel that follows (header & 127) + 1 times;
// otherwise header + 1 pixels follow. Decoding ends when the input is used up or the image is full.
void DecodeRle(std::span<const uint8_t> body, Qimg& img, bool bottomUp) {
    PixelCursor out(img, bottomUp);
    const auto bypp = static_cast<size_t>(img.bypp);
    size_t pos = 0;
    while (!out.Full() && pos < body.size()) {
        const uint8_t header = body[pos++];
        const int32_t count = (header & 0x7F) + 1;
        const bool run = (header & 0x80) != 0;
        for (int32_t i = 0; i < count && !out.Full(); ++i) {
            // Input that ends inside a pixel stops the decoding, and the pixels decoded so far are
            // kept.
            if (pos + bypp > body.size()) return;
            std::memcpy(out.Next(), body.data() + pos, bypp);
            // A raw packet advances with every pixel, while a run rereads the same one and steps
            // over it after the loop.
            if (!run) pos += bypp;
        }
        if (run) pos += bypp;
    }
}

// A 15-bit image keeps bit 15 clear.
void ClearTopBits(Qimg& img) {
    // Pixels are two bytes, low byte first, so bit 15 is the top bit of each odd byte.
    for (int64_t i = 1; i < img.size; i += 2) img.data[i] &= 0x7F;
}

bool PixelsEqual(const uint8_t* a, const uint8_t* b, size_t bypp) { return std::memcmp(a, b, bypp) == 0; }

// One row in packets that never cross rows: runs of 2 to 128 equal pixels, raw packets of up to
// 128 pixels in between.
void EncodeRow(std::span<const uint8_t> row, size_t bypp, ByteWriter& out) {
    // For the pixels A, A, A, B, C, C the packets are 0x82 A, 0x00 B and 0x81 C.
    const size_t n = row.size() / bypp;
    const uint8_t* px = row.data();
    size_t i = 0;
    while (i < n) {
        size_t count = 1;
        if (i + 1 < n && PixelsEqual(px + i * bypp, px + (i + 1) * bypp, bypp)) {
            while (i + count < n && count < kMaxPacket && PixelsEqual(px + i * bypp, px + (i + count) * bypp, bypp))
                ++count;
            // Headers run from 0x81 for 2 pixels to 0xFF for 128.
            out.U8(static_cast<uint8_t>(0x80 + count - 1));
            out.Bytes(row.subspan(i * bypp, bypp));
        } else {
            // A raw packet stops in front of the next equal pair, leaving that pair to start a run
            // packet. The last pixel of the row has no successor and is taken as it is.
            while (i + count < n && count < kMaxPacket &&
                   !(i + count + 1 < n && PixelsEqual(px + (i + count) * bypp, px + (i + count + 1) * bypp, bypp)))
                ++count;
            out.U8(static_cast<uint8_t>(count - 1));
            out.Bytes(row.subspan(i * bypp, count * bypp));
        }
        i += count;
    }
}

}  // namespace

void TGAOpen_(ImgFile& f, const std::string& name) {
    Monitored("ConForm.TGAOpen_", [&] {
        f = ImgFile{};
        ImgFileOpen(f, name);
        const Buffer<uint8_t> header = ImgFileRead(f, 0, kHeaderBytes, "ConForm.TGAOpen_.header");
        ByteReader r(header.span(), FileError::CannotRead);
        const uint8_t idLength = r.U8();
        const uint8_t mapType = r.U8();
        const uint8_t imageType = r.U8();
        f.firstPalIndex = r.U16LE();
        const uint16_t mapLength = r.U16LE();
        const uint8_t entryBits = r.U8();
        r.Skip(4);  // origin
        f.width = r.U16LE();
        f.height = r.U16LE();
        const uint8_t depth = r.U8();
        const uint8_t descriptor = r.U8();
        // Types 9 and 10 are the coded forms of 1 and 2, so clearing the flag leaves two cases to
        // test.
        const uint8_t baseType = imageType & ~kRleFlag;
        if (baseType != kColourMapped && baseType != kTrueColour) SetError(ImageError::InvalidFormat);
        f.compressed = (imageType & kRleFlag) != 0;
        // 16-bit pixels are handled as 15-bit ones; the spare bit is cleared after loading.
        f.bpp = depth == 16 ? 15 : depth;
        f.bypp = BytesPerPixel(depth);
        f.lineBytes = int64_t{f.width} * f.bypp;
        f.bottomUp = (descriptor & kTopDown) == 0;
        f.rightToLeft = (descriptor & kRightToLeft) != 0;
        // The identification text lies between header and palette. With 10 bytes of it and 256
        // three-byte entries, the palette starts at 28 and the pixels at 28 + 768 = 796.
        f.palOffset = kHeaderBytes + idLength;
        f.palEntryBytes = BytesPerPixel(entryBits);
        // A palette in a true-colour file counts too, because the pixel data lies behind it.
        f.palBytes = mapType != 0 ? int64_t{mapLength} * f.palEntryBytes : 0;
        f.dataOffset = f.palOffset + f.palBytes;
        // Colour-mapped pixels are 8-bit indices; true-colour pixels hold 15 to 32 bits.
        const bool depthFits = baseType == kColourMapped ? depth == 8 : f.bypp >= 2 && f.bypp <= 4 && depth >= 15;
        // A size or depth that does not fit clears the flag instead of failing, so TGAInfo can
        // still describe the file and TGALoad_ does the refusing.
        f.supported = depthFits && f.width >= 1 && f.height >= 1;
    });
}

void TGALoad_(const std::string& name, Qimg& img) {
    Monitored("ConForm.TGALoad_", [&] {
        ImgFile f;
        TGAOpen_(f, name);
        if (!f.supported) SetError(ImageError::NotSupported);
        // The header's dimensions are checked against the file before memory is allocated for
        // them.
        if (f.compressed)
            ImgFileCheckPacked(f, kMaxPacket);  // a header and one pixel give a whole packet
        else
            ImgFileCheckRows(f, 0);
        Image result;
        ImgFileAlloc(f, *result, f.bpp, "ConForm.TGALoad_.img");
        if (f.palBytes > 0) ReadPalette(f, *result);
        if (f.compressed) {
            const Buffer<uint8_t> body = ImgFileBody(f, 0);
            DecodeRle(body.span(), *result, f.bottomUp);
        } else {
            ImgFileReadRows(f, *result, 0);
        }
        if (f.bpp == 15) ClearTopBits(*result);
        // Mirroring comes once all pixels are in place, since a coded packet may continue from one
        // row into the next.
        if (f.rightToLeft) ImgOrient(*result, kOrientMirrored);
        // The caller's image is replaced last, when the new one is complete.
        ImgReplace(img, result);
    });
}

void TGAInfo(const std::string& name, FFInfoRec& info) {
    Monitored("ConForm.TGAInfo", [&] {
        ImgFile f;
        TGAOpen_(f, name);
        ImgFileInfo(f, info, f.compressed, f.bpp >= 1 && f.bpp <= 32);
    });
}

void TGASave_(const std::string& name, const Qimg& img) {
    Monitored("ConForm.TGASave_", [&] {
        FFWriteInfo prepared;
        FFInit(format_id::kTga, prepared, img, 1);
        // From here on the prepared image is written, not the argument, and its depth decides the
        // header.
        const Qimg& src = prepared.image();
        // The header has 16 bits for each side.
        if (src.width > std::numeric_limits<uint16_t>::max() || src.height > std::numeric_limits<uint16_t>::max())
            SetError(GeneralError::OutOfRange);
        const bool mapped = src.bpp == 8;
        ByteWriter out(2004, "ConForm.TGASave_.imgf.CmpsData");
        out.U8(0);
        out.U8(mapped ? 1 : 0);
        // Yields 1 or 2 for plain rows and 9 or 10 for coded ones.
        out.U8(static_cast<uint8_t>((mapped ? kColourMapped : kTrueColour) + (tgaRle ? kRleFlag : 0)));
        out.U16LE(0);
        out.U16LE(mapped ? 256 : 0);
        out.U8(mapped ? 24 : 0);
        out.U16LE(0);
        out.U16LE(0);
        out.U16LE(static_cast<uint16_t>(src.width));
        out.U16LE(static_cast<uint16_t>(src.height));
        // A 15-bit image is declared with the 16 bits its pixels take up, which TGAOpen_ maps back
        // to 15.
        out.U8(static_cast<uint8_t>(src.bpp == 15 ? 16 : 8 * src.bypp));
        // With both direction bits clear, rows are stored from the bottom up and pixels from left
        // to right, so the loop below starts at the last row.
        out.U8(0);
        if (mapped) out.Bytes(src.pal);
        OpenFile file;
        ImgCreate(file, name);
        file.Write(out.Data());
        if (tgaRle) {
            for (int32_t y = src.height - 1; y >= 0; --y) {
                // The writer served for the header and is reused for each row, so what has already
                // been written to the file must be dropped first.
                out.Clear();
                EncodeRow(ImgRow(src, y), static_cast<size_t>(src.bypp), out);
                file.Write(out.Data());
            }
        } else {
            ImgWriteRows(file, src, 0);
        }
        file.Close();
        FFDone(prepared);
    });
}

// Affects later saves only; loading takes the coding from the file's type byte.
void TGASetRLE(bool on) { tgaRle = on; }

}  // namespace kiv
