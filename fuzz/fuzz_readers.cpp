// Reads any bytes as a file of any readable format through the exported interface: the first
// byte picks the file's extension, so that its format's reader comes first and content sniffing
// tries the others; the second picks the order of frame, alpha and sound loads. FUZZ_EXTENSION
// (for example "gif") fixes the extension for a whole run instead of the first byte.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kiv.h"

namespace {

// Pictures beyond this many pixels are legal, but each load of one takes a tenth of a second or
// more under the sanitizers (a still file is read again for each load, and each input runs twice):
// they are loaded once, not six times.
constexpr int64_t kLoadedOnce = int64_t{1} << 20;
// Beyond this many, one load may take longer than the fuzzer's limit of time under the sanitizers:
// a picture of one colour at 4000 x 4000, which a GIF codes in 11 KB, takes 1.3 to 2 s.
// Such pictures are only described and opened.
constexpr int64_t kLargestLoaded = int64_t{1} << 23;

constexpr std::array kExtensions = {".hav", ".gif", ".bmp", ".flc", ".ras", ".rgb", ".pnm",
                                    ".pcx", ".png", ".avi", ".wav", ".jpg", ".tif", ".mpg",
                                    ".tga", ".bay", ".xpm", ".mp3", ".ogg", ".m2v", ".mp2"};

std::string Extension(uint8_t pick) {
    const char* fixed = std::getenv("FUZZ_EXTENSION");
    return fixed != nullptr ? std::string(".") + fixed : kExtensions[pick % kExtensions.size()];
}

std::string WriteInput(const uint8_t* data, size_t size, const std::string& extension) {
    const std::string name =
        (std::filesystem::temp_directory_path() / ("kiv-fuzz-" + std::to_string(::getpid()) + extension)).string();
    if (FILE* file = std::fopen(name.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return name;
}

// Up to six loads; bit pairs of order pick frame, alpha, next frame or sound, single bits the end
// that the frame numbers count from.
void ReadAll(KivFileRec* file, const FileInfo& info, uint8_t order, int32_t loads) {
    Qimg* frame = KivImgAlloc();
    Qimg* alpha = KivImgAlloc();
    SndRec* sound = KivSndAlloc();
    const int32_t frames = std::min(info.frames, 6);
    int32_t next = 0;
    for (int32_t step = 0; step < loads; ++step) {
        const int32_t which = (order >> step) & 1 ? frames - 1 - step : step;
        switch ((order >> (2 * (step % 4))) & 3) {
            case 0: KivImgLoad(frame, file, which); break;
            case 1: KivImgLoadAlpha(alpha, file, which); break;
            case 2: KivImgLoad(frame, file, next++); break;
            default: KivSndLoad(sound, file, std::max(which, 0) * 1000, 4096); break;
        }
    }
    KivSndFree(sound);
    KivImgFree(alpha);
    KivImgFree(frame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string name = WriteInput(data + 2, size - 2, Extension(data[0]));
    KivEnableMPEG2();  // MPEG-2 is decoded only when switched on
    FileInfo info{};
    if (KivFileRec* file = KivFileOpen(name.c_str(), KIV_SEQ_NONE, &info, nullptr, 0)) {
        const int64_t pixels = int64_t{info.width} * info.height;
        if (pixels <= kLargestLoaded) ReadAll(file, info, data[1], pixels <= kLoadedOnce ? 6 : 1);
        KivFileClose(file);
    }
    std::remove(name.c_str());
    return 0;
}
