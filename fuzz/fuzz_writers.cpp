// Turns any bytes into pictures and sounds, writes them through one of the writers with options
// picked from the bytes, using the file-handle exports as a host would, and reads the file back
// with our readers. Pictures are any depth and 1 x 1 to 320 x 240: noise, flat areas, gradients,
// stripes, frames repeated or changed in part; sounds any PCM format. A crash, a sanitizer's
// report, a written file that does not read back with its frames, or a lossless format that
// does not give back exactly what was written, is a finding (the last three abort with a line on
// standard error). FUZZ_VERBOSE set in the environment tells each input's writes.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kiv.h"

namespace {

struct Writer {
    const char* extension;
    int32_t formatId;
    bool images, sound;
    bool lossless;  // pictures come back exactly (TIFF and AVI only with their lossless codecs)
};

constexpr std::array kWriters = {
    Writer{".bmp", KIV_FORMAT_BMP, true, false, true},  Writer{".tga", KIV_FORMAT_TGA, true, false, true},
    Writer{".pcx", KIV_FORMAT_PCX, true, false, true},  Writer{".rgb", KIV_FORMAT_SGI, true, false, true},
    Writer{".ras", KIV_FORMAT_SUN, true, false, true},  Writer{".ppm", KIV_FORMAT_PNM, true, false, true},
    Writer{".png", KIV_FORMAT_PNG, true, false, true},  Writer{".xpm", KIV_FORMAT_XPM, true, false, true},
    Writer{".tif", KIV_FORMAT_TIFF, true, false, true}, Writer{".jpg", KIV_FORMAT_JPEG, true, false, false},
    Writer{".flc", KIV_FORMAT_FLIC, true, false, true}, Writer{".hav", KIV_FORMAT_HAV, true, true, true},
    Writer{".avi", KIV_FORMAT_AVI, true, true, true},   Writer{".mpg", KIV_FORMAT_MPEG, true, true, false},
    Writer{".wav", KIV_FORMAT_WAV, false, true, true},  Writer{".mp2", KIV_FORMAT_MPEG_AUDIO, false, true, false},
    Writer{".ogg", KIV_FORMAT_OGG, false, true, false},
};

// TIFF's codes 2 to 4 are the two-level fax codings, 7 is JPEG.
bool TiffLossless(int32_t codec) { return codec < 2 || (codec > 4 && codec != 7); }
constexpr int32_t kDepths[] = {8, 15, 16, 24, 32};
constexpr int32_t kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "fuzz_writers: %s\n", what.c_str());
    std::abort();
}

// Repeatable bytes from a seed of the input, so that a short input makes a large picture.
class Bytes {
public:
    explicit Bytes(uint32_t seed) : state_(seed) {}
    uint8_t Next() {
        state_ = state_ * 1664525U + 1013904223U;
        return static_cast<uint8_t>(state_ >> 24);
    }

private:
    uint32_t state_;
};

enum class Kind : uint8_t { Noise, Flat, Gradient, Stripes, Repeat, Patch, kCount };

// Frame pixels (width * height * bytes per pixel, rows top-down) of one kind; Repeat and Patch
// start from the previous frame.
void Paint(FuzzedDataProvider& in, Kind kind, int32_t width, int32_t height, int32_t bypp,
           std::vector<uint8_t>& pixels) {
    Bytes noise(in.ConsumeIntegral<uint32_t>());
    const uint8_t a = in.ConsumeIntegral<uint8_t>();
    const uint8_t b = in.ConsumeIntegral<uint8_t>();
    const size_t rowBytes = static_cast<size_t>(width) * bypp;
    pixels.resize(rowBytes * height);
    switch (kind) {
        case Kind::Noise:
            for (uint8_t& v : pixels) v = noise.Next();
            break;
        case Kind::Flat:
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % bypp == 0 ? a : b;
            break;
        case Kind::Gradient:
            for (size_t i = 0; i < pixels.size(); ++i) {
                const size_t x = i % rowBytes / bypp, y = i / rowBytes;
                pixels[i] = static_cast<uint8_t>(a * x / width + b * y / height + i % bypp * 40);
            }
            break;
        case Kind::Stripes: {
            // Runs of a length from the input, a little noise in between.
            const size_t run = a + 1;
            for (size_t i = 0; i < pixels.size(); ++i) {
                const size_t n = i / bypp;
                pixels[i] = n / run % 2 == 0 ? b : (noise.Next() < 16 ? noise.Next() : static_cast<uint8_t>(~b));
            }
            break;
        }
        case Kind::Repeat: break;
        default: {
            // A rectangle of the previous frame changes.
            const int32_t x0 = in.ConsumeIntegralInRange(0, width - 1), y0 = in.ConsumeIntegralInRange(0, height - 1);
            const int32_t x1 = in.ConsumeIntegralInRange(x0, width - 1), y1 = in.ConsumeIntegralInRange(y0, height - 1);
            for (int32_t y = y0; y <= y1; ++y)
                for (size_t i = static_cast<size_t>(x0) * bypp; i < static_cast<size_t>(x1 + 1) * bypp; ++i)
                    pixels[y * rowBytes + i] =
                        a == 0 ? noise.Next() : static_cast<uint8_t>(pixels[y * rowBytes + i] + a);
        }
    }
}

