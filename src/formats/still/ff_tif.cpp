/*
 * Loads, saves and describes TIFF images through libtiff, and fetches single tag values by parsing
 * the file directly. Loading and info both start in TIFOpenRead_, which fills a TIFFile and
 * decides whether the row code can unpack its layout; loading then checks sizes, allocates, sets
 * the palette, unpacks rows and applies the orientation. Saving picks a compression, sets the
 * tags, then converts and writes one row at a time. The setters change settings shared by later
 * loads and saves. libtiff's messages wait in pendingError until RaiseTiff takes them, so
 * InstallHooks runs before each TIFFOpen.
 */
#include "formats/still/ff_tif.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include "companion/tiff.h"
#include "formats/ff_basic.h"
#include "formats/ff_bounds.h"
#include "formats/still/orientation.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/memory.h"
#include "media/depth.h"
#include "media/image.h"

namespace kiv {

namespace {

// Choices that outlast a call: WriteCompression reads the compression on saving, GreyMapping reads
// the grey limits on loading. Each grey limit is replaced by the image's own extreme while it is
// K_AUTO, independently of the other.
struct Settings {
    int32_t compression = tiff_compression::kLzw;
    int32_t greyLow = K_AUTO;
    int32_t greyHigh = K_AUTO;
};
Settings settings;

// libtiff reports an error before the call that met it returns its failure; the text waits here
// until control is back in the routine that raises it.
std::string pendingError;

// Runs inside libtiff, so no exception may pass through it. Copying the text can run out of
// memory; the message is then dropped and RaiseTiff reports its code alone. A second error
// overwrites the first, so the last message is the one raised.
void error_handler_(const char* text) {
    try {
        pendingError = text;
    } catch (...) {
        pendingError.clear();
    }
}

void warning_handler_(const char* text) {
    try {
        SetWarningText(group::kDetail, text);
    } catch (...) {  // NOLINT(bugprone-empty-catch): nothing may leave a libtiff callback
    }
}

// Clearing first keeps a message left by an earlier file from being raised for this one. TIFWrite_
// depends on this too, because it takes any text present after closing as a failure.
void InstallHooks() {
    pendingError.clear();
    ExternErrorSet(error_handler_);
    ExternWarningSet(warning_handler_);
}

// Raises libtiff's message when it gave one, else the error pair.
void RaiseTiff(ImageError code) {
    // The exchange empties pendingError as it hands the text over, so one message is raised once.
    if (!pendingError.empty()) SetErrorText(group::kDetail, std::exchange(pendingError, {}));
    SetError(code);
}

// An open file with the header values that the later steps share. The handle owns the libtiff
// object, and scanline is the byte length of one decoded row. The sides stay unsigned 32-bit as
// stored, so they are limited to INT32_MAX before they go into the signed image fields.
struct TIFFile {
    TiffHandle tif;
    uint32_t height = 0;
    uint32_t width = 0;
    int64_t scanline = 0;
    uint16_t bitsPerSample = 0;
    uint16_t samplesPerPixel = 0;
    uint16_t compression = 0;
    uint16_t photometric = 0;
    uint16_t orientation = 0;
    bool supported = false;
};

// For tags that libtiff hands out as one 16-bit number; a wider tag would be written past the
// variable, which is why TIFOpenRead_ fetches the sides into 32-bit fields itself. The result is 0
// when the tag is absent and libtiff has no default for it.
uint16_t FieldDefaulted(TIFF* tif, uint32_t tag) {
    uint16_t value = 0;
    TIFFGetFieldDefaulted(tif, tag, &value);
    return value;
}

bool OneOf(uint16_t value, std::initializer_list<int32_t> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

// The photometric interpretations that a sample count can be read as.
bool PhotometricFits(const TIFFile& f) {
    switch (f.photometric) {
        case PHOTOMETRIC_MINISWHITE:
        // A second sample is taken as alpha, as is the fourth one of RGB below.
        case PHOTOMETRIC_MINISBLACK: return f.samplesPerPixel <= 2;
        case PHOTOMETRIC_RGB: return f.samplesPerPixel == 3 || f.samplesPerPixel == 4;
        case PHOTOMETRIC_PALETTE: return f.samplesPerPixel == 1 && f.bitsPerSample <= 8;
        // libtiff's JPEG codec turns YCbCr into RGB (see TIFOpenRead_).
        case PHOTOMETRIC_YCBCR: return f.samplesPerPixel == 3 && f.compression == tiff_compression::kJpeg;
        default: return false;
    }
}

// Decides whether LoadRows and LoadGrey16 can unpack the file. They expect strips rather than
// tiles, unsigned samples and the samples of a pixel side by side. Other depths, such as 2 or 4
// bits, leave codec false. TIFInfo reports the answer, while TIFLoad refuses the file on it.
bool Readable(const TIFFile& f) {
    TIFF* tif = f.tif.get();
    if (TIFFIsTiled(tif) != 0 || FieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT) != SAMPLEFORMAT_UINT) return false;
    // With a single sample per pixel both planar layouts store the same bytes, so the tag matters
    // only from two samples up.
    if (f.samplesPerPixel > 1 && FieldDefaulted(tif, TIFFTAG_PLANARCONFIG) != PLANARCONFIG_CONTIG) return false;
    bool codec = false;
    if (f.bitsPerSample == 1)
        codec = f.samplesPerPixel == 1 &&
                OneOf(f.compression,
                      {tiff_compression::kCcittRle, tiff_compression::kCcittFax3, tiff_compression::kCcittFax4});
    else if (f.bitsPerSample == 8 || f.bitsPerSample == 16)
        codec = f.samplesPerPixel >= 1 && f.samplesPerPixel <= 4 &&
                OneOf(f.compression,
                      {tiff_compression::kNone, tiff_compression::kLzw, tiff_compression::kPackBits,
                       tiff_compression::kDeflate, tiff_compression::kAdobeDeflate, tiff_compression::kJpeg}) &&
                (f.compression != tiff_compression::kJpeg || f.bitsPerSample == 8);
    // The row code walks the buffer by width and sample count, so libtiff's row length has to
    // agree exactly. Ten RGB pixels of 8 bits are 240 bits, or 30 bytes; ten bilevel pixels are 10
    // bits, rounded up to 2 bytes. The 64-bit product keeps large widths from overflowing.
    const int64_t rowBits = int64_t{f.width} * f.samplesPerPixel * f.bitsPerSample;
    return codec && PhotometricFits(f) && f.scanline == (rowBits + 7) / 8;
}

// Opens the file and fills f, raising an error only when libtiff cannot open it. A layout that
// cannot be unpacked is just marked in supported, so that TIFInfo can still describe it.
void TIFOpenRead_(TIFFile& f, const std::string& name) {
    InstallHooks();
    f.tif.reset(TIFFOpen(name.c_str(), "r"));
    if (f.tif == nullptr) RaiseTiff(ImageError::CannotOpen);
    TIFF* tif = f.tif.get();
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f.height);
    f.compression = FieldDefaulted(tif, TIFFTAG_COMPRESSION);
    f.photometric = FieldDefaulted(tif, TIFFTAG_PHOTOMETRIC);
    f.bitsPerSample = FieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE);
    f.samplesPerPixel = FieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL);
    f.orientation = FieldDefaulted(tif, TIFFTAG_ORIENTATION);
    // Has to come before the scanline size is asked for: with subsampled YCbCr libtiff counts a
    // row differently until it is told to deliver RGB, and Readable compares that size with three
    // full samples per pixel.
    if (f.photometric == PHOTOMETRIC_YCBCR && f.compression == tiff_compression::kJpeg)
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    f.scanline = TIFFScanlineSize64(tif);
    f.supported = Readable(f);
}

