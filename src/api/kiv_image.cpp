// Image handles: allocation, loading and saving by name, pixels, drawing, bitmaps and Bayer data.
#include <cstring>
#include <span>

#include "api/export_frame.h"
#include "api/file_handle.h"
#include "api/handles.h"
#include "engine/file_handle.h"
#include "engine/single_image.h"
#include "formats/ff_basic.h"
#include "formats/mvi_file.h"
#include "formats/still/ff_bay.h"
#include "formats/uni_output.h"
#include "formats/uni_source.h"
#include "foundation/memory.h"
#include "foundation/misc.h"
#include "media/depth.h"
#include "media/draw.h"
#include "media/image.h"
#include "media/pixels.h"

using namespace kiv;

namespace {

// Serves image handles to the host: the exports run inside Exported or ExportedCode, resolve the
// handles they get to live objects, and then call the engine, format or drawing code. Loading by
// file handle passes through a frame image kept with the file, while saving may convert the host's
// own image first. Bitmaps and DIBs given to the host are registered under separate handle kinds,
// and each has its own release call. Checks come before the first change to an image, so a refused
// call leaves it as it was.
Qimg* LiveImage(Qimg* img) { return Live(HandleKind::Image, img, kNoImage); }
const Qimg* LiveImage(const Qimg* img) { return Live(HandleKind::Image, img, kNoImage); }

// Frames count from 0, and -1 is the next frame in reading order.
bool FrameNumber(int32_t frameNum) { return frameNum >= -1 || Refuse("frame number below -1"); }

// A Bayer colour type names a pattern; the pixel order says whether the rows are plain.
bool BayerPattern(int32_t colorType, bay::Pattern& pattern) {
    // The range test relies on BGGR being the lowest enumerator and Mono the highest, so a new
    // pattern has to go between them. On refusal the caller's pattern keeps its value.
    if (colorType < static_cast<int32_t>(bay::Pattern::BGGR) || colorType > static_cast<int32_t>(bay::Pattern::Mono)) {
        return Refuse("unknown Bayer colour type");
    }
    pattern = static_cast<bay::Pattern>(colorType);
    return true;
}

}  // namespace

