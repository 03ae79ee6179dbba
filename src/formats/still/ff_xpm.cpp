/*
 * Loads, saves and describes XPM images as 24-bit pixels, leaving the format itself to ReadXpm and
 * WriteXpm. Loading reads the file twice: first for the size, then, after the size check and
 * allocation, for the pixels. Info stops after the first pass.
 */
#include "formats/still/ff_xpm.h"

#include "companion/xpm.h"
#include "formats/ff_basic.h"
#include "formats/ff_bounds.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "media/image.h"

namespace kiv {
namespace {

// Calls ReadXpm without giving it a pixel buffer, so that the caller learns the sides before it
// allocates.
XpmImage ReadSize(const std::string& name) {
    XpmImage xpm;
    if (ReadXpm(name, xpm) != XpmResult::Ok) SetError(ImageError::CannotOpen);
    return xpm;
}

}  // namespace

void XPMLoad(const std::string& name, Qimg& img) {
    Monitored("FF_XPM.XPMLoad", [&] {
        XpmImage xpm = ReadSize(name);
        // Every pixel takes at least one character of the file.
        FFCheckSizes(xpm.width, xpm.height, 3, 1, static_cast<int64_t>(GetFileSize64(name)), Expansion{1, 1},
                     ImageError::CannotOpen);
        Image loaded;
        _imgalloc_(*loaded, xpm.width, xpm.height, 24, 4320, "FF_XPM.XPMLoad.img");
        // The second pass writes straight into the new image, whose size came from the first. img
        // is replaced only once that pass succeeds.
        xpm.pixels = loaded->data;
        if (ReadXpm(name, xpm) != XpmResult::Ok) SetError(ImageError::CannotOpen);
        ImgReplace(img, loaded);
    });
}

void XPMSave(const std::string& name, const Qimg& img) {
    Monitored("FF_XPM.XPMSave", [&] {
        FDelete(name);
        FFWriteInfo info;
        FFInit(format_id::kXpm, info, img, 1);
        // The image to write is the one FFInit leaves in info, not the argument.
        const Qimg& out = info.image();
        if (WriteXpm(name, XpmImage{out.width, out.height, out.data}) != XpmResult::Ok)
            SetError(ImageError::CannotCreate);
        FFDone(info);
    });
}

void XPMInfo(const std::string& name, FFInfoRec& info) {
    Monitored("FF_XPM.XPMInfo", [&] {
        const XpmImage xpm = ReadSize(name);
        info.fileSize = GetFileSize64(name);
        info.width = xpm.width;
        info.height = xpm.height;
        info.bypp = 3;
        info.bpp = 24;
        info.frames = 1;
        info.hasVideo = info.videoReadable = xpm.width > 0;
    });
}

}  // namespace kiv
