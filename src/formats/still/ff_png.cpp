/*
 * Loads, saves and describes PNG images by driving libpng through PngReader and PngWriter. A load
 * opens the file, reads the header, sets the transformations, checks and allocates the image, then
 * reads the pixels and the end of the file; each step needs the results of those before it. The
 * reader pulls its bytes from the open file through a callback, while a save collects the whole
 * output in memory first. Reader and writer calls return false on failure, and the messages they
 * keep are raised as errors or warnings here.
 */
#include "formats/still/ff_png.h"

#include <array>
#include <span>

#include "companion/png.h"
#include "formats/ff_basic.h"
#include "formats/ff_bounds.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/misc.h"
#include "media/image.h"

namespace kiv {

namespace {

int32_t compressionLevel = 6;

// The reader's callback; source is the file member of the PNGFile that owns the reader. Only
// success or failure goes back, not the count of bytes read.
bool ReadFromFile(void* source, std::span<uint8_t> out) {
    int64_t actual = 0;
    return static_cast<const OpenFile*>(source)->ReadEx(out, actual);
}

// A read that ran out of file is the file error; otherwise libpng's text, or the pair.
void RaisePng(const PngMessages& messages, ImageError code) {
    if (messages.shortRead) SetError(FileError::CannotRead);
    if (!messages.error.empty()) SetErrorText(group::kDetail, messages.error);
    SetError(code);
}

void Warn(const PngMessages& messages) {
    if (!messages.warning.empty()) SetWarningText(group::kDetail, messages.warning);
}

// The reader is built with the address of file, so an object must stay where it was created.
// Members are destroyed in reverse order, which keeps the file alive until the reader is gone.
struct PNGFile {
    OpenFile file;
    PngReader reader{ReadFromFile, &file};
    PngHeader header;
    int32_t samplesPerPixel = 0;
};

// Counts samples as the file stores them, before any transformation. A palette index is one
// sample, like a gray value.
int32_t SamplesPerPixel(int32_t colourType) {
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;
    }
}

void PNGOpen_(PNGFile& f, const std::string& name) {
    f.file.Open(name, file_flags::kRead);
    std::array<uint8_t, 4> signature{};
    f.file.Read(signature);
    if (png_sig_cmp(signature.data(), 0, signature.size()) != 0) SetError(ImageError::InvalidFormat);
    // The reader starts from the first byte, so the signature bytes taken for the check must be
    // given back.
    f.file.Seek(0);
    if (!f.reader.Create()) SetError(ImageError::CannotInitCompression);
    if (!f.reader.ReadInfo(f.header)) RaisePng(f.reader.Messages(), ImageError::HeaderInvalid);
    f.samplesPerPixel = SamplesPerPixel(f.header.colourType);
}

// Fills the palette of gray and palette images and leaves it alone for other colour types.
// fileDepth is the depth stored in the file, not that of the loaded image.
void SetPalette(const PNGFile& f, int32_t fileDepth, Qimg& img) {
    if (f.header.colourType == PNG_COLOR_TYPE_GRAY) {
        if (fileDepth >= 8) {
            SetGrayPalette(img.pal);
            return;
        }
        // Below 8 bits the pixels index a short ramp: a depth of 2 gives the levels 0, 85, 170 and
        // 255. Depth 4 fills all 16 entries.
        std::array<png_color, 16> levels{};
        png_build_grayscale_palette(fileDepth, levels.data());
        for (size_t i = 0; i < size_t{1} << fileDepth; ++i)
            img.pal[3 * i] = img.pal[3 * i + 1] = img.pal[3 * i + 2] = levels[i].red;
    } else if (f.header.colourType == PNG_COLOR_TYPE_PALETTE) {
        const std::span<const png_color> palette = f.reader.Palette();
        // A file may hold fewer than 256 entries; the rest of the image's palette is not written
        // here.
        for (size_t i = 0; i < palette.size() && i < 256; ++i) {
            img.pal[3 * i] = palette[i].blue;
            img.pal[3 * i + 1] = palette[i].green;
            img.pal[3 * i + 2] = palette[i].red;
        }
    }
}

}  // namespace

int32_t PNGSetCompressionLevel(int32_t level) {
    if (level != K_AUTO) compressionLevel = ClampInt(level, 0, 9);
    return compressionLevel;
}