// Names the codes for TIFInfo, including many that Readable turns down, since info is also given
// for files that cannot be loaded. An unlisted code gives an empty string.
std::string CompressionName(uint16_t code) {
    switch (code) {
        case 1: return "Uncompressed";
        case 2: return "CCITT modified Huffman RLE";
        case 3: return "CCITT Group 3 fax encoding";
        case 4: return "CCITT Group 4 fax encoding";
        case 5: return "Variable-Length-Code LZW (Lempel-Ziv & Welch)";
        case 6: return "JPEG 6.0";
        case 7: return "JPEG DCT compression";
        case 32766: return "NeXT 2-bit RLE";
        case 32771: return "#1 w/ word alignment";
        case 32773: return "Macintosh RLE (PackBits)";
        case 32809: return "ThunderScan RLE";
        case 32895: return "IT8 CT w/padding";
        case 32896: return "IT8 Linework RLE";
        case 32897: return "IT8 Monochrome picture";
        case 32898: return "IT8 Binary line art";
        case 32908: return "Pixar companded 10bit LZW";
        case 32909: return "Pixar companded 11bit ZIP";
        case 8:
        case 32946: return "Deflate compression (modified LZ77)";
        case 32947: return "Kodak DCS encoding";
        case 34661: return "ISO JBIG";
        case 34676: return "SGI Log Luminance RLE";
        case 34677: return "SGI Log 24-bit packed";
        default: return {};
    }
}

