/*
 * Recognises raw sensor files by their exact size, reads pattern and exposure from a short trailer
 * where the size implies one, and turns the cells into B, G, R or grey pixels. BayReadHeader_
 * fills a BayFile, DecodeImage_ allocates an image from it, and BayDecode undoes the paired row
 * layout before it demosaics or copies. BayLoadCustom bypasses the header step and takes geometry,
 * pattern and layout from its caller. Nothing is kept between calls. Errors go through SetError,
 * and the code after such a call relies on it not returning.
 */
#include "formats/still/ff_bay.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "formats/ff_bounds.h"
#include "formats/still/still_codec.h"
#include "foundation/errors.h"
#include "foundation/memory.h"
#include "media/image.h"

namespace kiv {

namespace {

// The files are recognised by their size alone.
struct KnownSize {
    int64_t fileSize;
    int32_t width;
    int32_t height;
    bool trailer;
};
// With a trailer the size is width x height + 1024: 512 x 144 + 1024 = 74752 and 512 x 384 + 1024
// = 197632. The last entry is pixels alone, 640 x 480 = 307200. A larger entry would need
// kLargestFile raised with it, since that is the limit given to the read.
constexpr std::array kKnownSizes = {KnownSize{74752, 512, 144, true}, KnownSize{197632, 512, 384, true},
                                    KnownSize{307200, 640, 480, false}};
constexpr int64_t kLargestFile = 307200;
constexpr int64_t kHeaderFileSize = 197632;
// 512 x 384, the first byte after the pixels; 1024 trailer bytes from here end exactly at
// kHeaderFileSize.
constexpr int64_t kHeaderOffset = 196608;

constexpr std::string_view kFormatText = "BAY 2";
constexpr uint8_t kColourFlag = 1;
constexpr uint8_t kMonoFlag = 2;

double Exposure_(std::string_view marker, uint8_t code) {
    static constexpr std::array<double, 7> kMl = {30, 60, 125, 250, 500, 1000, 2000};
    static constexpr std::array<double, 3> kEk = {250, 500, 1000};
    // Codes count from 1, so 0 must leave before code - 1 indexes a table. ML with code 3 gives
    // 125; EK with code 4 is past its three entries and gives 0, as an unknown marker does.
    if (code == 0) return 0;
    if (marker == "ML" && code <= kMl.size()) return kMl[code - 1];
    if ((marker == "EK" || marker == "RO") && code <= kEk.size()) return kEk[code - 1];
    return 0;
}

// The values double as byte offsets within an output pixel: BayColor_ stores through out[c], so
// renumbering them would change the B, G, R order.
enum Channel : uint8_t { kBlue = 0, kGreen = 1, kRed = 2 };

// The colour of a cell; coordinates may lie one outside the image.
Channel ColourAt(bay::Pattern pattern, int64_t y, int64_t x) {
    // Indexed by the Pattern value, so the blocks must stay in the order of that enumeration. Mono
    // has no block; BayDecode copies such data and never comes here with it.
    static constexpr Channel kCells[4][2][2] = {{{kBlue, kGreen}, {kGreen, kRed}},
                                                {{kGreen, kRed}, {kBlue, kGreen}},
                                                {{kRed, kGreen}, {kGreen, kBlue}},
                                                {{kGreen, kBlue}, {kRed, kGreen}}};
    // -1 & 1 is 1, so row -1 takes the colours of row 1 and the pattern continues across the
    // border.
    return kCells[static_cast<int32_t>(pattern)][y & 1][x & 1];
}

// Each pair of rows is stored in groups of 4 bytes: two cells of the upper row, then the same two
// columns of the lower row. An odd last column closes the pair with one cell of each row.
void FixCmpsData(std::span<const uint8_t> raw, std::span<uint8_t> plain, int64_t width, int64_t height) {
    // A pair fills 2 x width bytes in both layouts, so pair * width finds it in either buffer.
    // With width 4, source bytes 0 to 7 go to upper 0, 1, lower 0, 1, upper 2, 3, lower 2, 3. The
    // buffers must not overlap, or early groups would overwrite bytes still to be read.
    for (int64_t pair = 0; pair + 1 < height; pair += 2) {
        const uint8_t* src = raw.data() + pair * width;
        uint8_t* upper = plain.data() + pair * width;
        uint8_t* lower = upper + width;
        for (int64_t x = 0; x + 1 < width; x += 2, src += 4) {
            upper[x] = src[0];
            upper[x + 1] = src[1];
            lower[x] = src[2];
            lower[x + 1] = src[3];
        }
        // src now stands behind the last full group: with width 5 two groups took 8 of the pair's
        // 10 bytes, and these are the other two.
        if ((width & 1) != 0) {
            upper[width - 1] = src[0];
            lower[width - 1] = src[1];
        }
    }
    // A last row without a partner is not interleaved.
    if ((height & 1) != 0)
        std::memcpy(plain.data() + (height - 1) * width, raw.data() + (height - 1) * width, static_cast<size_t>(width));
}

// The raw cells with a border of one cell, each border cell holding the nearest cell of its colour:
// the diagonal neighbour for green, else the cell two rows or columns away.
Buffer<uint8_t> ReorganizeCmpsData_(std::span<const uint8_t> raw, int64_t width, int64_t height, bay::Pattern pattern) {
    const int64_t stride = width + 2;
    Buffer<uint8_t> big(stride * (height + 2), 3040, "FF_BAY.ReorganizeCmpsData_.bigCmpsDataOrigP");
    const auto at = [&](int64_t y, int64_t x) { return raw[static_cast<size_t>(y * width + x)]; };
    // Moves by two cells, which keeps the parity and so the colour: -1 becomes 1 and n becomes n -
    // 2. It needs n >= 2, which BayDecode ensures for colour patterns.
    const auto mirror = [](int64_t v, int64_t n) { return v < 0 ? 1 : n - 2; };
    const auto inside = [](int64_t v, int64_t n) { return v >= 0 && v < n; };
    // One step along the border, combined with one step inwards, is a diagonal move and lands on
    // green again. The last cell steps back instead, to stay inside.
    const auto beside = [&](int64_t v, int64_t n) { return v + 1 < n ? v + 1 : v - 1; };
    for (int64_t y = -1; y <= height; ++y) {
        for (int64_t x = -1; x <= width; ++x) {
            const bool inY = inside(y, height);
            const bool inX = inside(x, width);
            uint8_t v = 0;
            if (inY && inX)
                v = at(y, x);
            else if (!inY && !inX)
                v = at(mirror(y, height), mirror(x, width));
            else if (ColourAt(pattern, y, x) == kGreen)
                v = inY ? at(beside(y, height), std::clamp<int64_t>(x, 0, width - 1))
                        : at(std::clamp<int64_t>(y, 0, height - 1), beside(x, width));
            else
                v = inY ? at(y, mirror(x, width)) : at(mirror(y, height), x);
            // The shift by one row and one column makes room for index -1; BayColor_ applies the
            // same shift when it reads.
            big[(y + 1) * stride + x + 1] = v;
        }
    }
    return big;
}

// p points into the bordered copy, so its eight neighbours exist even for a cell at the image's
// edge. A red or blue cell finds green in its four direct neighbours and the opposite colour in
// its four diagonal ones. A green cell has just two neighbours of each other colour, in its row or
// its column, and verticalNeighbours tells which. Sums are made in int, at most 4 x 255, and the
// shifts round down.
uint8_t Interpolate_(const uint8_t* p, int64_t stride, Channel own, Channel wanted, bool verticalNeighbours) {
    if (wanted == own) return p[0];
    if (wanted == kGreen) return static_cast<uint8_t>((p[-1] + p[1] + p[-stride] + p[stride]) >> 2);
    if (own != kGreen)
        return static_cast<uint8_t>((p[-stride - 1] + p[-stride + 1] + p[stride - 1] + p[stride + 1]) >> 2);
    if (verticalNeighbours) return static_cast<uint8_t>((p[-stride] + p[stride]) >> 1);
    return static_cast<uint8_t>((p[-1] + p[1]) >> 1);
}

// Bilinear demosaicing of the even part; an odd last row or column repeats its neighbour.
void BayColor_(std::span<const uint8_t> raw, std::span<uint8_t> pixels, int64_t width, bay::Pattern pattern,
               int64_t height) {
    const Buffer<uint8_t> big = ReorganizeCmpsData_(raw, width, height, pattern);
    const int64_t stride = width + 2;
    const int64_t evenW = width & ~int64_t{1};
    const int64_t evenH = height & ~int64_t{1};
    for (int64_t y = 0; y < evenH; ++y) {
        uint8_t* out = pixels.data() + y * width * 3;
        for (int64_t x = 0; x < evenW; ++x, out += 3) {
            const uint8_t* p = big.data() + (y + 1) * stride + x + 1;
            const Channel own = ColourAt(pattern, y, x);
            // The cell above tells the direction. In RGGB the green cell at row 0, column 1 has
            // blue above it, so blue is averaged vertically and red horizontally.
            for (const Channel c : {kBlue, kGreen, kRed})
                out[c] = Interpolate_(p, stride, own, c, ColourAt(pattern, y - 1, x) == c);
        }
        // out has advanced to the odd last pixel, and the one before it exists because colour
        // images are at least 2 wide.
        if (evenW < width) std::memcpy(out, out - 3, 3);
    }
    if (evenH < height)
        std::memcpy(pixels.data() + evenH * width * 3, pixels.data() + (evenH - 1) * width * 3,
                    static_cast<size_t>(width * 3));
}

void CheckPattern_(bay::Pattern pattern) {
    // BayLoadCustom accepts the pattern from its caller, and a value outside the enumeration would
    // index past the colour table.
    const auto p = static_cast<int32_t>(pattern);
    if (p < 0 || p > static_cast<int32_t>(bay::Pattern::Mono)) SetError(GeneralError::OutOfRange);
}

int32_t BytesPerPixel_(bay::Pattern pattern) { return pattern == bay::Pattern::Mono ? 1 : 3; }

// Decodes the first width x height bytes into an image of the pattern's depth.
void DecodeImage_(std::span<const uint8_t> raw, int32_t width, int32_t height, bool plainRows, bay::Pattern pattern,
                  Qimg& result, std::string_view blockName) {
    // Decoding goes into a local image that replaces the result at the end, so a failure leaves
    // the caller's image as it was.
    Image decoded;
    Qimg& img = *decoded;
    _imgalloc_(img, width, height, 8 * BytesPerPixel_(pattern), 3041, blockName);
    BayDecode(raw, {img.data, static_cast<size_t>(img.size)}, width, height, plainRows, pattern);
    if (pattern == bay::Pattern::Mono) SetGrayPalette(img.pal);
    ImgReplace(result, decoded);
}

std::string CompressionText_(const BayFile& file) {
    // A bypp of 0, from an unknown colour flag, is worded as colour. EK becomes HR or HRC by
    // depth, ML becomes HG, and other markers pass unchanged.
    const bool mono = file.bypp == 1;
    std::string text = file.marker;
    if (text == "EK") text = mono ? "HR" : "HRC";
    if (text == "ML") text = "HG";
    return text + (mono ? " (monochrome)" : " (color)");
}

}  // namespace

void BayReadHeader_(std::span<const uint8_t> bytes, int64_t fileSize, BayFile& file) {
    Monitored("FF_BAY.BayReadHeader_", [&] {
        file = BayFile{};
        file.fileSize = fileSize;
        const auto* known = std::ranges::find(kKnownSizes, fileSize, &KnownSize::fileSize);
        if (known == kKnownSizes.end()) SetError(ImageError::InvalidFormat);
        file.width = known->width;
        file.height = known->height;
        // This size has no trailer to consult, so depth, pattern and row layout are fixed.
        if (!known->trailer) {
            file.supported = true;
            file.bypp = 3;
            file.pattern = bay::Pattern::RGGB;
            file.plainRows = true;
            return;
        }
        const size_t start = static_cast<size_t>(file.width) * static_cast<size_t>(file.height);
        if (bytes.size() < start + bay::kTrailerFields) SetError(FileError::CannotRead);
        const auto trailer = bytes.subspan(start, bay::kTrailerFields);
        const std::string_view text(reinterpret_cast<const char*>(trailer.data()), trailer.size());
        // Interpreted trailer bytes: 0 and 1 the marker, 3 to 7 this text, 8 the colour flag, 11
        // the exposure code.
        if (text.substr(3, kFormatText.size()) != kFormatText) SetError(ImageError::InvalidFormat);
        file.marker = std::string(text.substr(0, 2));
        file.exposure = Exposure_(file.marker, trailer[11]);
        file.plainRows = false;
        if (trailer[8] == kColourFlag) {
            file.bypp = 3;
            file.pattern = bay::Pattern::GRBG;
        } else if (trailer[8] == kMonoFlag) {
            file.bypp = 1;
            file.pattern = bay::Pattern::Mono;
        }
        // An unknown flag leaves bypp at 0 and raises no error, so BayInfo can still report the
        // size while BayLoad refuses the file.
        file.supported = file.bypp != 0;
    });
}

void BayDecode(std::span<const uint8_t> raw, std::span<uint8_t> pixels, int32_t width, int32_t height, bool plainRows,
               bay::Pattern pattern) {
    Monitored("FF_BAY.BayDecode", [&] {
        CheckPattern_(pattern);
        const bool mono = pattern == bay::Pattern::Mono;
        // Interpolation mirrors cells two apart and needs 2 x 2; a monochrome copy works from a
        // single cell.
        if (width < 1 || height < 1 || (!mono && (width < 2 || height < 2))) SetError(GeneralError::OutOfRange);
        const int64_t cells = int64_t{width} * height;
        if (std::cmp_less(raw.size(), cells) || std::cmp_less(pixels.size(), cells * BytesPerPixel_(pattern)))
            SetError(GeneralError::OutOfRange);
        // Drops whatever follows the pixels, such as the trailer, because the monochrome copy
        // below takes the whole span.
        raw = raw.first(static_cast<size_t>(cells));
        // Declared outside the branch because raw may refer to it until decoding ends.
        Buffer<uint8_t> plain;
        if (!plainRows) {
            plain.Allocate(cells, 3042, "FF_BAY.BayDecode.newCmpsDataP");
            FixCmpsData(raw, plain.span(), width, height);
            raw = plain.span();
        }
        if (mono)
            std::ranges::copy(raw, pixels.begin());
        else
            BayColor_(raw, pixels, width, pattern, height);
    });
}

void BayOpen_(BayFile& file, const std::string& name) {
    Monitored("FF_BAY.BayOpen_", [&] {
        FileBytes bytes;
        bytes.Read(name, kLargestFile);
        BayReadHeader_(bytes.Bytes(), bytes.FileSize(), file);
    });
}

void BayLoad(const std::string& name, Qimg& img) {
    Monitored("FF_BAY.BayLoad", [&] {
        FileBytes bytes;
        bytes.Read(name, kLargestFile);
        BayFile file;
        BayReadHeader_(bytes.Bytes(), bytes.FileSize(), file);
        if (!file.supported) SetError(ImageError::NotSupported);
        DecodeImage_(bytes.Bytes(), file.width, file.height, file.plainRows, file.pattern, img, "FF_BAY.BayLoad.img");
    });
}

void BayLoadCustom(const std::string& name, Qimg& img, int32_t width, int32_t height, bay::Pattern pattern,
                   bool plainRows) {
    Monitored("FF_BAY.BayLoadCustom", [&] {
        CheckPattern_(pattern);
        // Precedes the read, whose length is computed from these dimensions.
        FFCheckFrame(width, height, BytesPerPixel_(pattern));
        const int64_t cells = int64_t{width} * height;
        FileBytes bytes;
        bytes.Read(name, cells);
        // A longer file is accepted and its remaining bytes are ignored.
        if (bytes.FileSize() < cells) SetError(ImageError::InvalidFormat);
        DecodeImage_(bytes.Bytes(), width, height, plainRows, pattern, img, "FF_BAY.BayLoadCustom.img");
    });
}

void BayInfo(const std::string& name, FFInfoRec& info) {
    Monitored("FF_BAY.BayInfo", [&] {
        BayFile file;
        BayOpen_(file, name);
        SetStillInfo(info, file.fileSize, file.width, file.height, file.bypp, 8 * file.bypp, CompressionText_(file),
                     file.supported);
        // The frame rate field carries the exposure number for this format.
        info.fps = file.exposure;
    });
}

int32_t BayGetHdr(const std::string& name, std::span<uint8_t> buffer) {
    return Monitored("FF_BAY.BayGetHdr", [&] {
        FileBytes bytes;
        bytes.Read(name, kHeaderFileSize);
        if (bytes.FileSize() != kHeaderFileSize) SetError(ImageError::InvalidFormat);
        // A short buffer gets the beginning of the trailer, and an empty one gives 0.
        const size_t count = std::min(bay::kTrailerSize, buffer.size());
        std::ranges::copy(bytes.Bytes().subspan(static_cast<size_t>(kHeaderOffset), count), buffer.begin());
        return static_cast<int32_t>(count);
    });
}

}  // namespace kiv