void PNGLoad(const std::string& name, Qimg& img) {
    Monitored("FF_PNG.PNGLoad", [&] {
        PNGFile f;
        PNGOpen_(f, name);
        // The size check and the palette need the stored depth, while the image is allocated at 8
        // bits per channel.
        const int32_t fileDepth = f.header.bitDepth;
        int32_t channels = 0;
        size_t rowBytes = 0;
        if (!f.reader.Transform(f.header, channels, rowBytes)) RaisePng(f.reader.Messages(), ImageError::NotSupported);
        // A file cut short, read or not, as libpng reports it.
        FFCheckSizes(f.header.width, f.header.height, channels, 1, f.file.Size(),
                     OfPixels(kDeflateExpansion, fileDepth * f.samplesPerPixel), FileError::CannotRead);
        Image result;
        _imgalloc_(*result, static_cast<int32_t>(f.header.width), static_cast<int32_t>(f.header.height), channels * 8,
                   1201, "FF_PNG.PNGLoad.img");
        // Rows follow each other without padding: 100 pixels of 3 channels take 300 bytes.
        const size_t stride = size_t{f.header.width} * static_cast<size_t>(channels);
        if (!f.reader.ReadImage({result->data, static_cast<size_t>(result->size)}, stride))
            RaisePng(f.reader.Messages(), ImageError::CannotDecompress);
        SetPalette(f, fileDepth, *result);
        // Reads what follows the pixels. An error there fails the load although the pixels are
        // complete, and warnings from this part are still included below.
        if (!f.reader.ReadEnd()) RaisePng(f.reader.Messages(), ImageError::CannotDecompress);
        Warn(f.reader.Messages());
        ImgReplace(img, result);
    });
}

void PNGSave(const std::string& name, const Qimg& img) {
    Monitored("FF_PNG.PNGSave", [&] {
        FDelete(name);
        FFWriteInfo ffi;
        FFInit(format_id::kPng, ffi, img, 1);
        const Qimg& out = ffi.image();
        PngWriter writer;
        if (!writer.Create()) SetError(ImageError::CannotInitCompression);
        // Qimg palettes are in B, G, R order and libpng's in R, G, B. The table is built for each
        // image but used only for 8-bit ones.
        std::array<png_color, 256> palette{};
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = {out.pal[3 * i + 2], out.pal[3 * i + 1], out.pal[3 * i]};
        PngPicture picture{.width = out.width,
                           .height = out.height,
                           .colourType = PNG_COLOR_TYPE_RGB,
                           .palette = {},
                           .pixels = {out.data, static_cast<size_t>(out.size)},
                           .compressionLevel = compressionLevel};
        if (out.bypp == 1) {
            picture.colourType = PNG_COLOR_TYPE_PALETTE;
            picture.palette = palette;
        } else if (out.bypp == 4) {
            picture.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
        }
        if (!writer.Write(picture)) RaisePng(writer.Messages(), ImageError::CannotCompress);
        Warn(writer.Messages());
        // The file is created only once the compressed picture is complete, so a failure in the
        // writer leaves no partial file.
        OpenFile file;
        file.Open(name, file_flags::kCreate);
        file.Write(writer.Output());
        file.Close();
        FFDone(ffi);
    });
}

void PNGInfo(const std::string& name, FFInfoRec& info) {
    Monitored("FF_PNG.PNGInfo", [&] {
        PNGFile f;
        PNGOpen_(f, name);
        info.fileSize = static_cast<double>(f.file.Size());
        info.width = static_cast<int32_t>(f.header.width);
        info.height = static_cast<int32_t>(f.header.height);
        // Describes the stored pixels, not the loaded ones: 16-bit RGB gives 48 bits and 6 bytes,
        // and 1-bit gray gives 1 bit, rounded up to 1 byte.
        info.bpp = f.header.bitDepth * f.samplesPerPixel;
        info.bypp = (info.bpp + 7) / 8;
        info.frames = 1;
        info.videoCompression = "Deflate compression (modified LZ77)";
        info.hasVideo = info.width > 0;
        info.videoReadable = info.width > 0;
        Warn(f.reader.Messages());
    });
}

}  // namespace kiv