// Palette entries take the high bytes of the file's 16-bit values, unless every value is below
// 256 (files that store 8-bit values).
void ReadColourMap(TIFF* tif, uint16_t bitsPerSample, Qimg& img) {
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
    if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) == 0) RaiseTiff(ImageError::HeaderInvalid);
    // One entry for each value a sample can have: 2 for 1 bit, 256 for 8 bits. PhotometricFits
    // admits no palette above 8 bits, so the writes end within 256 triples.
    const size_t count = size_t{1} << bitsPerSample;
    bool wide = false;
    for (size_t i = 0; i < count; ++i) wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
    // One value above 255 anywhere makes the whole map 16-bit: 0x8080 then becomes 0x80. In a map
    // without one, shifting would turn every entry to 0, so the values are kept as they are.
    const int shift = wide ? 8 : 0;
    for (size_t i = 0; i < count; ++i) {
        img.pal[3 * i] = static_cast<uint8_t>(blue[i] >> shift);
        img.pal[3 * i + 1] = static_cast<uint8_t>(green[i] >> shift);
        img.pal[3 * i + 2] = static_cast<uint8_t>(red[i] >> shift);
    }
}

// Gives meaning to the one-byte pixels that the row code stores unchanged. White-is-zero files are
// therefore inverted here and not in their pixels. Bilevel pixels are 0 or 1, so just the white
// entry is set: entry 0 for MINISWHITE, entry 1 for MINISBLACK. RGB and YCbCr need no palette.
void SetPalette(const TIFFile& f, Qimg& img) {
    const bool bilevel = f.bitsPerSample == 1;
    switch (f.photometric) {
        case PHOTOMETRIC_MINISWHITE:
            if (bilevel)
                std::memset(img.pal, 255, 3);
            else
                SetInvGrayPalette(img.pal);
            break;
        case PHOTOMETRIC_MINISBLACK:
            if (bilevel)
                std::memset(img.pal + 3, 255, 3);
            else
                SetGrayPalette(img.pal);
            break;
        case PHOTOMETRIC_PALETTE: ReadColourMap(f.tif.get(), f.bitsPerSample, img); break;
        default: break;
    }
}

// The buffer must hold f.scanline bytes. Callers ask for rows from 0 upwards, which compressed
// strips need because a row can be decoded only after those before it in its strip.
void ReadRow(const TIFFile& f, uint32_t y, uint8_t* row) {
    if (TIFFReadScanline(f.tif.get(), row, y, 0) < 0) RaiseTiff(ImageError::CannotDecompress);
}

