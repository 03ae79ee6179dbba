/*
 * Picks the routines of a format and runs them for one still image or one information record.
 * ImgLoad, ImgSave and FFInfo first resolve K_AUTO through the descriptor tables, then take a row
 * from FFRoutines and raise an error if the routine they need is absent. ImgMakeAlpha supplies the
 * alpha plane for readers that do not fill one themselves.
 */
#include "formats/img_dispatch.h"

#include <cstring>

#include "formats/descriptors.h"
#include "formats/format_table.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "media/image.h"

namespace kiv {

void ImgLoad(const std::string& name, Qimg& img, int32_t formatId, Qimg* alpha) {
    Monitored("ConForm.ImgLoad", [&] {
        if (formatId == K_AUTO) formatId = FFGetFmtID(name, DescTable::Read);
        const FormatRoutines& format = FFRoutines(formatId);
        // Tested before load because a reader of this kind, such as GIF, leaves load null and
        // would otherwise be refused as an invalid format.
        if (format.loadAlpha != nullptr) {
            format.loadAlpha(name, img, alpha);
            return;
        }
        if (format.load == nullptr) {
            SetError(ImageError::InvalidFormat);
            return;
        }
        format.load(name, img);
        if (alpha != nullptr) ImgMakeAlpha(img, *alpha, "ConForm.ImgLoad.imgAlpha^");
    });
}

void ImgSave(const std::string& name, const Qimg& img, int32_t formatId) {
    Monitored("ConForm.ImgSave", [&] {
        ClearError();
        if (!ImgIsAllocated(img)) SetError(ImageError::DataCorrupted);
        if (formatId == K_AUTO) formatId = FFGetFmtID(name, DescTable::Write);
        // The image and the format are checked before the guard and the writer come into play.
        const FormatRoutines& format = FFRoutines(formatId);
        if (format.save == nullptr) {
            SetError(ImageError::InvalidFormat);
            return;
        }
        // A failed save leaves no part of a file behind.
        FileWriteGuard guard(name);
        format.save(name, img);
        guard.Keep();
    });
}

void FFInfo(const std::string& name, int32_t formatId, FFInfoRec& info, const FileScan& scan) {
    Monitored("ConForm.FFInfo", [&] {
        // Starts from a cleared record, so nothing of a previously described file survives.
        info = FFInfoRec{};
        if (formatId == K_AUTO) formatId = FFGetFmtID(name, DescTable::Read);
        const FormatRoutines& format = FFRoutines(formatId);
        if (format.scanInfo != nullptr)
            format.scanInfo(name, info, scan);
        else if (format.info != nullptr)
            format.info(name, info);
        else
            SetError(FormatError::Info);
        // Set after the Info routine, so the resolved id stands whatever the routine stored.
        info.formatId = formatId;
        for (const QffDesc& row : FFDescTable(DescTable::Read)) {
            if (row.id != formatId) continue;
            info.displayName = row.description;
            break;
        }
        // Fills in only what the Info routine left empty, even for a file without video or audio;
        // hasVideo and hasAudio tell whether the text applies.
        if (info.videoCompression.empty()) info.videoCompression = kUncompressedVideoText;
        if (info.audioCompression.empty()) info.audioCompression = kUncompressedAudioText;
    });
}

void ImgGetAlpha32_(std::span<const uint8_t> pixels, std::span<uint8_t> alpha) {
    // Stops at the shorter of the two spans: 8 pixel bytes give alpha from bytes 3 and 7 and leave
    // any further alpha bytes unchanged.
    for (size_t i = 0; i < alpha.size() && 4 * i + 3 < pixels.size(); ++i) alpha[i] = pixels[4 * i + 3];
}

void ImgMakeAlpha(const Qimg& img, Qimg& alpha, std::string_view blockName) {
    Monitored("ConForm.ImgMakeAlpha", [&] {
        _imgalloc_(alpha, img.width, img.height, 8, 2031, blockName);
        // Opaque first, so images of other depths need no further step.
        std::memset(alpha.data, 255, static_cast<size_t>(alpha.size));
        SetGrayPalette(alpha.pal);
        if (img.bpp == 32)
            ImgGetAlpha32_({img.data, static_cast<size_t>(img.size)}, {alpha.data, static_cast<size_t>(alpha.size)});
    });
}

}  // namespace kiv
