/*
 * Turns Sun raster bytes into a Qimg and back, with thin wrappers that work on named files.
 * RASDecode parses the header, reads the colour map, checks the data size against the frame, then
 * unpacks or copies the rows and puts the channels in the image's order. RASEncode writes the same
 * layout in one pass and fills in the data length at the end. Header numbers are big-endian, and
 * rows are padded to an even length in both directions. The one piece of shared state is the
 * output switch that RASSetRLE sets and RASSave reads.
 */
#include "formats/still/ff_ras.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/ff_bounds.h"
#include "formats/still/img_file.h"
#include "formats/still/still_codec.h"
#include "foundation/errors.h"
#include "foundation/memory.h"
#include "media/image.h"

namespace kiv {

namespace {

// Read by RASSave when it encodes; RASEncode takes the choice as a parameter and does not look
// here.
bool byteEncodedOutput = true;

// The escape byte of the byte encoding: 128, 0 is a single 128; 128, n, v is n + 1 copies of v.
constexpr uint8_t kEscape = 128;
// The count byte holds the run length less one, so 255 stands for 256 copies.
constexpr size_t kMaxRun = 256;
// Three coded bytes yield at most kMaxRun bytes. RASDecode uses this ratio as an upper bound: 30
// bytes of data allow for (30 / 3 + 1) * 256 = 2816 bytes of rows.
constexpr size_t kRunBytes = 3;  // escape, count, value
constexpr size_t kPaletteBytes = 768;

struct RowGeometry {
    size_t line = 0;    // bytes of pixels
    size_t padded = 0;  // rows are padded to an even length
};

RowGeometry GeometryOf(uint32_t width, uint32_t depth) {
    const size_t line = size_t{width} * depth / 8;
    return {line, line + (line & 1)};
}

// Decodes until the input is used up or the output is full; what is not reached stays as it is.
void UnpackBytes_(std::span<const uint8_t> in, std::span<uint8_t> out) {
    size_t i = 0;
    size_t o = 0;
    while (i < in.size() && o < out.size()) {
        const uint8_t b = in[i++];
        if (b != kEscape) {
            out[o++] = b;
            continue;
        }
        // An escape cut off by the end of the input produces nothing.
        if (i >= in.size()) break;
        const size_t n = in[i++];
        if (n == 0) {
            out[o++] = kEscape;
            continue;
        }
        if (i >= in.size()) break;
        // A run longer than the space left is clipped, so the write stays inside the output.
        const size_t count = std::min(n + 1, out.size() - o);
        std::memset(out.data() + o, in[i++], count);
        o += count;
    }
}

// Greedy run search: the row 7, 7, 7, 128 becomes 128, 2, 7, 128, 0. Each call sees one row, so
// runs end with it.
void PackBytes_(std::span<const uint8_t> row, ByteWriter& out) {
    size_t i = 0;
    while (i < row.size()) {
        const uint8_t v = row[i];
        size_t j = i + 1;
        while (j < row.size() && row[j] == v && j - i < kMaxRun) ++j;
        const size_t count = j - i;
        if (count >= 2) {
            out.U8(kEscape);
            // The count is at least 2 here, so this byte is at least 1 and can't be mistaken for
            // the 0 that marks a single 128.
            out.U8(static_cast<uint8_t>(count - 1));
            out.U8(v);
        } else {
            out.U8(v);
            // Without the 0 the decoder would take the next value for a run count.
            if (v == kEscape) out.U8(0);
        }
        i = j;
    }
}

using Palette = std::array<uint8_t, kPaletteBytes>;

// Fills the palette for 8-bit images and moves the reader past the map. The map is consumed before
// the depth test, because the pixel data starts behind it whatever the depth.
void ReadPalette_(ByteReader& in, const RASFile& file, Palette& pal) {
    const auto map = in.Bytes(file.mapLength);
    if (file.depth != 8) return;
    // The map holds all reds, then all greens, then all blues. With 48 bytes there are 16 entries:
    // green starts at 16 and blue at 32. Palette entries beyond those keep the caller's zeros.
    const size_t entries = std::min<size_t>(map.size() / 3, 256);
    if (file.mapType != static_cast<uint32_t>(ras::MapType::Rgb) || entries == 0) {
        SetGrayPalette(pal.data());
        return;
    }
    for (size_t i = 0; i < entries; ++i) {
        // The image palette is stored blue, green, red, so the red plane goes to the third byte.
        pal[3 * i + 2] = map[i];
        pal[3 * i + 1] = map[entries + i];
        pal[3 * i] = map[2 * entries + i];
    }
}

// Copies plain rows, choosing the stride from the data that is left. The last row's padding may be
// absent: 5 by 2 pixels at 8 bits need 6 + 5 = 11 bytes for the padded stride, and with 10 bytes
// left the stride is 5.
void ReadStandard_(ByteReader& in, const RowGeometry& geo, Qimg& img) {
    const auto height = static_cast<size_t>(img.height);
    // Files written without row padding are read as they stand.
    const size_t stride = (height - 1) * geo.padded + geo.line <= in.Remaining() ? geo.padded : geo.line;
    const size_t start = in.Pos();
    for (size_t y = 0; y < height; ++y) {
        // Seeking from the common start skips the padding byte that the copy leaves unread.
        in.Seek(start + y * stride);
        in.Copy(ImgRow(img, static_cast<int32_t>(y)));
    }
}

void ReadByteEncoded_(ByteReader& in, const RowGeometry& geo, Qimg& img) {
    const auto height = static_cast<size_t>(img.height);
    // The padding is part of the encoded stream, so a run may cover it.
    Buffer<uint8_t> stream(static_cast<int64_t>(geo.padded * height), 3010, "FF_RAS.RASLoad.cmpsdata");
    // UnpackBytes_ may stop early, and the pixels it does not reach must be zero.
    stream.Zero();
    UnpackBytes_(in.Bytes(in.Remaining()), stream.span());
    for (size_t y = 0; y < height; ++y)
        std::memcpy(ImgRow(img, static_cast<int32_t>(y)).data(), stream.data() + y * geo.padded, geo.line);
}

// X, B, G, R (X, R, G, B for the RGB type) to the image's B, G, R, X; R, G, B to B, G, R.
void ToImageOrder_(const RASFile& file, Qimg& img) {
    const bool rgb = file.type == static_cast<uint32_t>(ras::Type::Rgb);
    const auto bypp = static_cast<size_t>(img.bypp);
    uint8_t* p = img.data;
    for (int64_t i = 0; i < int64_t{img.width} * img.height; ++i, p += bypp) {
        // Rotating first brings 32-bit pixels to the three-colour order of 24-bit ones, so a
        // single swap serves both: X, R, G, B becomes R, G, B, X and then B, G, R, X.
        if (bypp == 4) std::rotate(p, p + 1, p + 4);
        if (rgb && bypp >= 3) std::swap(p[0], p[2]);
    }
}

void WriteRow_(std::span<const uint8_t> row, size_t pad, bool byteEncoded, ByteWriter& out) {
    if (byteEncoded)
        PackBytes_(row, out);
    else
        out.Bytes(row);
    // A zero byte stands for itself in the byte encoding as well.
    out.Fill(pad, 0);
}

}  // namespace

// Fills the structure from 32 bytes of header. A wrong magic number is an error, while an unknown
// type or depth just leaves supported false, so that RASInfo can still describe the file.
void RASReadHeader_(std::span<const uint8_t> bytes, RASFile& file) {
    Monitored("FF_RAS.RASReadHeader_", [&] {
        ByteReader in(bytes, FileError::CannotRead);
        // The caller sets the file size beforehand, so it is carried across the reset.
        const int64_t fileSize = file.fileSize;
        file = RASFile{};
        file.fileSize = fileSize;
        file.magic = in.U32BE();
        if (file.magic != ras::kMagic) SetError(ImageError::InvalidFormat);
        file.width = in.U32BE();
        file.height = in.U32BE();
        file.depth = in.U32BE();
        file.length = in.U32BE();
        file.type = in.U32BE();
        file.mapType = in.U32BE();
        file.mapLength = in.U32BE();
        file.supported = file.type <= static_cast<uint32_t>(ras::Type::Rgb) &&
                         (file.depth == 8 || file.depth == 24 || file.depth == 32);
    });
}

void RASDecode(std::span<const uint8_t> bytes, Qimg& result) {
    Monitored("FF_RAS.RASDecode", [&] {
        RASFile file;
        file.fileSize = static_cast<int64_t>(bytes.size());
        RASReadHeader_(bytes, file);
        if (!file.supported) SetError(ImageError::NotSupported);
        FFCheckFrame(file.width, file.height, static_cast<int32_t>(file.depth / 8));
        ByteReader in(bytes, FileError::CannotRead);
        // The header was parsed through a reader of its own, so this one has to step over it.
        in.Seek(ras::kHeaderSize);
        const RowGeometry geo = GeometryOf(file.width, file.depth);
        const bool byteEncoded = file.type == static_cast<uint32_t>(ras::Type::ByteEncoded);
        Palette palette{};
        // The map must be read before the size checks below, which count the bytes remaining after
        // it.
        ReadPalette_(in, file, palette);
        // The unpadded size is enough here, as ReadStandard_ accepts rows without padding.
        if (!byteEncoded && size_t{file.height} * geo.line > in.Remaining()) SetError(FileError::CannotRead);
        // Encoded data that could not fill the image even with the longest runs is refused before
        // the image is allocated; shorter data decodes as far as it goes.
        if (byteEncoded && geo.padded * file.height > (in.Remaining() / kRunBytes + 1) * kMaxRun)
            SetError(FileError::CannotRead);
        // Decoding goes into a local image, and the caller's image is replaced in the last step,
        // once the pixels are complete.
        Image decoded;
        Qimg& img = *decoded;
        _imgalloc_(img, static_cast<int32_t>(file.width), static_cast<int32_t>(file.height),
                   static_cast<int32_t>(file.depth), 3011, "FF_RAS.RASLoad.img");
        std::memcpy(img.pal, palette.data(), palette.size());
        if (byteEncoded)
            ReadByteEncoded_(in, geo, img);
        else
            ReadStandard_(in, geo, img);
        ToImageOrder_(file, img);
        ImgReplace(result, decoded);
    });
}

void RASEncode(const Qimg& img, bool byteEncoded, ByteWriter& out) {
    Monitored("FF_RAS.RASEncode", [&] {
        if (img.bpp != 8 && img.bpp != 24 && img.bpp != 32) SetError(ImageError::NotSupported);
        const RowGeometry geo = GeometryOf(static_cast<uint32_t>(img.width), static_cast<uint32_t>(img.bpp));
        const bool hasMap = img.bpp == 8;  // a file without a map would read as grey
        out.U32BE(ras::kMagic);
        out.U32BE(static_cast<uint32_t>(img.width));
        out.U32BE(static_cast<uint32_t>(img.height));
        out.U32BE(static_cast<uint32_t>(img.bpp));
        // The data length is not known until the rows are coded, so a zero holds its place and is
        // patched at the end.
        const size_t lengthPos = out.Size();
        out.U32BE(0);
        out.U32BE(static_cast<uint32_t>(byteEncoded ? ras::Type::ByteEncoded : ras::Type::Standard));
        out.U32BE(static_cast<uint32_t>(hasMap ? ras::MapType::Rgb : ras::MapType::None));
        out.U32BE(hasMap ? kPaletteBytes : 0);
        // Planes go out red, green, blue from a palette stored blue first, the reverse of
        // ReadPalette_.
        if (hasMap)
            for (int channel = 2; channel >= 0; --channel)
                for (int i = 0; i < 256; ++i) out.U8(img.pal[3 * i + channel]);
        const size_t dataStart = out.Size();
        Buffer<uint8_t> line(static_cast<int64_t>(geo.line), 3012, "FF_RAS.RASSave.templine");
        for (int32_t y = 0; y < img.height; ++y) {
            auto row = ImgRow(img, y);
            if (img.bpp == 32) {
                std::memcpy(line.data(), row.data(), row.size());
                // Moves each pixel's last byte to the front, B, G, R, X to X, B, G, R, which
                // ToImageOrder_ undoes on reading. The work is done on a copy because the source
                // image is const.
                for (size_t x = 0; x < row.size(); x += 4)
                    std::rotate(line.data() + x, line.data() + x + 3, line.data() + x + 4);
                row = line.span();
            }
            WriteRow_(row, geo.padded - geo.line, byteEncoded, out);
        }
        // Readers of byte-encoded data take this many bytes, so it counts what was written.
        out.PatchU32BE(lengthPos, static_cast<uint32_t>(out.Size() - dataStart));
    });
}

void RASOpen_(RASFile& file, const std::string& name) {
    Monitored("FF_RAS.RASOpen_", [&] {
        FileBytes bytes;
        bytes.Read(name, ras::kHeaderSize);
        // Set before parsing, since RASReadHeader_ preserves this field.
        file.fileSize = bytes.FileSize();
        RASReadHeader_(bytes.Bytes(), file);
    });
}

void RASLoad(const std::string& name, Qimg& img) {
    Monitored("FF_RAS.RASLoad", [&] { LoadDecoded(name, img, RASDecode); });
}

void RASSave(const std::string& name, const Qimg& img) {
    Monitored("FF_RAS.RASSave", [&] {
        SaveEncoded(format_id::kSun, name, img,
                    [](const Qimg& prepared, ByteWriter& out) { RASEncode(prepared, byteEncodedOutput, out); });
    });
}

void RASInfo(const std::string& name, FFInfoRec& info) {
    Monitored("FF_RAS.RASInfo", [&] {
        RASFile file;
        RASOpen_(file, name);
        const bool encoded = file.type == static_cast<uint32_t>(ras::Type::ByteEncoded);
        // Bytes per pixel are rounded up, so a 1-bit file, which RASDecode refuses, is listed with
        // 1 byte.
        SetStillInfo(info, file.fileSize, static_cast<int32_t>(file.width), static_cast<int32_t>(file.height),
                     static_cast<int32_t>((file.depth + 7) / 8), static_cast<int32_t>(file.depth),
                     encoded ? kRleText : "", file.supported);
    });
}

void RASSetRLE(bool on) { byteEncodedOutput = on; }

}  // namespace kiv