// 16-bit grey samples become 0 to 255 over the range of the image or the stored range. A range
// of one value maps the samples up to it to 0 and those above to 255.
class GreyMapping {
public:
    // Finds the extremes of the samples, then lets a fixed limit from settings replace either. The
    // search starts from the opposite ends, 65535 and 0, so that the first sample sets both.
    explicit GreyMapping(std::span<const uint16_t> samples) {
        int32_t low = std::numeric_limits<uint16_t>::max();
        int32_t high = 0;
        for (const uint16_t v : samples) {
            low = std::min<int32_t>(low, v);
            high = std::max<int32_t>(high, v);
        }
        low_ = settings.greyLow != K_AUTO ? settings.greyLow : low;
        const double top = settings.greyHigh != K_AUTO ? settings.greyHigh : high;
        // Samples per output level. A range of 1000 to 52000 gives a step of 200, so 21000 becomes
        // 100 and 52000 becomes 255. The floor of 1 prevents division by zero when the range is
        // empty or its limits are reversed.
        step_ = std::max(top - low_, 1.0) / 255.0;
    }
    uint8_t operator()(uint16_t v) const {
        // Fixed limits can leave samples outside the range. Clamping comes before the cast because
        // converting a double that does not fit in a byte is undefined.
        return static_cast<uint8_t>(std::clamp(std::nearbyint((v - low_) / step_), 0.0, 255.0));
    }

private:
    double low_ = 0;
    double step_ = 1;
};

// One row: colour and alpha keep the high byte of a 16-bit sample; grey goes through the grey
// function, and grey with alpha becomes colour with alpha. Only 16-bit grey alone is stretched
// over its range; with alpha it keeps its high byte like colour.
template <class Sample, class Grey>
void StoreRow(const TIFFile& f, std::span<const Sample> samples, const Grey& grey, std::span<uint8_t> row) {
    // Brings a sample down to its high byte: the shift is 0 for 8-bit samples and 8 for 16-bit
    // ones.
    constexpr int kShift = 8 * (static_cast<int>(sizeof(Sample)) - 1);
    const auto colour = [&](size_t i) { return static_cast<uint8_t>(samples[i] >> kShift); };
    const bool inverted = f.photometric == PHOTOMETRIC_MINISWHITE;
    // Derived from the allocated row, so it follows LoadedBpp: 1, 4, 3 and 4 bytes for one to four
    // samples.
    const size_t bypp = row.size() / f.width;
    for (size_t x = 0; x < f.width; ++x) {
        const size_t s = x * f.samplesPerPixel;
        uint8_t* out = row.data() + x * bypp;
        switch (f.samplesPerPixel) {
            case 1: out[0] = grey(samples[s]); break;
            case 2: {
                const uint8_t value = grey(samples[s]);
                // The pixel becomes colour, which has no palette to invert it, so white-is-zero
                // grey is turned round here. A stored 0 becomes 255 in all three channels.
                out[0] = out[1] = out[2] = inverted ? static_cast<uint8_t>(255 - value) : value;
                out[3] = colour(s + 1);
                break;
            }
            default:
                // The file holds red, green, blue; the image holds blue, green, red.
                out[0] = colour(s + 2);
                out[1] = colour(s + 1);
                out[2] = colour(s);
                if (f.samplesPerPixel == 4) out[3] = colour(s + 3);
                break;
        }
    }
}

// libtiff delivers 16-bit samples in the machine's byte order.
std::span<const uint16_t> Words(const uint8_t* bytes, int64_t count) {
    return {reinterpret_cast<const uint16_t*>(bytes), static_cast<size_t>(count) / 2};
}

// 16-bit grey without alpha is mapped over the range of the whole image, so all its rows are
// read first.
void LoadGrey16(const TIFFile& f, Qimg& img) {
    // Holds the decoded file in full, two bytes a pixel, beside the image being filled. The
    // product is 64-bit because scanline is.
    const Buffer<uint8_t> rows(f.scanline * f.height, 1001, "FF_TIF.TIFLoad.rows");
    for (uint32_t y = 0; y < f.height; ++y) ReadRow(f, y, rows.data() + f.scanline * y);
    // Built from every row before the first is stored, so that equal samples get the same grey all
    // over the image.
    const GreyMapping grey(Words(rows.data(), rows.size()));
    for (uint32_t y = 0; y < f.height; ++y)
        StoreRow(f, Words(rows.data() + f.scanline * y, f.scanline), grey, ImgRow(img, static_cast<int32_t>(y)));
}