extern "C" {

// The callback given to NewHandle does nothing, so no size or pixels are set up here. They come
// with a later load, KivImgRedim or KivImgSetPixels.
KIV_API Qimg* KivImgAlloc(void) {
    return Exported("KivMain.KivImgAlloc",
                    [] { return NewHandle<Qimg>(HandleKind::Image, 5267, "KivMain.KivImgAlloc.imgP", [](Qimg&) {}); });
}

KIV_API void KivImgFree(Qimg* mImg) {
    Exported(
        "KivMain.KivImgFree",
        [&] {
            // Ownership moves from the host to img. ImgFree has to run while the record still
            // exists; the Owned then destroys the record itself when the if statement ends.
            if (const Owned<Qimg> img = TakeHandle(HandleKind::Image, mImg, kNoImage)) ImgFree(*img);
        },
        Img("mImg", mImg));
}

KIV_API int32_t KivImgLoad(Qimg* mImg, KivFileRec* mFile, int32_t frameNum) {
    return ExportedCode(
        "KivMain.KivImgLoad",
        [&] {
            KivFileRec* file = LiveOrNil(HandleKind::File, mFile, kFileNotOpen);
            Qimg* img = LiveOrNil(HandleKind::Image, mImg, kNoImage);
            if (file == nullptr || img == nullptr || !FileForReading(*file) || !FrameNumber(frameNum)) return;
            // The handle's own frame image receives every frame, so that delta-coded formats
            // build each frame on the one before.
            UniImgLoad(file->uni, *file->frame, FFFrameFromIndex(frameNum), mvi_flags::kSequential);
            // The host gets a copy, so a filter or resize that it runs on mImg does not disturb
            // the frame that the next delta is applied to.
            ImgCopy(*file->frame, *img);
            // The argument list at the end of the call describes the image before loading; this
            // adds its state afterwards. Calls that return early do not get here.
            TraceAfter(Img("mImg", img));
        },
        Img("mImg", mImg), Ptr("mFile", mFile), Int("frameNum", frameNum));
}

KIV_API int32_t KivImgLoadAlpha(Qimg* mImg, KivFileRec* mFile, int32_t frameNum) {
    return ExportedCode(
        "KivMain.KivImgLoadAlpha",
        [&] {
            KivFileRec* file = LiveOrNil(HandleKind::File, mFile, kFileNotOpen);
            Qimg* img = LiveOrNil(HandleKind::Image, mImg, kNoImage);
            if (file == nullptr || img == nullptr || !FileForReading(*file) || !FrameNumber(frameNum)) return;
            // Unlike KivImgLoad, this decodes straight into the host's image and leaves the frame
            // image of the file handle out of it.
            UniImgLoadAlpha(file->uni, *img, FFFrameFromIndex(frameNum));
            TraceAfter(Img("mImg", img));
        },
        Img("mImg", mImg), Ptr("mFile", mFile), Int("frameNum", frameNum));
}

// The conversion is lasting: a 24-bit image saved to an 8-bit output is itself 8-bit afterwards,
// so a host that still needs the full colours has to save a copy. If the output's bpp is not a
// supported depth, the image is passed on at its own depth.
KIV_API int32_t KivImgSave(Qimg* mImg, KivFileRec* mFile) {
    return ExportedCode(
        "KivMain.KivImgSave",
        [&] {
            KivFileRec* file = LiveOrNil(HandleKind::File, mFile, kFileNotCreated);
            Qimg* img = LiveOrNil(HandleKind::Image, mImg, kNoImage);
            if (file == nullptr || img == nullptr || !FileForWriting(*file)) return;
            // Comes before file->bpp and file->uni are read, so whatever it settles there is seen
            // by the conversion and by the save.
            _KivFileCheckCreate(*file);
            // The host's image takes the output's depth, so that what it holds is what was written.
            if (ImgDepthSupported(file->bpp) && img->bpp != file->bpp) ImgConvBpp(*img, *img, file->bpp);
            UniImgSave(file->uni, *img);
        },
        Img("mImg", mImg), Ptr("mFile", mFile));
}

KIV_API int32_t KivImgLoadSingle(Qimg* mImg, const char* fileName, int32_t frameNum) {
    return ExportedCode(
        "KivMain.KivImgLoadSingle",
        [&] {
            Qimg* img = LiveOrNil(HandleKind::Image, mImg, kNoImage);
            if (img == nullptr || !Given(fileName)) return;
            // frameNum goes on as given, without the FrameNumber check and the FFFrameFromIndex
            // step that the calls on file handles use.
            ImgLoadSingle(*img, fileName, frameNum);
            TraceAfter(Img("mImg", img));
        },
        Img("mImg", mImg), Text("fileName", fileName), Int("frameNum", frameNum));
}

KIV_API int32_t KivImgSaveSingle(Qimg* mImg, const char* fileName, int32_t codec) {
    return ExportedCode(
        "KivMain.KivImgSaveSingle",
        [&] {
            // The image is held as const here, so in contrast to KivImgSave the host's copy keeps
            // its depth whatever the codec needs.
            const Qimg* img = LiveOrNil(HandleKind::Image, mImg, kNoImage);
            if (img != nullptr && Given(fileName)) ImgSaveSingle(*img, fileName, codec);
        },
        Img("mImg", mImg), Text("fileName", fileName), Int("codec", codec));
}

KIV_API int32_t KivImgLoadFirst(Qimg* mImg, const char* fileName) {
    return ExportedCode(
        "KivMain.KivImgLoadFirst",
        [&] {
            Qimg* img = LiveOrNil(HandleKind::Image, mImg, kNoImage);
            if (img == nullptr || !Given(fileName)) return;
            ImgLoadFirst(*img, fileName);
            TraceAfter(Img("mImg", img));
        },
        Img("mImg", mImg), Text("fileName", fileName));
}

KIV_API void KivImgCopy(Qimg* mImgDest, const Qimg* mImgSrc) {
    Exported(
        "KivMain.KivImgCopy",
        [&] {
            const Qimg* src = LiveImage(mImgSrc);
            // The destination is looked up only once the source has proved live, so a bad source
            // is refused alone. A source without pixels leaves the destination as it was and does
            // not empty it.
            Qimg* dst = src != nullptr ? LiveImage(mImgDest) : nullptr;
            if (dst == nullptr || !ImgIsAllocated(*src)) return;
            ImgCopy(*src, *dst);
            TraceAfter(Img("mImgDest", dst));
        },
        Img("mImgSrc", mImgSrc));
}

KIV_API void KivImgRedim(Qimg* mImg, int32_t resX, int32_t resY, int32_t bpp) {
    Exported(
        "KivMain.KivImgRedim",
        [&] {
            Qimg* img = LiveOrNil(HandleKind::Image, mImg, kNoImage);
            if (img == nullptr) return;
            // K_AUTO keeps the present value of that dimension: a 640x480 image of 24 bits called
            // with 320, K_AUTO, K_AUTO becomes 320x480 at 24 bits. This has to come before the
            // depth test, which would otherwise see K_AUTO itself.
            if (resX == K_AUTO) resX = img->width;
            if (resY == K_AUTO) resY = img->height;
            if (bpp == K_AUTO) bpp = img->bpp;
            if (!ImgDepthSupported(bpp)) {
                Refuse("unsupported depth");
                return;
            }
            _imgalloc_(*img, resX, resY, bpp, 5295, "KivMain.KivImgRedim.imgP^");
        },
        Img("mImg", mImg), Int("resX", resX), Int("resY", resY), Int("bpp", bpp));
}

KIV_API void KivImgClear(Qimg* mImg, uint32_t color) {
    Exported(
        "KivMain.KivImgClear",
        [&] {
            Qimg* img = LiveOrNil(HandleKind::Image, mImg, kNoImage);
            if (img == nullptr) return;
            // The pixel count is formed in 64 bits because width times height can pass the int32
            // limit: 50000 x 50000 is 2500000000. The colour is converted once to the image's own
            // pixel form, not for each pixel.
            FillColor(*img, 0, int64_t{img->width} * img->height, ColourToPixel(img->bpp, color));
        },
        Img("mImg", mImg), Color("color", color));
}

KIV_API void KivClearCanvas(KivSurface* dc, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color) {
    Exported(
        "KivMain.KivClearCanvas",
        [&] {
            // Only the surface is involved, so no image handle is looked up. The rectangle is
            // passed on without a check.
            if (Given(dc)) ClearDC(*dc, x, y, w, h, color);
        },
        Ptr("dc", dc), Int("x", x), Int("y", y), Int("w", w), Int("h", h), Color("color", color));
}

KIV_API void KivImgShow(const Qimg* mImg, KivSurface* dc, int32_t x, int32_t y) {
    Exported(
        "KivMain.KivImgShow",
        [&] {
            const Qimg* img = LiveImage(mImg);
            if (img == nullptr || !Given(dc)) return;
            // The palette goes to the surface ahead of the pixels, so that palette indexes are
            // drawn with this image's colours and not with those of an earlier one.
            PalPut(img->pal, *dc);
            ImgPut(*img, *dc, x, y);
        },
        Img("mImg", mImg), Ptr("dc", dc), Int("x", x), Int("y", y));
}

KIV_API void KivImgShowInRect(const Qimg* mImg, KivSurface* dc, int32_t x, int32_t y, int32_t w, int32_t h,
                              KivBool enlarge) {
    Exported(
        "KivMain.KivImgShowInRect",
        [&] {
            const Qimg* img = LiveImage(mImg);
            if (img == nullptr || !Given(dc)) return;
            ImgPutInRect(*img, *dc, x, y, w, h, enlarge != 0);
        },
        Img("mImg", mImg), Ptr("dc", dc), Int("x", x), Int("y", y), Int("w", w), Int("h", h), Bool("enlarge", enlarge));
}

// All six result pointers are required and are checked before the first write, so the host's
// variables are set together or not at all. pixPtr and palPtr receive addresses inside the image,
// not copies: they must not be freed by the host, and must be fetched again after a call that
// reallocates or frees the image. A 640x480 image at 3 bytes per pixel reports 921600 total bytes.
KIV_API void KivImgGetInfo(const Qimg* mImg, int32_t* resX, int32_t* resY, int32_t* bpp, int32_t* totalBytes,
                           uint8_t** pixPtr, uint8_t** palPtr) {
    Exported(
        "KivMain.KivImgGetInfo",
        [&] {
            const Qimg* img = LiveImage(mImg);
            if (img == nullptr || !Given(resX) || !Given(resY) || !Given(bpp) || !Given(totalBytes) || !Given(pixPtr) ||
                !Given(palPtr)) {
                return;
            }
            *resX = img->width;
            *resY = img->height;
            *bpp = img->bpp;
            *totalBytes = static_cast<int32_t>(int64_t{img->width} * img->height * img->bypp);
            *pixPtr = img->data;
            *palPtr = const_cast<uint8_t*>(img->pal);
            TraceAfter(Int("resX", *resX));
            TraceAfter(Int("resY", *resY));
            TraceAfter(Int("bpp", *bpp));
            TraceAfter(Int("totalBytes", *totalBytes));
            TraceAfter(Ptr("pixPtr", *pixPtr));
            TraceAfter(Ptr("palPtr", *palPtr));
        },
        Img("mImg", mImg));
}

// Either pointer may be null to leave out that half. No buffer sizes are passed, so the host has
// to provide enough room, which it can learn from totalBytes in KivImgGetInfo: 100x50 pixels at 3
// bytes each need 15000 bytes. The palette takes sizeof img->pal bytes.
KIV_API void KivImgGetPixels(const Qimg* mImg, void* pixPtr, void* palPtr) {
    Exported(
        "KivMain.KivImgGetPixels",
        [&] {
            const Qimg* img = LiveImage(mImg);
            if (img == nullptr) return;
            const int64_t bytes = ImgPixelCount(*img) * img->bypp;
            // The test for bytes above zero keeps memcpy away from the data pointer of an image
            // that has no pixels.
            if (pixPtr != nullptr && bytes > 0) std::memcpy(pixPtr, img->data, static_cast<size_t>(bytes));
            if (palPtr != nullptr) std::memcpy(palPtr, img->pal, sizeof img->pal);
        },
        Img("mImg", mImg), Ptr("pixPtr", pixPtr), Ptr("palPtr", palPtr));
}

KIV_API void KivImgSetPixels(Qimg* mImg, int32_t resX, int32_t resY, int32_t bpp, const void* pixPtr,
                             const void* palPtr) {
    Exported(
        "KivMain.KivImgSetPixels",
        [&] {
            Qimg* img = LiveImage(mImg);
            if (img == nullptr) return;
            if (!ImgDepthSupported(bpp)) {
                Refuse("unsupported depth");
                return;
            }
            // Allocation comes first because both the target address and the number of bytes to
            // copy are taken from the image in its new shape. The host's buffer must hold that
            // many bytes, with the rows packed as they are in the image.
            _imgalloc_(*img, resX, resY, bpp, 5306, "KivMain.KivImgSetPixels.imgP^");
            // A null pixPtr is allowed and means that only the allocation and palette steps are
            // done.
            if (pixPtr != nullptr) std::memcpy(img->data, pixPtr, static_cast<size_t>(ImgPixelCount(*img) * img->bypp));
            if (palPtr != nullptr) {
                // The host's palette is stored at any depth. Without one, an 8-bit image gets a
                // gray palette so that its indexes have defined colours, and at other depths the
                // palette is not touched.
                std::memcpy(img->pal, palPtr, sizeof img->pal);
            } else if (bpp == 8) {
                SetGrayPalette(img->pal);
            }
        },
        Img("mImg", mImg), Int("resX", resX), Int("resY", resY), Int("bpp", bpp), Ptr("pixPtr", pixPtr),
        Ptr("palPtr", palPtr));
}

KIV_API void KivImgGetPixelRGB(const Qimg* mImg, int32_t x, int32_t y, int32_t* r, int32_t* g, int32_t* b) {
    Exported(
        "KivMain.KivImgGetPixelRGB",
        [&] {
            const Qimg* img = LiveImage(mImg);
            // The results are passed on as references, so the three pointers must be known to be
            // non-null before they are dereferenced.
            if (img == nullptr || !Given(r) || !Given(g) || !Given(b)) return;
            ImgGetPixelRGB(*img, x, y, *r, *g, *b);
            TraceAfter(Int("r", *r));
            TraceAfter(Int("g", *g));
            TraceAfter(Int("b", *b));
        },
        Img("mImg", mImg), Int("x", x), Int("y", y));
}

KIV_API KivSurface* KivImgToDIB(const Qimg* mImg) {
    return Exported(
        "KivMain.KivImgToDIB",
        [&]() -> KivSurface* {
            const Qimg* img = LiveImage(mImg);
            KivSurface* bitmap = nullptr;
            if (img == nullptr || !QimgToHBitmap(*img, bitmap)) return nullptr;
            // Registration is what lets KivReleaseDIB recognise the bitmap later. A failed
            // conversion returns before this, so no null entry is made.
            HandleAdd(HandleKind::Bitmap, bitmap);
            return bitmap;
        },
        Img("mImg", mImg));
}

KIV_API KivBool KivReleaseDIB(KivSurface* DIBhandle) {
    return Exported(
        "KivMain.KivReleaseDIB",
        [&] {
            KivSurface* bitmap = Live(HandleKind::Bitmap, DIBhandle, kNoBitmap);
            if (bitmap == nullptr) return false;
            // The entry goes before the bitmap does, since the address may be given out again once
            // it is freed and a leftover entry would then vouch for the wrong object.
            HandleRemove(HandleKind::Bitmap, bitmap);
            FreeHBitmap(bitmap);
            return true;
        },
        Ptr("DIBhandle", DIBhandle));
}

KIV_API void* KivImgToDIBWin3(const Qimg* mImg) {
    return Exported(
        "KivMain.KivImgToDIBWin3",
        [&]() -> void* {
            const Qimg* img = LiveImage(mImg);
            Buffer<uint8_t> dib;
            if (img == nullptr || !QimgToDib(*img, dib)) return nullptr;
            // The buffer still owns the block while it is registered, so an exception from
            // HandleAdd frees it. Only Release, as the last step, hands it to the host, who
            // returns it through KivReleaseDIBWin3.
            HandleAdd(HandleKind::Dib, dib.data());
            return dib.Release();
        },
        Img("mImg", mImg));
}

KIV_API KivBool KivReleaseDIBWin3(void* DIBhandle) {
    return Exported(
        "KivMain.KivReleaseDIBWin3",
        [&] {
            // The Dib kind is separate from Bitmap because the two are freed differently: this
            // block by MemFree, a surface by FreeHBitmap. The two release calls cannot stand in
            // for each other.
            void* dib = Live(HandleKind::Dib, DIBhandle, kNoBitmap);
            if (dib == nullptr) return false;
            HandleRemove(HandleKind::Dib, dib);
            MemFree(dib);
            return true;
        },
        Ptr("DIBhandle", DIBhandle));
}

KIV_API void KivDIBToImg(Qimg* mImg, const KivSurface* DIBhandle) {
    Exported(
        "KivMain.KivDIBToImg",
        [&] {
            Qimg* img = LiveImage(mImg);
            // The surface is tested for null but not looked up among the handles, so one that did
            // not come from KivImgToDIB is accepted too.
            if (img == nullptr || !Given(DIBhandle)) return;
            if (!HBitmapToQimg(DIBhandle, *img)) Refuse(kNoBitmap);
        },
        Img("mImg", mImg), Ptr("DIBhandle", DIBhandle));
}

KIV_API int32_t KivBayerLoad(Qimg* mImg, const char* filename, int32_t resX, int32_t resY, int32_t colorType,
                             int32_t pixelOrder) {
    return ExportedCode(
        "KivMain.KivBayerLoad",
        [&] {
            Qimg* img = LiveImage(mImg);
            bay::Pattern pattern{};
            if (img == nullptr || !Given(filename) || !BayerPattern(colorType, pattern)) return;
            // Only KIV_BAYER_PAIRED_ROWS turns the plain-rows flag off; other pixelOrder values
            // count as plain rows.
            BayLoadCustom(filename, *img, resX, resY, pattern, pixelOrder != KIV_BAYER_PAIRED_ROWS);
            TraceAfter(Img("mImg", img));
        },
        Img("mImg", mImg), Text("filename", filename), Int("resX", resX), Int("resY", resY),
        Int("colorType", colorType), Int("pixelOrder", pixelOrder));
}

KIV_API void KivBayerToImg(Qimg* mImg, const void* pixPtr, int32_t resX, int32_t resY, int32_t colorType,
                           int32_t pixelOrder) {
    Exported(
        "KivMain.KivBayerToImg",
        [&] {
            Qimg* img = LiveImage(mImg);
            bay::Pattern pattern{};
            if (img == nullptr || !Given(pixPtr) || !BayerPattern(colorType, pattern)) return;
            const bool mono = pattern == bay::Pattern::Mono;
            // Decoding goes into a temporary image, so an exception on the way leaves the host's
            // image intact. It also lets pixPtr point into the pixels of mImg itself, since those
            // are not replaced until decoding is done.
            Image decoded;
            _imgalloc_(*decoded, resX, resY, mono ? 8 : 24, 5352, "KivMain.KivBayerToImg.imgP^");
            // The raw data is taken as one byte per pixel: 640x480 means that 307200 bytes are
            // read from pixPtr. The product is formed in 64 bits before the cast.
            const std::span raw(static_cast<const uint8_t*>(pixPtr), static_cast<size_t>(int64_t{resX} * resY));
            BayDecode(raw, {decoded->data, static_cast<size_t>(decoded->size)}, resX, resY,
                      pixelOrder != KIV_BAYER_PAIRED_ROWS, pattern);
            // Mono output is 8-bit and needs a gray palette to give its values a meaning; the
            // colour patterns decode to 24 bits and need none.
            if (mono) SetGrayPalette(decoded->pal);
            // From here the host's handle stands for the decoded image. The handle itself does not
            // change, so the host keeps using mImg.
            ImgReplace(*img, decoded);
            TraceAfter(Img("mImg", img));
        },
        Img("mImg", mImg), Ptr("pixPtr", pixPtr), Int("resX", resX), Int("resY", resY), Int("colorType", colorType),
        Int("pixelOrder", pixelOrder));
}

}  // extern "C"