std::array<int32_t, 3> Rgb(const Qimg* img, int32_t x, int32_t y) {
    std::array<int32_t, 3> rgb{};
    KivImgGetPixelRGB(img, x, y, &rgb[0], &rgb[1], &rgb[2]);
    return rgb;
}

// Whether two images show the same colours: byte for byte where the depths agree (through the
// palette at 8 bits, without the unused top bit at 15 and the alpha at 32), else pixel by pixel.
bool SameColours(const Qimg* a, const Qimg* b) {
    if (a->width != b->width || a->height != b->height) return false;
    if (a->bpp != b->bpp) {
        for (int32_t y = 0; y < a->height; ++y)
            for (int32_t x = 0; x < a->width; ++x)
                if (Rgb(a, x, y) != Rgb(b, x, y)) return false;
        return true;
    }
    for (int32_t i = 0; i < a->size; i += a->bypp) {
        const uint8_t* p = a->data + i;
        const uint8_t* q = b->data + i;
        if (a->bpp == 8 && std::memcmp(a->pal + 3 * p[0], b->pal + 3 * q[0], 3) != 0) return false;
        if (a->bpp == 15 && ((p[0] | p[1] << 8) & 0x7FFF) != ((q[0] | q[1] << 8) & 0x7FFF)) return false;
        if ((a->bpp == 16 && std::memcmp(p, q, 2) != 0) || (a->bpp >= 24 && std::memcmp(p, q, 3) != 0)) return false;
    }
    return true;
}

// The codec value of one of the format's codecs, or of its range.
int32_t PickCodec(FuzzedDataProvider& in, int32_t formatId, int32_t width, int32_t height, int32_t bpp) {
    const int32_t count = KivCodecsInit(formatId, width, height, bpp);
    if (count < 1) return K_AUTO;
    CodecInfo info{};
    KivCodecsGetInfo(formatId, &info, in.ConsumeIntegralInRange(1, count));
    if (info.codecMin < info.codecMax) return in.ConsumeIntegralInRange(info.codecMin, info.codecMax);
    return info.codec;
}

int32_t MaybeAuto(FuzzedDataProvider& in, int32_t low, int32_t high) {
    return in.ConsumeBool() ? K_AUTO : in.ConsumeIntegralInRange(low, high);
}

struct Written {
    std::vector<std::vector<uint8_t>> frames;  // each as the image handle held it after the save
    std::vector<std::array<uint8_t, 768>> palettes;
    int32_t width = 0, height = 0, bpp = 0;
    std::vector<uint8_t> sound;                 // the samples, when every save kept the file's format
    uint32_t rate = 0, channels = 0, bits = 0;  // of the samples saved
    bool converted = false;                     // a piece of another rate was saved
    bool failed = false;                        // a save reported an error
    double seconds = 0;                         // of the sound saved
    std::string story;                          // what was saved, for the finding's line

    // Adds to the story; with FUZZ_VERBOSE set, tells it at once, before the save that may crash.
    void Tell(const std::string& step) {
        story += step;
        if (std::getenv("FUZZ_VERBOSE") != nullptr) std::fprintf(stderr, "fuzz_writers:%s\n", step.c_str());
    }
};

// The frames to write: the first fixes the file's size; 1 for a still format.
void WritePictures(FuzzedDataProvider& in, const Writer& w, KivFileRec* file, Written& out) {
    const int32_t frames = w.formatId == KIV_FORMAT_FLIC || w.sound ? in.ConsumeIntegralInRange(1, 5) : 1;
    const int32_t width = in.ConsumeIntegralInRange(1, 320), height = in.ConsumeIntegralInRange(1, 240);
    Qimg* img = KivImgAlloc();
    std::vector<uint8_t> pixels;
    for (int32_t f = 0; f < frames; ++f) {
        const int32_t bpp = in.PickValueInArray(kDepths);
        auto kind = static_cast<Kind>(in.ConsumeIntegralInRange<int>(0, static_cast<int>(Kind::kCount) - 1));
        if (f == 0 || pixels.size() != static_cast<size_t>(width) * height * ((bpp + 7) / 8))
            kind = kind == Kind::Repeat || kind == Kind::Patch ? Kind::Noise : kind;
        Paint(in, kind, width, height, (bpp + 7) / 8, pixels);
        std::array<uint8_t, 768> palette{};
        Bytes colours(in.ConsumeIntegral<uint32_t>());
        const uint8_t grey = in.ConsumeIntegral<uint8_t>();
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = grey < 64 ? static_cast<uint8_t>(i / 3) : colours.Next();
        KivImgSetPixels(img, width, height, bpp, pixels.data(), palette.data());
        out.Tell(" frame " + std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(bpp) +
                 " bits kind " + std::to_string(static_cast<int>(kind)) + ";");
        if (KivImgSave(img, file) != KIV_RESULT_OK) {
            out.failed = true;
            break;
        }
        out.frames.emplace_back(img->data, img->data + img->size);
        std::memcpy(out.palettes.emplace_back().data(), img->pal, 768);
        out.width = img->width;
        out.height = img->height;
        out.bpp = img->bpp;
    }
    KivImgFree(img);
}