void LoadRows(const TIFFile& f, Qimg& img) {
    const Buffer<uint8_t> line(f.scanline, 1001, "FF_TIF.TIFLoad.line");
    for (uint32_t y = 0; y < f.height; ++y) {
        ReadRow(f, y, line.data());
        const std::span<uint8_t> row = ImgRow(img, static_cast<int32_t>(y));
        if (f.bitsPerSample == 1) {
            // Spreads packed bits, highest first, to one byte each. Pixel 10 is in byte 1 and is
            // shifted down by 5. The 0 or 1 is an index into the palette from SetPalette.
            for (uint32_t x = 0; x < f.width; ++x) row[x] = static_cast<uint8_t>(line[x / 8] >> (7 - x % 8) & 1);
        } else if (f.bitsPerSample == 16) {
            StoreRow(
                f, Words(line.data(), line.size()), [](uint16_t v) { return static_cast<uint8_t>(v >> 8); }, row);
        } else {
            StoreRow(
                f, std::span<const uint8_t>(line.span()), [](uint8_t v) { return v; }, row);
        }
    }
}

// The most pixels that a strip's bytes can describe under the file's compression. A fax row of
// any width may take a single bit.
Expansion MostPixels(const TIFFile& f) {
    const int32_t bits = f.samplesPerPixel * f.bitsPerSample;
    switch (f.compression) {
        case tiff_compression::kLzw: return OfPixels(kLzwExpansion, bits);
        case tiff_compression::kPackBits: return OfPixels({64, 1}, bits);  // 128 bytes from 2
        case tiff_compression::kDeflate:
        case tiff_compression::kAdobeDeflate: return OfPixels(kDeflateExpansion, bits);
        case tiff_compression::kJpeg: return kJpegExpansion;
        case tiff_compression::kCcittRle:
        case tiff_compression::kCcittFax3:
        // Eight bits in a byte, each possibly a whole row: a byte can stand for 8 times the width
        // in pixels.
        case tiff_compression::kCcittFax4: return {8 * int64_t{f.width}, 1};
        default: return OfPixels({1, 1}, bits);
    }
}

// Grey with alpha becomes colour with alpha.
int32_t LoadedBpp(const TIFFile& f) {
    if (f.bitsPerSample == 1 || f.samplesPerPixel == 1) return 8;
    return f.samplesPerPixel == 3 ? 24 : 32;
}

// Writing.

bool Bilevel(int32_t compression) {
    return compression == tiff_compression::kCcittRle || compression == tiff_compression::kCcittFax3 ||
           compression == tiff_compression::kCcittFax4;
}

// TIFSetCompression stores any number, so the code is checked here, when it is used. TIFSave and
// TIFWrite_ both call this and so agree on the result.
int32_t WriteCompression() {
    const int32_t code = settings.compression;
    const bool known = Bilevel(code) || code == tiff_compression::kNone || code == tiff_compression::kLzw ||
                       code == tiff_compression::kPackBits || code == tiff_compression::kDeflate ||
                       code == tiff_compression::kJpeg;
    return known ? code : tiff_compression::kNone;
}

// Describes the output before the first row is written. The order matters to libtiff: the colour
// map's length comes from the bits per sample, and the extra samples are checked against the
// samples per pixel. rowBytes must be above 0, as it is a divisor.
void SetFields(TIFF* tif, const Qimg& img, int32_t compression, int64_t rowBytes) {
    const bool bilevel = Bilevel(compression);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(img.height));
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(img.width));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (!bilevel) TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, img.bypp);
    constexpr int64_t kStripBytes = 8192;
    // Strips aim at 8192 bytes: rows of 3000 bytes go 2 to a strip, while rows longer than 8192 go
    // 8 to a strip. JPEG takes 8 rows because it codes blocks 8 pixels high.
    const int64_t rows = compression == tiff_compression::kJpeg || rowBytes > kStripBytes ? 8 : kStripBytes / rowBytes;
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rows));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (bilevel) {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    } else if (img.bypp == 1) {
        // 16-bit entries: 257 times the byte makes 255 full intensity, and the high byte is the byte.
        std::array<std::array<uint16_t, 256>, 3> map{};
        for (size_t i = 0; i < 256; ++i)
            for (size_t c = 0; c < 3; ++c) map[c][i] = static_cast<uint16_t>(img.pal[3 * i + 2 - c] * 257);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    } else {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        if (img.bypp == 4) {
            // Tells readers that the fourth sample is alpha that has not been multiplied into the
            // colours.
            const uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &alpha);
        }
    }
}

