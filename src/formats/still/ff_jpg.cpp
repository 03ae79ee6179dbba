/*
 * Loads, saves and describes JPEG images through the three calls of companion/jpeg.h, whose
 * nonzero results become image errors here. A load runs JPGInfo first, because the pixel buffer
 * must be checked and allocated before the decoder fills it. The quality is one value per process,
 * used by each later save.
 */
#include "formats/still/ff_jpg.h"

#include <span>

#include "companion/jpeg.h"
#include "formats/ff_basic.h"
#include "formats/ff_bounds.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/misc.h"
#include "media/image.h"

namespace kiv {

namespace {

int32_t quality = 85;

std::span<uint8_t> Pixels(const Qimg& img) { return {img.data, static_cast<size_t>(img.size)}; }

}  // namespace

int32_t JPGSetQuality(int32_t value) {
    // Values outside the range are stored at its nearer end: 150 stores 100.
    if (value != K_AUTO) quality = ClampInt(value, 0, 100);
    return quality;
}

void JPGInfo(const std::string& name, FFInfoRec& info) {
    Monitored("FF_JPG.JPGInfo", [&] {
        int32_t width = 0, height = 0, components = 0;
        if (info_JPEG_file(name, width, height, components) != 0) SetError(ImageError::CannotOpen);
        OpenFile file;
        file.Open(name, file_flags::kRead);
        info.fileSize = static_cast<double>(file.Size());
        info.width = width;
        info.height = height;
        // One byte per component: 3 components give 24 bits, a gray image gives 8.
        info.bypp = components;
        info.bpp = components * 8;
        info.frames = 1;
        info.videoCompression = "JFIF 1.02";
        info.hasVideo = width > 0;
        info.videoReadable = width > 0 && components > 0;
    });
}

void JPGLoad(const std::string& name, Qimg& img) {
    Monitored("FF_JPG.JPGLoad", [&] {
        FFInfoRec info;
        JPGInfo(name, info);
        if (!info.videoReadable) SetError(ImageError::NotSupported);
        // Sets the header's dimensions against the file size before memory is reserved for them.
        FFCheckSizes(info.width, info.height, info.bpp / 8, 1, static_cast<int64_t>(info.fileSize), kJpegExpansion,
                     ImageError::CannotOpen);
        Image result;
        _imgalloc_(*result, info.width, info.height, info.bpp, 1101, "FF_JPG.JPGLoad.img");
        int32_t width = 0, height = 0, components = 0;
        if (read_JPEG_file(name, Pixels(*result), width, height, components) != 0) SetError(ImageError::CannotOpen);
        // The image takes the dimensions that the decoder itself reported.
        ImgSetDims(*result, width, height, components * 8);
        if (components == 1) SetGrayPalette(result->pal);
        // img changes only here, after the decoding has succeeded.
        ImgReplace(img, result);
    });
}

void JPGSave(const std::string& name, const Qimg& img) {
    Monitored("FF_JPG.JPGSave", [&] {
        FDelete(name);
        FFWriteInfo ffi;
        FFInit(format_id::kJpeg, ffi, img, 1);
        const Qimg& out = ffi.image();
        if (write_JPEG_file(name, Pixels(out), out.width, out.height, quality) != 0) SetError(ImageError::CannotCreate);
        FFDone(ffi);
    });
}

}  // namespace kiv
