// Helpers for single formats and small value conversions: TIFF tags and grey range, the Bayer
// trailer, AVI information tags, FourCC codes, pixel byte order and colour values.
#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "api/export_frame.h"
#include "api/handles.h"
#include "formats/ff_basic.h"
#include "formats/movie/ff_avi.h"
#include "formats/still/ff_bay.h"
#include "formats/still/ff_tif.h"
#include "foundation/trace.h"
#include "media/pixels.h"

using namespace kiv;

namespace {

// Gives the host small format helpers that need no image or file handle: arguments are checked,
// pointers are cast to bytes and the work goes to the format or pixel code. Calls that take a file
// name work on the file by name, so nothing stays open for the host to close. Except for KivRGB,
// the bodies run inside Exported, and a refused argument yields 0 or no action.
constexpr char kFourCCPad = ' ';

// Must run before a size is cast to size_t, where -1 would become a huge length. Zero passes.
bool SizeValid(int32_t size) { return size >= 0 || Refuse("negative buffer size"); }

}  // namespace

extern "C" {

// A null bufferPtr is not refused here, unlike in KivBayerGetHdr; it reaches TIFGetTag as given.
KIV_API int32_t KivTiffGetTag(const char* filename, int32_t tagID, void* bufferPtr, int32_t bufferSize) {
    return Exported(
        "KivMain.KivTiffGetTag",
        [&]() -> int32_t {
            if (!Given(filename) || !SizeValid(bufferSize)) return 0;
            return TIFGetTag(filename, tagID, static_cast<uint8_t*>(bufferPtr), bufferSize);
        },
        Text("filename", filename), Int("tagID", tagID), Ptr("bufferPtr", bufferPtr), Int("bufferSize", bufferSize));
}

KIV_API void KivTiffSet16to8bitGrayRange(int32_t minValue, int32_t maxValue) {
    Exported(
        "KivMain.KivTiffSet16to8bitGrayRange", [&] { TIFSet16to8bitGrayRange(minValue, maxValue); },
        Int("minValue", minValue), Int("maxValue", maxValue));
}

KIV_API int32_t KivBayerGetHdr(const char* filename, void* bufferPtr, int32_t bufferSize) {
    return Exported(
        "KivMain.KivBayerGetHdr",
        [&]() -> int32_t {
            if (!Given(filename) || !Given(bufferPtr) || !SizeValid(bufferSize)) return 0;
            return BayGetHdr(filename, {static_cast<uint8_t*>(bufferPtr), static_cast<size_t>(bufferSize)});
        },
        Text("filename", filename), Ptr("bufferPtr", bufferPtr), Int("bufferSize", bufferSize));
}

KIV_API int32_t KivAviGetCustomInfo(const char* filename, const char* tagID, char* strPtr, int32_t strSize) {
    return Exported(
        "KivMain.KivAviGetCustomInfo",
        [&]() -> int32_t {
            // strPtr is left out of these checks because null is allowed: the host then learns the
            // length without a copy.
            if (!Given(filename) || !Given(tagID) || !SizeValid(strSize)) return 0;
            std::string text;
            AviFile avi;
            AviOpen(avi, filename);
            AviGetCustomInfo(avi, tagID, text);
            AviClose(avi);
            if (strPtr != nullptr) {
                const size_t copied = std::min(text.size(), static_cast<size_t>(strSize));
                std::memcpy(strPtr, text.data(), copied);
                strPtr[copied] = '\0';
            }
            // This is the full length of the text, not the number of bytes copied. With a text of
            // 40 characters and strSize 16, 16 are copied and 40 is returned, which tells the host
            // that the copy was cut.
            return static_cast<int32_t>(text.size());
        },
        Text("filename", filename), Text("tagID", tagID), Ptr("strPtr", strPtr), Int("strSize", strSize));
}

KIV_API uint32_t KivMakeFourCC(const char* text) {
    return Exported<RecordUse::OnException>("KivMain.KivMakeFourCC", [&]() -> uint32_t {
        if (!Given(text)) return 0;
        char c[4] = {kFourCCPad, kFourCCPad, kFourCCPad, kFourCCPad};
        // strnlen stops at four, so longer text is cut and shorter text keeps the padding: "ab"
        // gives 'a', 'b', ' ', ' '.
        std::memcpy(c, text, strnlen(text, sizeof c));
        return FFMakeFourCC(c[0], c[1], c[2], c[3]);
    });
}

KIV_API void KivPixelReorder(const void* inData, int32_t inBpp, int32_t inOrg, void* outData, int32_t numPixels) {
    Exported(
        "KivMain.KivPixelReorder",
        [&] {
            if (numPixels < 0) {
                Refuse("negative pixel count");
                return;
            }
            // A count of zero leaves before the pointers are looked at, so null buffers are no
            // error then.
            if (numPixels == 0 || !Given(inData) || !Given(outData)) return;
            PixelReorder(static_cast<const uint8_t*>(inData), inBpp, inOrg, static_cast<uint8_t*>(outData), numPixels);
        },
        Ptr("inData", inData), Int("inBpp", inBpp), Int("inOrg", inOrg), Ptr("outData", outData),
        Int("numPixels", numPixels));
}

// It cannot fail and takes no part in the export frame: its name goes on the routine-name stack,
// nothing into the argument trace.
KIV_API uint32_t KivRGB(int32_t r, int32_t g, int32_t b) {
    TraceEnter("KivMain.KivRGB");
    // Red lands in the lowest byte: 1, 2, 3 gives 0x030201. The masks wrap values and do not clamp
    // them, so 256 becomes 0 and -1 becomes 255.
    const uint32_t colour = (static_cast<uint32_t>(b) & 0xFF) << 16 | (static_cast<uint32_t>(g) & 0xFF) << 8 |
                            (static_cast<uint32_t>(r) & 0xFF);
    TraceLeave();
    return colour;
}

}  // extern "C"