void WriteSound(FuzzedDataProvider& in, KivFileRec* file, Written& out) {
    const int32_t rate = in.ConsumeBool() ? in.PickValueInArray(kRates) : in.ConsumeIntegralInRange(1000, 96000);
    const int32_t channels = in.ConsumeIntegralInRange(1, 2);
    const int32_t bits = in.PickValueInArray({8, 16, 24, 32});
    KivFileSetAudioFormat(file, rate, channels, bits, MaybeAuto(in, 1, 64));
    out.rate = static_cast<uint32_t>(rate);
    out.channels = static_cast<uint32_t>(channels);
    out.bits = static_cast<uint32_t>(bits);
    SndRec* sound = KivSndAlloc();
    const int32_t pieces = in.ConsumeIntegralInRange(1, 3);
    for (int32_t p = 0; p < pieces; ++p) {
        const int32_t frames = in.ConsumeIntegralInRange(0, 20000);
        std::vector<uint8_t> samples(static_cast<size_t>(frames) * channels * (bits / 8));
        Bytes noise(in.ConsumeIntegral<uint32_t>());
        const bool flat = in.ConsumeBool();
        for (uint8_t& s : samples) s = flat ? 0x80 : noise.Next();
        // A piece of another rate is converted to the file's.
        KivSndSetSamples(sound, frames, in.ConsumeIntegralInRange(0, 3) == 0 ? in.PickValueInArray(kRates) : rate,
                         channels, bits, samples.data());
        out.Tell(" sound " + std::to_string(frames) + " frames " + std::to_string(sound->format.samplesPerSec) +
                 " Hz " + std::to_string(channels) + " channels " + std::to_string(bits) + " bits;");
        if (KivSndSave(sound, file) != KIV_RESULT_OK) {
            out.failed = true;
            break;
        }
        out.converted = out.converted || sound->format.samplesPerSec != static_cast<uint32_t>(rate);
        out.sound.insert(out.sound.end(), samples.begin(), samples.end());
        out.seconds += static_cast<double>(frames) / sound->format.samplesPerSec;
    }
    KivSndFree(sound);
}

void CheckPictures(const std::string& what, const Writer& w, bool exact, KivFileRec* file, const FileInfo& info,
                   const Written& out) {
    const bool keepsSize = w.formatId != KIV_FORMAT_MPEG && (w.formatId != KIV_FORMAT_AVI || exact);
    if (!info.videoReadable) Finding(what + ": the pictures written do not read back");
    if (keepsSize && (info.width != out.width || info.height != out.height))
        Finding(what + ": read back at another size");
    const bool everyFrame = w.formatId != KIV_FORMAT_MPEG;
    if (everyFrame && info.frames != static_cast<int32_t>(out.frames.size()))
        Finding(what + ": " + std::to_string(info.frames) + " frames read of " + std::to_string(out.frames.size()));
    Qimg* back = KivImgAlloc();
    Qimg* written = KivImgAlloc();
    for (int32_t f = 0; f < info.frames; ++f) {
        if (KivImgLoad(back, file, f) != KIV_RESULT_OK) Finding(what + ": frame " + std::to_string(f) + " fails");
        if (!exact || f >= static_cast<int32_t>(out.frames.size())) continue;
        // An 8-bit AVI holds one palette: later frames are mapped to the first one's colours.
        if (w.formatId == KIV_FORMAT_AVI && out.bpp == 8 && out.palettes[f] != out.palettes[0]) continue;
        KivImgSetPixels(written, out.width, out.height, out.bpp, out.frames[f].data(), out.palettes[f].data());
        if (!SameColours(written, back)) Finding(what + ": frame " + std::to_string(f) + " differs");
    }
    KivImgFree(written);
    KivImgFree(back);
}

