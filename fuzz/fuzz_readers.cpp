// Reads any bytes as a file of any readable format: the first byte picks the file's extension,
// so that its format's reader comes first and content sniffing tries the others; the second
// picks the order of frame, alpha and sound loads.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "formats/movie/ff_mpg.h"
#include "formats/uni_source.h"
#include "foundation/errors.h"
#include "media/image.h"
#include "media/sound.h"

namespace {

constexpr std::array kExtensions = {".hav", ".gif", ".bmp", ".flc", ".ras", ".rgb", ".pnm",
                                    ".pcx", ".png", ".avi", ".wav", ".jpg", ".tif", ".mpg",
                                    ".tga", ".bay", ".xpm", ".mp3", ".ogg", ".m2v", ".mp2"};

std::string WriteInput(const uint8_t* data, size_t size, const char* extension) {
    const std::string name = "/tmp/kiv-fuzz-" + std::to_string(::getpid()) + extension;
    if (FILE* file = std::fopen(name.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return name;
}

void ReadAll(const std::string& name, uint8_t order) {
    using namespace kiv;
    QUniInfo info;
    if (!MonitoredProtected("Fuzz.Info", [&] { return UniInfo(name, info, 1, false, FileScan{}); })) return;
    UniRec uni;
    MonitoredProtected("Fuzz.Open", [&] { UniOpen(uni, info); });
    if (!NoError()) return;
    Image frame, alpha;
    Sound sound;
    const int32_t frames = std::min(info.video.frames, 6);
    for (int32_t step = 0; step < 6; ++step) {
        const int32_t which = (order >> step) & 1 ? frames - step : step + 1;
        switch ((order >> (2 * (step % 4))) & 3) {
            case 0: MonitoredProtected("Fuzz.Frame", [&] { UniImgLoad(uni, *frame, which, 0); }); break;
            case 1: MonitoredProtected("Fuzz.Alpha", [&] { UniImgLoadAlpha(uni, *alpha, which); }); break;
            case 2: MonitoredProtected("Fuzz.Next", [&] { UniImgLoad(uni, *frame, 0, 1); }); break;
            default: MonitoredProtected("Fuzz.Sound", [&] { UniSndLoad(uni, *sound, which * 1000, 4096, 0); }); break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string name = WriteInput(data + 2, size - 2, kExtensions[data[0] % kExtensions.size()]);
    const kiv::ExportBase base;
    kiv::MpgEnableMPEG2(true);  // MPEG-2 is decoded only when switched on
    ReadAll(name, data[1]);
    std::remove(name.c_str());
    return 0;
}
