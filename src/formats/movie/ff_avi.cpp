/*
 * Opens AVI movies through two readers and decides for picture and sound separately which one
 * serves them; it also closes them, handles their INFO tags and reports their properties. AviOpen
 * fills an AviData record: OpenVideo_ and OpenAudio_ try the file layer, and a null d.video or
 * d.audio afterwards lets the second reader take over where it can. Formats stay in the record
 * even when a stream is dropped, and AviInfo reports from them. The token taken at the start of
 * AviOpen marks a record as open, and AviClose does nothing without it.
 */
#include "formats/movie/ff_avi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "formats/movie/avi_codecs.h"
#include "formats/movie/avi_names.h"
#include "formats/movie/riff_sound.h"
#include "foundation/errors.h"

namespace kiv {
namespace {

constexpr int64_t kFormatBytes = sizeof(KivWaveFormat);
constexpr int64_t kShortFormatBytes = 16;
constexpr int64_t kBitmapInfoBytes = 40;
constexpr int64_t kTestSeconds = 4;
constexpr int64_t kMaxTestBytes = int64_t{1} << 24;
constexpr size_t kInfoItemBytes = 264;
constexpr size_t kInfoTextBytes = 256;
constexpr uint32_t kBiRgb = 0;

int32_t openCount = 0;

// Gives 0 when fewer than four bytes are left at the offset, so short formats and lists are not
// read past their end.
uint32_t Le32(std::span<const uint8_t> p, size_t at) {
    return at + 4 <= p.size() ? static_cast<uint32_t>(p[at]) | static_cast<uint32_t>(p[at + 1]) << 8 |
                                    static_cast<uint32_t>(p[at + 2]) << 16 | static_cast<uint32_t>(p[at + 3]) << 24
                              : 0;
}

// Leaves sl.InFormat and sl.outFormat in place, so AviInfo can still name the codec of sound it
// reports as not readable.
void AVIIgnoreAudio_(AviData& d) {
    d.audio = nullptr;
    d.sl.reopen = false;
    SetWarning(AviError::AudioStreamInvalid);
}

// Runs a step whose failure only drops the audio.
template <class Step>
bool AudioStep(Step&& step) {
    MonitoredProtected("FF_AVI.AviOpen", std::forward<Step>(step));
    if (NoError()) return true;
    ClearError();
    return false;
}

bool IsDvOrCinepak(uint32_t handler) {
    for (const char* code : {"dvsd", "DVSD", "cvid", "CVID"})
        if (handler == FFMakeFourCC(code[0], code[1], code[2], code[3])) return true;
    return false;
}

// Ends with d.video null when the file layer is not to serve the picture. The header and format
// are copied before those exits, since AviInfo takes the codec name from them.
void OpenVideo_(AviData& d) {
    const AviStream& s = *d.video;
    d.videoHeader = s.header;
    if (s.format.size() < static_cast<size_t>(kBitmapInfoBytes)) AviFail_(AviResult::BadFormat);
    d.videoFormat.Allocate(static_cast<int64_t>(s.format.size()), 1221, "FF_AVI.AVIStreamReadFormat_.dest_ptr");
    std::memcpy(d.videoFormat.data(), s.format.data(), s.format.size());
    if (IsDvOrCinepak(s.header.handler)) {
        d.video = nullptr;
        return;
    }
    d.fps = s.header.scale > 0 ? static_cast<double>(s.header.rate) / static_cast<double>(s.header.scale) : 0;
    d.frameCount = static_cast<int32_t>(std::min<int64_t>(s.Length(), std::numeric_limits<int32_t>::max()));
    if (d.frameCount < 1) SetError(AviError::CannotOpen);
    d.chunks = std::make_unique<AviChunks>(*d.reader, s);
    const int64_t largest = s.index.empty() ? 0 : std::ranges::max_element(s.index, {}, &AviChunkRef::size)->size;
    d.decoder = VideoDecoder::Open(s.format, s.header.handler, largest);
    DecodedFrame first;
    // Decoding frame 0 proves that the decoder works and supplies the size and depth. If it fails,
    // they come from the bitmap header: width at byte 4, height at 8, depth in the upper half of
    // the dword at 12, so 0x00180001 gives 24.
    if (!d.decoder || !d.decoder->Frame(*d.chunks, 0, first)) {
        d.decoder.reset();
        d.video = nullptr;
        d.width = static_cast<int32_t>(std::min<uint32_t>(Le32(s.format, 4), 0x7FFFFFFF));
        d.height = static_cast<int32_t>(
            std::min<int64_t>(std::abs(int64_t{static_cast<int32_t>(Le32(s.format, 8))}), 0x7FFFFFFF));
        d.bpp = static_cast<int32_t>(Le32(s.format, 12) >> 16);
        return;
    }
    d.width = first.width;
    d.height = first.height;
    d.bpp = first.bpp;
    d.plainVideo = &s;  // kept when AviOpen finds its chunks plain
    if (AVIChk4FullFrames_(s.header.handler) && d.bpp != 32) d.video = nullptr;
}

// Works in units, the stream's blocks, and output frames. A PCM block is one frame, so the totals
// start equal; the compressed branch replaces outFrames.
void OpenAudio_(AviData& d) {
    const AviStream& s = *d.audio;
    SndLoadRec& sl = d.sl;
    sl.unitsTotal = s.Length();
    sl.outFrames = sl.unitsTotal;
    d.audioHeader = s.header;
    if (static_cast<int64_t>(s.format.size()) < kShortFormatBytes) {
        AVIIgnoreAudio_(d);
        return;
    }
    // The buffer holds at least a whole KivWaveFormat and is zeroed first, so fields that a
    // 16-byte format lacks are 0.
    sl.InFormat.Allocate(std::max<int64_t>(static_cast<int64_t>(s.format.size()), kFormatBytes), 1222,
                         "FF_AVI.AVIStreamReadFormat_.dest_ptr");
    sl.InFormat.Zero();
    std::memcpy(sl.InFormat.data(), s.format.data(), s.format.size());
    CompleteByteRate(sl.InFormat);
    const KivWaveFormat head = WaveHeadOf(sl.InFormat);
    if (head.formatTag == wave_tag::kPcm) {
        sl.outFormat = head;
        sl.outFormat.extraSize = 0;
    } else {
        d.ddHasAudio = false;  // the second reader never stands in for compressed audio
        const bool ok = AudioStep([&] {
            if (!WaveSuggestPcm(sl.InFormat.span(), sl.outFormat)) SetError(AviError::AudioStreamInvalid);
            // MPEG audio and AC-3 have no exact size from their bytes: their stream's timing
            // gives the frames.
            const bool timed = (head.formatTag == wave_tag::kMpeg || head.formatTag == wave_tag::kMpegLayer3 ||
                                head.formatTag == wave_tag::kAc3) &&
                               s.header.rate > 0;
            if (timed) {
                // Units times scale over rate is the duration in seconds. For 1000 units, scale
                // 1152, rate 44100 and 44100 Hz output that is 26.12 s, or 1152000 frames.
                sl.outFrames = static_cast<int64_t>(std::llround(static_cast<double>(sl.unitsTotal) * s.header.scale /
                                                                 s.header.rate * sl.outFormat.samplesPerSec));
                return;
            }
            WaveConvertRec conv;
            WaveConvertInit(conv, sl.InFormat.span(), sl.outFormat);
            const int64_t pcm = WaveConvertSize(conv, sl.unitsTotal * head.blockAlign);
            WaveConvertDone(conv);
            sl.outFrames = pcm / std::max<int64_t>(sl.outFormat.blockAlign, 1);
        });
        if (!ok) {
            AVIIgnoreAudio_(d);
            return;
        }
    }
    SetFramesPerUnit(sl);
    if (!SndCheckFormat(sl.outFormat)) {
        AVIIgnoreAudio_(d);
        return;
    }
    sl.reopen = true;
}

// Overwrites what OpenAudio_ may have left in sl. Input and output formats are the same here, so a
// unit is a frame, the ratio is 1 and both totals are sampleFrames.
void TakeDDAudio_(AviData& d) {
    d.ddAudio = true;
    SndLoadRec& sl = d.sl;
    sl.InFormat.Allocate(kFormatBytes, 1223, "FF_AVI.AviOpen.af.sl.InFormat");
    std::memcpy(sl.InFormat.data(), &d.ddInfo.waveFormat, sizeof(KivWaveFormat));
    sl.outFormat = d.ddInfo.waveFormat;
    sl.framesPerUnit = 1.0;
    sl.unitsTotal = d.ddInfo.sampleFrames;
    sl.outFrames = d.ddInfo.sampleFrames;
    sl.reopen = true;
}

// Whether the chunks of the stream are the frames that the decoders number, each as plain pixels
// of the frame's size and depth (the decoders copy such pixels unchanged).
bool IsPlain_(const AviStream& s, const AviData& d) {
    const auto height = static_cast<int32_t>(Le32(s.format, 8));
    // The size and depth compared are the final ones of AviOpen, perhaps from the second reader.
    // The chunk count must match too: 299 chunks for 300 frames are not plain, as frame and chunk
    // numbers could differ.
    return Le32(s.format, 16) == kBiRgb && (d.bpp == 24 || d.bpp == 32) &&
           static_cast<int32_t>(Le32(s.format, 12) >> 16) == d.bpp &&
           static_cast<int64_t>(Le32(s.format, 4)) == d.width && std::abs(int64_t{height}) == d.height &&
           static_cast<int64_t>(s.index.size()) == d.frameCount;
}

// The first four seconds must read.
bool TestRead_(const AviData& d) {
    // At 176400 bytes a second this asks for 705600 bytes. A large byte rate is held to 16 MiB,
    // and a rate of 0 still asks for one byte.
    const int64_t capacity = std::min<int64_t>(kTestSeconds * WaveHeadOf(d.sl.InFormat).avgBytesPerSec, kMaxTestBytes);
    std::vector<uint8_t> data;
    int64_t samples = 0;
    return d.reader->Read(*d.audio, 0, -1, std::max<int64_t>(capacity, 1), data, samples) == AviResult::Ok;
}

}  // namespace

void AviFail_(AviResult r) { SetError(group::kAviPlatform, static_cast<int32_t>(r)); }

void AviOpen(AviFile& af, const std::string& name) {
    Monitored("FF_AVI.AviOpen", [&] {
        AviData& d = af.d;
        d = AviData{};
        // Taken before the steps that can fail, so AviClose also clears a record whose opening
        // stopped halfway.
        d.token.Take();
        d.fileSize = GetFileSize64(name);
        d.dd.reset(avi_open_DD(name));
        if (d.dd) {
            avi_get_info_DD(d.dd.get(), d.ddInfo);
            const AviDDInfo& i = d.ddInfo;
            d.ddHasVideo = i.width != 0 && i.height != 0 && i.bpp != 0 && i.frames != 0;
            d.ddHasAudio =
                i.waveFormat.channels != 0 && i.waveFormat.samplesPerSec != 0 && i.waveFormat.bitsPerSample != 0;
        }
        d.reader = std::make_unique<AviReader>();
        const AviResult r = d.reader->Open(name);
        if (r != AviResult::Ok) {
            // Without the second reader this is an error. With it the result is only a warning,
            // and d.video and d.audio stay null so that both can come from ddInfo below.
            if (!d.dd) AviFail_(r);
            SetWarningEx(group::kAviPlatform, static_cast<int32_t>(r), {}, {});
        } else {
            d.maxDataRate = static_cast<int32_t>(std::min<uint32_t>(d.reader->MaxBytesPerSec(), 0x7FFFFFFF));
            d.video = d.reader->Stream(avi_type::kVideo);
            if (d.video != nullptr) OpenVideo_(d);
            d.audio = d.reader->Stream(avi_type::kAudio);
            if (d.audio != nullptr) OpenAudio_(d);
        }
        if (d.video == nullptr && d.ddHasVideo) {
            d.ddVideo = true;
            d.width = d.ddInfo.width;
            d.height = d.ddInfo.height;
            d.bpp = d.ddInfo.bpp;
            d.frameCount = d.ddInfo.frames;
            d.fps = d.ddInfo.fps;
        }
        // 16-bit video is reported as 15; the bytes per pixel stay 2, as (15 + 7) / 8 is 2.
        if (d.bpp == 16) d.bpp = 15;
        d.bypp = (d.bpp + 7) / 8;
        // Has to follow the choice of reader and the depth change above, since IsPlain_ compares
        // the stored format with their outcome.
        if (d.plainVideo != nullptr && !IsPlain_(*d.plainVideo, d)) d.plainVideo = nullptr;
        d.plainTopDown = d.plainVideo != nullptr && static_cast<int32_t>(Le32(d.plainVideo->format, 8)) < 0;
        if (d.audio == nullptr && d.ddHasAudio) {
            TakeDDAudio_(d);
        } else if (d.audio != nullptr && !TestRead_(d)) {
            // The order matters: AVIIgnoreAudio_ clears reopen, which TakeDDAudio_ sets again. For
            // compressed sound OpenAudio_ has cleared ddHasAudio, so the sound is dropped.
            AVIIgnoreAudio_(d);
            if (d.ddHasAudio) TakeDDAudio_(d);
        }
    });
}

void AviClose(AviFile& af) {
    Monitored("FF_AVI.AviClose", [&] {
        AviData& d = af.d;
        if (!d.token.Held()) return;
        // The record is cleared also when finishing the file fails.
        AviData closing = std::move(d);
        // Moving leaves plain members such as the sizes and stream numbers as they were, so they
        // are reset here. The token now belongs to closing and is given back when that is
        // destroyed, after the file is finished.
        d = AviData{};
        WaveConvertDone(closing.conv);
        if (closing.out) {
            if (const AviResult r = closing.out->Close(); r != AviResult::Ok) AviFail_(r);
        }
    });
}

void AviOpenToken::Take() {
    if (!held_) ++openCount;
    held_ = true;
}

void AviOpenToken::Release() {
    if (held_) --openCount;
    held_ = false;
}

int32_t AviOpenCount() { return openCount; }

void AviSetCustomInfo(AviFile& af, std::string_view tag, std::string_view text) {
    Monitored("FF_AVI.AviSetCustomInfo", [&] {
        AviData& d = af.d;
        if (text.empty() || tag.size() < 4) return;
        // Items of 264 bytes follow each other from byte 4, the first at 4 and the second at 268;
        // AviWriteCustomInfo fills the four bytes before them. A tag given twice makes two items.
        const size_t at = 4 + static_cast<size_t>(d.customInfoSize);
        d.customInfo.Allocate(d.customInfoSize + static_cast<int64_t>(kInfoItemBytes) + 4, 1224,
                              "FF_AVI.AviSetCustomInfo.af.customInfo.buffer");
        uint8_t* item = d.customInfo.data() + at;
        std::memset(item, 0, kInfoItemBytes);
        std::memcpy(item, tag.data(), 4);
        item[4] = static_cast<uint8_t>(kInfoTextBytes & 0xFF);
        item[5] = static_cast<uint8_t>(kInfoTextBytes >> 8);
        // At most 255 bytes are copied, so the text keeps a closing zero; longer text is cut.
        std::memcpy(item + 8, text.data(), std::min(text.size(), kInfoTextBytes - 1));
        d.customInfoSize += static_cast<int32_t>(kInfoItemBytes);
    });
}

void AviWriteCustomInfo(AviFile& af) {
    Monitored("FF_AVI.AviWriteCustomInfo", [&] {
        AviData& d = af.d;
        if (d.customInfoSize <= 0 || !d.out) return;
        std::memcpy(d.customInfo.data(), "INFO", 4);
        const AviResult r =
            d.out->WriteData(riff_id::kList, d.customInfo.span().first(static_cast<size_t>(d.customInfoSize) + 4));
        if (r != AviResult::Ok) AviFail_(r);
    });
}

void AviGetCustomInfo(AviFile& af, std::string_view tag, std::string& text) {
    Monitored("FF_AVI.AviGetCustomInfo", [&] {
        text.clear();
        const AviData& d = af.d;
        if (!d.reader || !d.reader->IsOpen() || tag.size() < 4) return;
        std::vector<uint8_t> data;
        const AviResult r = d.reader->ReadData(riff_id::kList, data);
        if (r == AviResult::NoData) return;
        if (r != AviResult::Ok) AviFail_(r);
        const uint32_t want = Le32(std::span(reinterpret_cast<const uint8_t*>(tag.data()), 4), 0);
        for (size_t at = 4; at + 8 <= data.size();) {
            const uint32_t size = Le32(data, at + 4);
            if (Le32(data, at) == want) {
                // The text stops at the nearest of the data's end, the item's end and 256 bytes,
                // or at an earlier zero byte, so a size too large for the list does not lead
                // beyond the data.
                const size_t end = std::min({data.size(), at + 8 + size, at + 8 + kInfoTextBytes});
                const auto first = data.begin() + static_cast<ptrdiff_t>(at + 8);
                text.assign(first, std::find(first, data.begin() + static_cast<ptrdiff_t>(end), uint8_t{0}));
                return;
            }
            // Items start at even offsets: one of 5 bytes is passed by 8 + 5 + 1 = 14. An item of
            // size 0 still moves on by 8, so the loop ends.
            at += 8 + static_cast<size_t>(size) + (size & 1);
        }
    });
}

void AviInfo(const std::string& name, FFInfoRec& info) {
    Monitored("FF_AVI.AviInfo", [&] {
        AviFile af;
        AviOpen(af, name);
        const AviData& d = af.d;
        info.fileSize = d.fileSize;
        info.maxDataRate = d.maxDataRate;
        if (d.bpp != 0) {
            info.width = d.width;
            info.height = d.height;
            info.bpp = d.bpp;
            info.bypp = (d.bpp + 7) / 8;
            info.frames = d.frameCount;
            info.fps = d.fps;
            // The stream's handler comes first, then the compression code at byte 16 of the bitmap
            // header; -1 stands when both are missing.
            uint32_t code = static_cast<uint32_t>(-1);
            if (d.videoHeader.handler != 0)
                code = d.videoHeader.handler;
            else if (d.videoFormat.size() >= kBitmapInfoBytes)
                code = Le32(d.videoFormat.span(), 16);
            info.videoCompression = AVIGetVideoName(code).substr(0, 255);
            info.hasVideo = info.frames > 0;
            info.videoReadable = info.hasVideo && (d.decoder != nullptr || d.ddVideo);
        }
        // Tests the format and not d.audio, so sound that was dropped is still described, with
        // audioReadable false.
        if (!d.sl.InFormat.empty()) {
            info.fileWaveFormat = WaveHeadOf(d.sl.InFormat);
            info.pcmWaveFormat = d.sl.outFormat;
            info.sampleFrames = static_cast<int32_t>(std::min<int64_t>(d.sl.outFrames, 0x7FFFFFFF));
            info.audioCompression = AVIGetAudioName(info.fileWaveFormat.formatTag).substr(0, 255);
            info.hasAudio = info.sampleFrames > 0;
            info.audioReadable = info.hasAudio && (d.audio != nullptr || d.ddAudio);
        }
        AviClose(af);
    });
}

MviState AviFile::State() const {
    MviState s;
    s.width = d.width;
    s.height = d.height;
    s.bypp = d.bypp;
    s.bpp = d.bpp;
    s.fps = d.fps;
    s.frameCount = d.frameCount;
    s.currentFrame = d.currentFrame;
    s.currentSample = static_cast<int32_t>(std::min<int64_t>(d.writer ? d.sl.unitsRead : d.sl.outPosition, 0x7FFFFFFF));
    s.writing = d.writer;
    s.hasAudio = d.writer ? d.audioStream >= 0 : (d.audio != nullptr || d.ddAudio);
    s.waveFormat = d.sl.outFormat;
    return s;
}

void AviFile::SetPos(int32_t frame) { AviImgSetPos(*this, frame); }
void AviFile::ImgLoad(Qimg& img, int32_t frame, int32_t flags, Qimg* /*alpha*/) {
    AviImgLoad(*this, img, frame, flags);
}
void AviFile::SndLoad(SndRec& snd, int32_t position, int32_t count, int32_t flags) {
    AviSndLoad(*this, snd, position, count, flags);
}
void AviFile::ImgSave(const Qimg& img) { AviImgSave(*this, img); }
void AviFile::SndSave(const SndRec& snd) { AviSndSave(*this, snd); }
void AviFile::SetCustomInfo(std::string_view tag, std::string_view text) { AviSetCustomInfo(*this, tag, text); }
void AviFile::Close() { AviClose(*this); }

Owned<MviFile> AviOpenFile(const std::string& name, const FileScan& /*scan*/) {
    Owned<AviFile> af = MemNew<AviFile>(1225, "ConForm.MviOpen.mf.AVI");
    AviOpen(*af, name);
    return af;
}

Owned<MviFile> AviCreateFile(const std::string& name, double fps, int32_t /*frames*/) {
    Owned<AviFile> af = MemNew<AviFile>(1226, "ConForm.MviCreate.mf.AVI");
    AviCreate(*af, name, fps);
    return af;
}

// Sets the codec that later AVI files are written through; the call passes a local copy, not the
// const settings.
void AviWriterOptions(const FFSaveRec& settings) {
    AviCodecRec codec = settings.aviCodec;
    AviSetCurrentVC(codec);
}

}  // namespace kiv