void CheckSound(const std::string& what, bool exact, KivFileRec* file, const FileInfo& info, const Written& out) {
    if (!info.audioReadable) Finding(what + ": the sound written does not read back");
    SndRec* back = KivSndAlloc();
    if (KivSndLoad(back, file, 0, info.sampleFrames) != KIV_RESULT_OK) Finding(what + ": the sound fails to load");
    // The file keeps the format of the samples unless it adapts it, or a piece was converted.
    const KivWaveFormat& f = back->format;
    if (exact && !out.converted && f.samplesPerSec == out.rate && f.channels == out.channels &&
        f.bitsPerSample == out.bits) {
        const auto bytes = static_cast<size_t>(back->frames) * back->format.blockAlign;
        if (bytes != out.sound.size() || std::memcmp(back->SndData, out.sound.data(), bytes) != 0)
            Finding(what + ": the sound differs");
    }
    KivSndFree(back);
}

// A folder of this process for the file written, removed when the process ends.
class Folder {
public:
    Folder() : path_(std::filesystem::temp_directory_path() / ("kiv-fuzz-writers-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string File(const char* extension) const { return (path_ / "out").string() + extension; }
    void Empty() const {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
            std::filesystem::remove(entry.path(), ignored);
    }

private:
    std::filesystem::path path_;
};

const Folder folder;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    KivEnableMPEG2();
    const Writer& w = kWriters[in.ConsumeIntegralInRange<size_t>(0, kWriters.size() - 1)];
    const std::string name = folder.File(w.extension);
    KivFileRec* file = KivFileCreate(name.c_str());

    // Options as a host sets them before the first save; a refused setting is no finding.
    Written out;
    const int32_t codec = PickCodec(in, w.formatId, 320, 240, in.PickValueInArray(kDepths));
    const int32_t bpp = in.ConsumeBool() ? K_AUTO : in.PickValueInArray(kDepths);
    const double fps = in.ConsumeBool() ? K_AUTO_F : in.ConsumeIntegralInRange(1, 60);
    const int32_t quality = MaybeAuto(in, 0, 100), byteRate = MaybeAuto(in, 1, 2000);
    const int32_t maxRate = MaybeAuto(in, 1, 2000), minRate = MaybeAuto(in, 0, 2000), aspect = MaybeAuto(in, 1, 4);
    const KivBool constant = in.ConsumeBool() ? KIV_TRUE : KIV_FALSE;
    out.Tell(std::string(" ") + w.extension + " codec " + std::to_string(codec) + " bpp " + std::to_string(bpp) +
             " fps " + std::to_string(fps) + " quality " + std::to_string(quality) + " rates " +
             std::to_string(byteRate) + " " + std::to_string(maxRate) + " " + std::to_string(minRate) +
             (constant != 0 ? " constant" : "") + " aspect " + std::to_string(aspect) + ";");
    KivFileSetVideoFormat(file, K_AUTO, K_AUTO, bpp, fps);
    KivFileSetVideoCodec(file, codec, quality, byteRate, maxRate, minRate, constant, aspect);
    const bool exact = w.lossless && (w.formatId != KIV_FORMAT_TIFF || TiffLossless(codec)) &&
                       !(w.formatId == KIV_FORMAT_AVI && codec != static_cast<int32_t>(KivMakeFourCC("DIB ")));

    const bool pictures = w.images && (!w.sound || in.ConsumeBool());
    if (pictures) WritePictures(in, w, file, out);
    if (w.sound && (!w.images || in.ConsumeBool())) WriteSound(in, file, out);
    const bool failed = out.failed;
    KivFileClose(file);
    ApiResultRec closed{};
    KivGetLastError(&closed);

    const std::string what = out.story;
    // A sound converted to the file's rate may come to no sample frame. Readers (ffmpeg's too)
    // find MPEG audio by two frames in a row: a shorter sound cannot be found again.
    const bool mpegAudio = w.formatId == KIV_FORMAT_MPEG_AUDIO || (w.formatId == KIV_FORMAT_MPEG && out.frames.empty());
    const bool wrote = !out.frames.empty() || (out.seconds * out.rate >= 1 && !(mpegAudio && out.seconds < 0.15));
    FileInfo info{};
    KivFileRec* reading = wrote && !failed && closed.result == KIV_RESULT_OK
                              ? KivFileOpen(name.c_str(), KIV_SEQ_NONE, &info, nullptr, 0)
                              : nullptr;
    if (wrote && !failed && closed.result == KIV_RESULT_OK) {
        if (reading == nullptr) Finding(what + ": a file written without an error does not open");
        if (!out.frames.empty()) CheckPictures(what, w, exact, reading, info, out);
        if (!out.sound.empty()) CheckSound(what, w.lossless, reading, info, out);
    }
    KivFileClose(reading);
    folder.Empty();
    return 0;
}