// A pixel of the written row: bilevel rows hold bits, most significant first, set where the
// pixel is light; colour rows hold red before blue.
void BilevelRow(const Qimg& img, int32_t y, std::span<uint8_t> line) {
    // The caller reuses one buffer for all rows and the loop only sets bits, so the previous row
    // has to be cleared. This also leaves the unused bits of the last byte at 0.
    std::fill(line.begin(), line.end(), 0);
    const std::span<const uint8_t> row = ImgRow(img, y);
    for (int32_t x = 0; x < img.width; ++x) {
        const uint8_t* bgr =
            img.bypp == 1 ? img.pal + 3 * size_t{row[x]} : row.data() + static_cast<size_t>(x) * img.bypp;
        // The weights add up to 32768, so the shift by 15 brings white back to exactly 255. Pure
        // green gives 149 and is written as light; pure red gives 76 and stays dark.
        const uint32_t luma = (bgr[2] * 9798U + bgr[1] * 19235U + bgr[0] * 3735U) >> 15;
        if (luma > 127) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
}

void ColourRow(const Qimg& img, int32_t y, std::span<uint8_t> line) {
    const std::span<const uint8_t> row = ImgRow(img, y);
    std::copy(row.begin(), row.end(), line.begin());
    // One-byte pixels are palette indices and are written as they are. Wider pixels swap their
    // first and third bytes, and an alpha byte keeps its place.
    if (img.bypp < 3) return;
    for (size_t i = 0; i < line.size(); i += static_cast<size_t>(img.bypp)) std::swap(line[i], line[i + 2]);
}

// Writes img as it is given; TIFSave has already prepared it for the compression. When a row
// fails, the handle closes the file as the error leaves.
void TIFWrite_(const std::string& name, const Qimg& img) {
    const int32_t compression = WriteCompression();
    const bool bilevel = Bilevel(compression);
    const int64_t rowBytes = bilevel ? (int64_t{img.width} + 7) / 8 : int64_t{img.width} * img.bypp;
    InstallHooks();
    TiffHandle tif(TIFFOpen(name.c_str(), "w"));
    if (tif == nullptr) RaiseTiff(ImageError::CannotCreate);
    SetFields(tif.get(), img, compression, rowBytes);
    Buffer<uint8_t> line(rowBytes, 1002, "FF_TIF.TIFSave.line");
    for (int32_t y = 0; y < img.height; ++y) {
        if (bilevel)
            BilevelRow(img, y, line.span());
        else
            ColourRow(img, y, line.span());
        if (TIFFWriteScanline(tif.get(), line.data(), static_cast<uint32_t>(y), 0) < 0)
            RaiseTiff(ImageError::CannotCompress);
    }
    // Closing writes the last strip and the directory, and it returns no result. An error there
    // shows up only as text in pendingError, so it is checked after the handle is released.
    tif.reset();
    if (!pendingError.empty()) RaiseTiff(ImageError::CannotCompress);
}

// Tag values.

int32_t TypeSize(uint16_t type) {
    switch (type) {
        case TIFF_BYTE:
        case TIFF_SBYTE:
        case TIFF_UNDEFINED: return 1;
        case TIFF_SHORT:
        case TIFF_SSHORT: return 2;
        case TIFF_LONG:
        case TIFF_SLONG:
        case TIFF_FLOAT: return 4;
        case TIFF_RATIONAL:
        case TIFF_SRATIONAL:
        case TIFF_DOUBLE: return 8;
        default: return 0;
    }
}

// A rational is two 32-bit numbers, each turned on its own.
void ToMachineOrder(std::span<uint8_t> value, uint16_t type) {
    const size_t part = type == TIFF_RATIONAL || type == TIFF_SRATIONAL ? 4 : value.size();
    for (size_t i = 0; i + part <= value.size(); i += part)
        std::reverse(value.begin() + static_cast<std::ptrdiff_t>(i),
                     value.begin() + static_cast<std::ptrdiff_t>(i + part));
}

constexpr int32_t kTagBlob = 34071;

struct TagEntry {
    uint16_t type = 0;
    uint32_t count = 0;
    std::array<uint8_t, 4> field{};  // the value itself when it fits, else its offset
};

// Reads the first directory without libtiff. Find has to run before Value and BigEndian, because
// it learns the byte order that they depend on.
class TagReader {
public:
    explicit TagReader(const std::string& name) { file_.Open(name, file_flags::kRead); }

    // False when the file is no TIFF file.
    bool Find(int32_t tag, TagEntry& found) {
        std::array<uint8_t, 8> header{};
        file_.Read(header);
        if (header[0] != header[1] || (header[0] != 'I' && header[0] != 'M')) return false;
        // Set before the first U32, which needs it to decode the directory offset in bytes 4 to 7.
        bigEndian_ = header[0] == 'M';
        file_.Seek(U32(std::span<const uint8_t>(header).subspan(4)));
        std::array<uint8_t, 2> count{};
        file_.Read(count);
        const uint16_t entries = U16(count);
        if (entries == 0) return false;
        // An entry takes 12 bytes: tag in 2, type in 2, count in 4, then the 4-byte value or
        // offset. That last field is copied undecoded, since its meaning depends on the type and
        // count.
        Buffer<uint8_t> directory(int64_t{entries} * 12, 1004, "FF_TIF.TIFGetTag.directory");
        file_.Read(directory.span());
        for (uint16_t i = 0; i < entries; ++i) {
            const std::span<const uint8_t> entry = directory.span().subspan(size_t{i} * 12, 12);
            if (U16(entry) != tag) continue;
            found.type = U16(entry.subspan(2));
            found.count = U32(entry.subspan(4));
            std::copy(entry.begin() + 8, entry.end(), found.field.begin());
            return true;
        }
        return false;
    }

    // The first bytes of the values: from the entry when all its values fit in it, else from the
    // offset it holds.
    void Value(const TagEntry& entry, std::span<uint8_t> out, uint64_t valueBytes) {
        if (valueBytes <= entry.field.size()) {
            std::copy_n(entry.field.begin(), out.size(), out.begin());
        } else {
            file_.Seek(U32(entry.field));
            file_.Read(out);
        }
    }
    bool BigEndian() const { return bigEndian_; }

private:
    uint16_t U16(std::span<const uint8_t> p) const {
        return static_cast<uint16_t>(bigEndian_ ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
    }
    // Joins two U16 halves, whose places depend on the byte order: the high half is first in a
    // big-endian file and last in a little-endian one.
    uint32_t U32(std::span<const uint8_t> p) const {
        const uint32_t high = U16(p.subspan(bigEndian_ ? 0 : 2));
        return high << 16 | U16(p.subspan(bigEndian_ ? 2 : 0));
    }

    OpenFile file_;
    bool bigEndian_ = false;
};

}  // namespace

int32_t TIFGetTag(const std::string& name, int32_t tag, uint8_t* buffer, int32_t size) {
    return Monitored("FF_TIF.TIFGetTag", [&]() -> int32_t {
        TagReader reader(name);
        TagEntry entry;
        if (!reader.Find(tag, entry)) return 0;
        const int64_t valueBytes = tag == kTagBlob ? int64_t{entry.count} : TypeSize(entry.type);
        // Without a buffer the full size is returned, so a caller can ask first and allocate
        // after. A negative size counts as 0 and copies nothing.
        const int64_t limit = buffer == nullptr ? std::numeric_limits<int32_t>::max() : std::max(size, 0);
        const auto result = static_cast<int32_t>(std::min(valueBytes, limit));
        if (buffer == nullptr || result == 0) return result;
        if (tag == kTagBlob) {
            // For this tag the count is taken as bytes, whatever the type, and the bytes are
            // copied in file order.
            reader.Value(entry, {buffer, static_cast<size_t>(result)}, entry.count);
        } else {
            std::array<uint8_t, 8> value{};
            const std::span<uint8_t> whole(value.data(), static_cast<size_t>(valueBytes));
            // Where the value lies depends on all values together: two SHORTs fill the 4-byte
            // field, three take 6 bytes and lie at the offset. Only the first is fetched.
            reader.Value(entry, whole, uint64_t{entry.count} * whole.size());
            if (reader.BigEndian()) ToMachineOrder(whole, entry.type);
            // Shortening comes after the byte order is settled, so a small buffer gets the low
            // bytes. A big-endian LONG of 5 with a size of 2 gives 05 00.
            std::copy_n(value.begin(), result, buffer);
        }
        return result;
    });
}

void TIFSetCompression(int32_t code) { settings.compression = code; }

void TIFSet16to8bitGrayRange(int32_t low, int32_t high) {
    settings.greyLow = low;
    settings.greyHigh = high;
}

void TIFLoad(const std::string& name, Qimg& img) {
    Monitored("FF_TIF.TIFLoad", [&] {
        TIFFile f;
        TIFOpenRead_(f, name);
        if (!f.supported) SetError(ImageError::NotSupported);
        // Runs before the allocation, while the sides are still just claims of the header.
        FFCheckSizes(f.width, f.height, LoadedBpp(f) / 8, 1, static_cast<int64_t>(GetFileSize64(name)), MostPixels(f),
                     ImageError::CannotDecompress);
        // The image is built apart and handed over at the end, so an error on the way leaves img
        // untouched.
        Image result;
        _imgalloc_(*result, static_cast<int32_t>(std::min<uint32_t>(f.width, INT32_MAX)),
                   static_cast<int32_t>(std::min<uint32_t>(f.height, INT32_MAX)), LoadedBpp(f), 1003,
                   "FF_TIF.TIFLoad.img");
        SetPalette(f, *result);
        // One 16-bit sample a pixel is the only layout that needs the whole image's range; the
        // others are unpacked row by row.
        if (f.bitsPerSample == 16 && f.samplesPerPixel == 1)
            LoadGrey16(f, *result);
        else
            LoadRows(f, *result);
        // Comes after all rows are stored, because the row code works with the sides as the file
        // gives them, and turning may exchange them.
        ImgOrient(*result, f.orientation);
        ImgReplace(img, result);
    });
}

void TIFSave(const std::string& name, const Qimg& img) {
    Monitored("FF_TIF.TIFSave", [&] {
        FFWriteInfo ffi;
        FFInit(format_id::kTiff, ffi, img, 1);
        // JPEG data holds no palette: an 8-bit image is written as the colours of its pixels.
        Image colours;
        const Qimg* out = &ffi.image();
        if (WriteCompression() == tiff_compression::kJpeg && out->bpp == 8) {
            ImgConvBpp(*out, *colours, 24);
            out = &*colours;
        }
        TIFWrite_(name, *out);
        FFDone(ffi);
    });
}

void TIFInfo(const std::string& name, FFInfoRec& info) {
    Monitored("FF_TIF.TIFInfo", [&] {
        TIFFile f;
        TIFOpenRead_(f, name);
        info.width = static_cast<int32_t>(std::min<uint32_t>(f.width, INT32_MAX));
        info.height = static_cast<int32_t>(std::min<uint32_t>(f.height, INT32_MAX));
        // Reports the sides as they are after TIFLoad has turned the image.
        if (OrientSwapsSides(f.orientation)) std::swap(info.width, info.height);
        // Samples of 16 bits count as 8, the depth they are loaded with: 16-bit RGB gives 24. A
        // bilevel file gives 1 bit, which the next line rounds up to one byte.
        info.bpp = f.samplesPerPixel * (f.bitsPerSample == 16 ? 8 : f.bitsPerSample);
        info.bypp = (info.bpp + 7) / 8;
        info.frames = 1;
        info.videoCompression = CompressionName(f.compression);
        info.hasVideo = info.width > 0;
        info.videoReadable = f.supported;
        info.fileSize = GetFileSize64(name);
    });
}

}  // namespace kiv
