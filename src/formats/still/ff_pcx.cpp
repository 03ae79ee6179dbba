#include "formats/still/ff_pcx.h"

#include <algorithm>
#include <limits>

#include "formats/ff_basic.h"
#include "foundation/bytes.h"
#include "foundation/errors.h"

namespace kiv {
namespace {

constexpr int64_t kHeaderBytes = 128;
constexpr uint8_t kManufacturer = 10;
constexpr uint8_t kPaletteMarker = 12;
constexpr int64_t kPaletteBytes = 768;
constexpr uint8_t kRunFlag = 192;  // a byte of 192 or more counts the copies of the next byte
constexpr int32_t kMaxRun = 63;

// 256 colour triples with the first and third byte exchanged: R, G, B to B, G, R and back.
void SwapTriples(const uint8_t* in, uint8_t* out) {
    for (size_t i = 0; i < size_t{3} * 256; i += 3) {
        out[i] = in[i + 2];
        out[i + 1] = in[i + 1];
        out[i + 2] = in[i];
    }
}

// The palette stored after the body of an 8-bit file: a marker byte and 256 R, G, B triples.
void ReadPalette(const ImgFile& f, Qimg& img) {
    const Buffer<uint8_t> rgb = ImgFileRead(f, f.fileSize - kPaletteBytes, kPaletteBytes, "ConForm.PCXLoad_.pal");
    SwapTriples(rgb.data(), img.pal);
}

// Decodes stored lines until the image is complete or the input ends; the rest stays zero.
void DecodeBody(const ImgFile& f, std::span<const uint8_t> body, Qimg& img) {
    Buffer<uint8_t> line(f.lineBytes, 2011, "ConForm.PCXLoad_.line");
    int64_t fill = 0;
    int32_t y = 0;
    size_t pos = 0;
    while (y < img.height && pos < body.size()) {
        uint8_t value = body[pos++];
        int64_t count = 1;
        if (value >= kRunFlag) {
            if (pos >= body.size()) break;
            count = value & kMaxRun;
            value = body[pos++];
        }
        for (; count > 0 && y < img.height; --count) {
            line[fill++] = value;
            if (fill < f.lineBytes) continue;
            const std::span<uint8_t> row = ImgRow(img, y++);
            const int32_t w = img.width;
            if (img.bypp == 1) {
                std::copy_n(line.data(), w, row.data());
            } else {
                for (size_t x = 0; x < static_cast<size_t>(w); ++x) {
                    row[3 * x] = line[2 * f.planeBytes + static_cast<int64_t>(x)];
                    row[3 * x + 1] = line[f.planeBytes + static_cast<int64_t>(x)];
                    row[3 * x + 2] = line[static_cast<int64_t>(x)];
                }
            }
            fill = 0;
        }
    }
}

// Runs of 2 to 63 equal bytes as (192 + count, byte); a single byte below 192 as itself, a
// single byte of 192 or more as (193, byte).
void EncodeLine(std::span<const uint8_t> line, ByteWriter& out) {
    size_t i = 0;
    while (i < line.size()) {
        size_t count = 1;
        while (i + count < line.size() && count < kMaxRun && line[i + count] == line[i]) ++count;
        if (count > 1 || line[i] >= kRunFlag) out.U8(static_cast<uint8_t>(kRunFlag + count));
        out.U8(line[i]);
        i += count;
    }
}

}  // namespace

void PCXOpen_(ImgFile& f, const std::string& name) {
    Monitored("ConForm.PCXOpen_", [&] {
        f = ImgFile{};
        ImgFileOpen(f, name);
        const Buffer<uint8_t> header = ImgFileRead(f, 0, kHeaderBytes, "ConForm.PCXOpen_.header");
        ByteReader r(header.span(), FileError::CannotRead);
        if (r.U8() != kManufacturer) SetError(ImageError::InvalidFormat);
        r.Skip(1);  // version
        const uint8_t encoding = r.U8();
        const uint8_t planeBits = r.U8();
        const int32_t xMin = r.U16LE();
        const int32_t yMin = r.U16LE();
        const int32_t xMax = r.U16LE();
        const int32_t yMax = r.U16LE();
        const int32_t field12 = r.U16LE();
        const int32_t field14 = r.U16LE();
        r.Seek(65);
        const uint8_t planes = r.U8();
        const int64_t planeBytes = r.U16LE();
        const uint16_t paletteInfo = r.U16LE();
        f.width = xMax - xMin + 1;
        f.height = yMax - yMin + 1;
        f.bpp = 8 * planes;
        f.bypp = planes;
        f.dataOffset = kHeaderBytes;
        // Files of an older layout put the three planes of an odd-width line one after another,
        // each width bytes long, and the padding at the end of the line; they carry the size at
        // offsets 12 and 14 and 0 as palette information.
        const bool packedPlanes =
            f.width % 2 == 1 && planes == 3 && field12 == f.width && field14 == f.height && paletteInfo == 0;
        f.planeBytes = packedPlanes ? f.width : planeBytes;
        f.lineBytes = packedPlanes ? int64_t{f.width + 1} * planes : planeBytes * planes;
        if (planes == 1) f.palBytes = kPaletteBytes;
        f.supported = planeBits == 8 && (planes == 1 || planes == 3) && encoding == 1 && f.width >= 1 &&
                      f.height >= 1 && f.planeBytes >= f.width;
    });
}

void PCXLoad_(const std::string& name, Qimg& img) {
    Monitored("ConForm.PCXLoad_", [&] {
        ImgFile f;
        PCXOpen_(f, name);
        if (!f.supported) SetError(ImageError::NotSupported);
        const int64_t tail = f.palBytes > 0 ? kPaletteBytes + 1 : 0;
        if (f.fileSize < f.dataOffset + tail) SetError(ImageError::CannotDecompress);
        ImgFileCheckPacked(f, kMaxRun / 2 + 1);  // two bytes give a run of up to 63
        Image result;
        ImgFileAlloc(f, *result, f.bpp, "ConForm.PCXLoad_.img");
        if (f.palBytes > 0) ReadPalette(f, *result);
        const Buffer<uint8_t> body = ImgFileBody(f, tail);
        DecodeBody(f, body.span(), *result);
        ImgReplace(img, result);
    });
}

void PCXInfo(const std::string& name, FFInfoRec& info) {
    Monitored("ConForm.PCXInfo", [&] {
        ImgFile f;
        PCXOpen_(f, name);
        ImgFileInfo(f, info, true, f.width >= 1 && f.height >= 1);
    });
}

void PCXSave_(const std::string& name, const Qimg& img) {
    Monitored("ConForm.PCXSave_", [&] {
        FFWriteInfo prepared;
        FFInit(format_id::kPcx, prepared, img, 1);
        const Qimg& src = prepared.image();
        const int32_t planeBytes = src.width + src.width % 2;
        if (planeBytes > std::numeric_limits<uint16_t>::max() || src.height > std::numeric_limits<uint16_t>::max() + 1)
            SetError(GeneralError::OutOfRange);
        ByteWriter out(2012, "ConForm.PCXSave_.imgf.CmpsData");
        out.U8(kManufacturer);
        out.U8(5);
        out.U8(1);
        out.U8(8);
        out.U16LE(0);
        out.U16LE(0);
        out.U16LE(static_cast<uint16_t>(src.width - 1));
        out.U16LE(static_cast<uint16_t>(src.height - 1));
        out.U16LE(static_cast<uint16_t>(src.width));
        out.U16LE(static_cast<uint16_t>(src.height));
        out.Fill(49, 0);  // 16-colour palette and reserved byte
        out.U8(static_cast<uint8_t>(src.bypp));
        out.U16LE(static_cast<uint16_t>(planeBytes));
        out.U16LE(1);  // palette information: colour
        out.Fill(static_cast<size_t>(kHeaderBytes) - out.Size(), 0);
        OpenFile file;
        ImgCreate(file, name);
        file.Write(out.Data());
        // Each line holds its planes (red, green, blue for 24 bits), each padded to planeBytes.
        Buffer<uint8_t> line(int64_t{planeBytes} * src.bypp, 2013, "ConForm.PCXSave_.tmplin");
        line.Zero();
        for (int32_t y = 0; y < src.height; ++y) {
            const std::span<const uint8_t> row = ImgRow(src, y);
            for (int32_t p = 0; p < src.bypp; ++p) {
                const int32_t channel = src.bypp == 1 ? 0 : 2 - p;
                uint8_t* plane = line.data() + static_cast<size_t>(p) * planeBytes;
                for (int32_t x = 0; x < src.width; ++x) plane[x] = row[static_cast<size_t>(x) * src.bypp + channel];
            }
            out.Clear();
            EncodeLine(line.span(), out);
            file.Write(out.Data());
        }
        if (src.bpp == 8) {
            out.Clear();
            uint8_t rgb[kPaletteBytes];
            SwapTriples(src.pal, rgb);
            out.U8(kPaletteMarker);
            out.Bytes(rgb);
            file.Write(out.Data());
        }
        file.Close();
        FFDone(prepared);
    });
}

}  // namespace kiv
