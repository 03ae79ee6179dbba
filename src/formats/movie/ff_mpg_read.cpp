// MPEG reading: describing a file, opening it, and loading frames and sound by position.
#include <algorithm>
#include <limits>

#include "formats/ff_bounds.h"
#include "formats/movie/ff_mpg.h"
#include "formats/movie/mpg_sniff.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "media/image.h"
#include "media/sound.h"
#include "media/sound_frames.h"

namespace kiv {
namespace {

constexpr int32_t kWaveMpeg = 0x50;  // the WAVE format tags of MPEG audio layers I and II, and III
constexpr int32_t kWaveMp3 = 0x55;

// A negative value gives 0 and one above the 32-bit range gives 2147483647, so an unknown or huge
// rate or count cannot wrap round to a negative number.
int32_t Clamp32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX)); }

// The table rate nearest to a stream's rate: every MPEG stream has one of them.
double TableRate(double fps) {
    // The search starts at index 1 because entry 0 is the forbidden code; otherwise a stream
    // without a rate would get 0 frames per second. As it is, 0 gives 24000/1001, and 29.97 gives
    // 30000/1001.
    return *std::min_element(kMpgFrameRates.begin() + 1, kMpgFrameRates.end(),
                             [fps](double a, double b) { return std::abs(a - fps) < std::abs(b - fps); });
}

std::string VideoText(int32_t type) {
    static constexpr std::array<const char*, 5> kTexts{"MPEG-1", "MPEG-VCD", "MPEG-2", "MPEG-SVCD", "MPEG-DVD"};
    // The array is indexed by the type code itself, so its order must follow the values of
    // mpeg_type.
    return type >= 0 && type < 5 ? kTexts[static_cast<size_t>(type)] : "MPEG (unknown)";
}

std::string AudioText(const ReaderAudio& a) {
    static constexpr std::array<const char*, 4> kLayers{"", "-I", "-II", "-III (MP3)"};
    // A layer outside 1 to 3 gives just the word "Layer"; the range test keeps the index inside
    // the array.
    return std::string(a.lsf ? "MPEG-2 LSF, " : "MPEG-1, ") + "Layer" +
           (a.layer >= 1 && a.layer <= 3 ? kLayers[static_cast<size_t>(a.layer)] : "");
}

// The type by the nominal rate of the stream's header, or by its measured rate.
int32_t StreamType(const ReaderVideo& v, const MpgSniff& sniff) {
    // A header rate of 0 or less counts as absent. MpgFormatType takes kbit/s, so 1150000 bit/s
    // goes in as 1150, below its Video CD limit of 1214.
    const int64_t rate = sniff.videoRate > 0 ? sniff.videoRate : v.bitRate;
    return MpgFormatType(v.mpeg2, sniff.cdSectors, v.systemStream, v.width, v.height, Clamp32(rate / 1000));
}

// One reader of the file, opened with a scan that reports to the host's callback.
struct Reader {
    std::unique_ptr<MediaReader> reader;
    bool aborted = false;  // the host stopped the scan
    std::string message;   // why the file did not open
};

Reader OpenReader(const std::string& name, const char* demuxer, const FileScan& scan) {
    Reader r;
    ScanProgress progress;
    // Without a host callback progress stays empty, and aborted can then never become true. The
    // lambda holds references to r, name and scan, so it must not be called after this function
    // has returned.
    if (scan.callback != nullptr)
        progress = [&](double percent) {
            UniProgressRec p{.fileName = name.c_str(),
                             .index = 0,
                             .total = -1,
                             .progress = percent,
                             .done = KIV_FALSE,
                             .abort = KIV_FALSE,
                             .kind = 0,
                             .userData = scan.userData};
            {
                const HostCall call;
                scan.callback(&p);
            }
            // The host answers through the record it was given. Keeping the answer in aborted lets
            // the caller tell a stopped scan from a file that does not open, since both can end
            // without a reader.
            r.aborted = p.abort != 0;
            return !r.aborted;
        };
    r.reader = MediaReader::Open(name, demuxer, progress, r.message);
    return r;
}

// The file's description, and the reader that made it.
struct Probe {
    MpgSniff sniff;
    Reader first;
};

void DescribeVideo(const MediaReader& reader, const MpgSniff& sniff, FFInfoRec& info) {
    const ReaderVideo& v = reader.Video();
    // A stream without a usable picture size counts as no video at all. Describe relies on this:
    // it then looks for sound even in a file that is not a system stream.
    info.hasVideo = reader.HasVideo() && v.width > 0 && v.height > 0;
    if (!info.hasVideo) return;
    info.width = v.width;
    info.height = v.height;
    info.frames = Clamp32(v.frames);
    info.bpp = 24;
    info.bypp = 3;
    // Data rates are in bytes per second: 1150000 bit/s gives 143750. A rate of 8000 bit/s or less
    // is taken as unknown and leaves the 0 in place.
    if (v.bitRate > 8000) info.maxDataRate = Clamp32(v.bitRate / 8);
    info.fps = TableRate(v.fps);
    // MPEG-2 video is described in full even when it is switched off; it is just marked as not
    // readable, and MpgOpen then opens no video reader for it.
    info.videoReadable = !v.mpeg2 || MpgGetSettings().mpeg2Enabled;
    info.videoCompression = VideoText(StreamType(v, sniff));
}

void DescribeAudio(const MediaReader& reader, FFInfoRec& info) {
    const ReaderAudio& a = reader.Audio();
    info.hasAudio = reader.HasAudio() && a.layer >= 1 && a.layer <= 3 && a.channels >= 1;
    if (!info.hasAudio) return;
    // A sound rate below 1000 bit/s counts as unknown. The total is then unknown too, so the
    // video's share is cleared. Otherwise the sound is added to a known video rate: 143750 plus
    // 224 kbit/s (28000 bytes) gives 171750. With no video rate the total stays 0.
    const int64_t kbps = a.bitRate / 1000;
    if (kbps == 0)
        info.maxDataRate = 0;
    else if (info.maxDataRate > 0)
        info.maxDataRate = Clamp32(int64_t{info.maxDataRate} + kbps * 1000 / 8);
    // Two formats are kept: the PCM format is what a load delivers, 16 bits at the stream's rate
    // and channels, while the file format below names the compressed data.
    SndMakePcmFormat(info.pcmWaveFormat, a.rate, a.channels, 16);
    info.fileWaveFormat = KivWaveFormat{.formatTag = static_cast<uint16_t>(a.layer == 3 ? kWaveMp3 : kWaveMpeg),
                                        .channels = static_cast<uint16_t>(a.channels),
                                        .samplesPerSec = static_cast<uint32_t>(a.rate),
                                        .avgBytesPerSec = static_cast<uint32_t>(Clamp32(a.bitRate / 8)),
                                        .blockAlign = 1,
                                        .bitsPerSample = 0,
                                        .extraSize = 0};
    info.sampleFrames = Clamp32(a.samples);
    info.audioCompression = AudioText(a);
    info.audioReadable = a.samples >= 1 && (a.layer == 2 || a.layer == 3);
}

// Errors of the probe stay recorded, not raised: the file then has neither video nor audio.
void Describe(const std::string& name, FFInfoRec& info, const FileScan& scan, Probe& probe) {
    // Everything starts from the defaults, so a probe that fails part way leaves no values of an
    // earlier file behind.
    info = FFInfoRec{};
    info.fileSize = GetFileSize64(name);
    MonitoredProtected("FF_MPG.MpgProbe_", [&] {
        probe.sniff = MpgSniffFile(name);
        if (probe.sniff.demuxer == nullptr) SetError(MovieError::InvalidFormat);
        probe.first = OpenReader(name, probe.sniff.demuxer, scan);
        // A stopped scan is no error here. It is reported through scanAborted, and the error state
        // stays clear.
        if (!probe.first.reader && !probe.first.aborted) SetErrorText(group::kDetail, probe.first.message);
    });
    // This test comes before those on the error state, because a stopped scan has no reader either
    // and would otherwise look like a file without streams.
    if (probe.first.aborted) {
        info.scanAborted = true;
        return;
    }
    // A probe that ran out of memory has not judged the file.
    if (GetErrorGroup() == group::kMemory) SetError(GetErrorGroup(), GetErrorCode());
    if (!NoError() || !probe.first.reader) return;
    // Video has to be described first: DescribeAudio adds its share to the data rate set here and
    // must not run before it.
    if (!probe.sniff.audio) DescribeVideo(*probe.first.reader, probe.sniff, info);
    // Sound is looked for in system streams and in files without usable video. A bare video stream
    // has none to describe.
    if (!info.hasVideo || probe.sniff.systemStream) DescribeAudio(*probe.first.reader, info);
}

}  // namespace

void MpgInfo(const std::string& name, FFInfoRec& info, const FileScan& scan) {
    Monitored("FF_MPG.MpgInfo", [&] {
        // The probe, with the reader it holds, ends with this block, so describing a file leaves
        // nothing open.
        Probe probe;
        Describe(name, info, scan, probe);
    });
}

void MpgOpen(MpgFile& rec, const std::string& name, int32_t /*reserved*/, const FileScan& scan) {
    Monitored("FF_MPG.MpgOpen", [&] {
        MpgData& d = rec.d;
        // Assigning a fresh record releases the readers and encoders that the record held before.
        d = MpgData{};
        FFInfoRec info;
        Probe probe;
        Describe(name, info, scan, probe);
        // A probe that failed (out of memory, say) must not open the file as one without streams.
        if (!NoError()) SetError(GetErrorGroup(), GetErrorCode());
        // Describe returns without an error when the host stops the scan, so the test above does
        // not catch that case.
        if (info.scanAborted) SetError(MovieError::CannotOpen);
        // An audio file's record ignores video even when the file has some. No video reader is
        // kept, and the first reader is free to serve the sound.
        d.videoReadable = info.videoReadable && !rec.AudioOnly();
        d.audioReadable = info.audioReadable;
        d.hasAudio = info.hasAudio;
        if (d.videoReadable) {
            // An intra picture codes every macroblock of 16 x 16 pixels, in two bytes at least.
            FFCheckSizes(info.width, info.height, 3, 1, static_cast<int64_t>(info.fileSize), Expansion{128, 1},
                         MovieError::InvalidFormat);
            const ReaderVideo& v = probe.first.reader->Video();
            d.width = info.width;
            d.height = info.height;
            d.frameCount = info.frames;
            d.fps = info.fps;
            d.type = StreamType(v, probe.sniff);
            // The probe's reader is handed over rather than opened again, which would cost a
            // second scan. From here on probe.first.reader is null, and the sound needs a reader
            // of its own.
            d.video = std::move(probe.first.reader);
        }
        if (d.audioReadable) {
            Reader second;
            if (d.video) {
                // This open scans the file again and reports to the host again, so the host can
                // stop it here as well. That ends as CannotOpen, like any other failure to get the
                // second reader.
                second = OpenReader(name, probe.sniff.demuxer, scan);
                if (!second.reader) SetError(MovieError::CannotOpen);
            } else {
                second = std::move(probe.first);
            }
            d.audio = std::move(second.reader);
            const ReaderAudio& a = d.audio->Audio();
            // frameBytes is the size of one sample frame at 16 bits: 2 for mono, 4 for stereo.
            // MpgSndLoad sizes its buffer with it.
            d.audioInfo = MpgAudioInfo{.frames = info.sampleFrames,
                                       .rate = a.rate,
                                       .channels = a.channels,
                                       .bits = 16,
                                       .frameBytes = 2 * a.channels,
                                       .layer = a.layer,
                                       .lsf = a.lsf,
                                       .kbps = Clamp32(a.bitRate / 1000)};
            d.waveFormat = info.pcmWaveFormat;
        }
        d.fileName = name;
    });
}

void MpgImgLoad(MpgFile& rec, Qimg& img, int32_t frame, int32_t flags) {
    Monitored("FF_MPG.MpgImgLoad", [&] {
        MpgData& d = rec.d;
        if (frame < 0 || frame > d.frameCount) SetError(MovieError::InvalidFormat);
        // A sequential request for the frame decoded last returns at once and does not touch img,
        // so the caller must still hold that picture.
        if (frame != 0 && frame == d.currentFrame && (flags & mvi_flags::kSequential) != 0) return;
        // currentFrame is 0 after opening, so the first request for frame 0 gives frame 1. At the
        // end of 100 frames the same request wants 101 and ends as EndReached, while asking for
        // 101 by number has already failed as InvalidFormat.
        const int32_t wanted = frame == 0 ? d.currentFrame + 1 : frame;
        if (wanted > d.frameCount || !d.video) SetError(MovieError::EndReached);
        // Decoding writes the pixels only when it succeeds, so that a failure leaves the image as
        // it was: into the caller's image when it has the frame's size, else into a new one.
        if (img.data != nullptr && img.userOwned == 0 && img.width == d.width && img.height == d.height &&
            img.bpp == 24) {
            // Frames count from 1 here and from 0 in the reader.
            if (!d.video->ReadFrame(wanted - 1, img.data)) SetError(MovieError::CannotDecompress);
        } else {
            Image decoded;
            _imgalloc_(*decoded, d.width, d.height, 24, 1102, "FF_MPG.MpgImgLoad.img");
            if (!d.video->ReadFrame(wanted - 1, decoded->data)) SetError(MovieError::CannotDecompress);
            ImgReplace(img, decoded);
        }
        // The position moves only after a successful decode, so after a failure a request for the
        // next frame tries the same one again.
        d.currentFrame = wanted;
    });
}

void MpgSndSeek(MpgFile& rec, int32_t sample) {
    Monitored("FF_MPG.MpgSndSeek", [&] {
        // A position equal to the number of frames is allowed. It stands just behind the last
        // sample, where there is nothing left to load.
        if (!rec.d.audio || sample < 0 || sample > rec.d.audioInfo.frames) SetError(MovieError::EndReached);
        // Only the number is stored. The reader gets the position with each ReadSamples call, so a
        // seek costs no decoding.
        rec.d.samplePos = sample;
    });
}

void MpgSndLoad(MpgFile& rec, SndRec& snd, int32_t first, int32_t count, int32_t flags) {
    Monitored("FF_MPG.MpgSndLoad", [&] {
        MpgData& d = rec.d;
        if (!d.audio) SetError(MovieError::NotSupported);
        // The sequential flag alone does not skip the seek: the position must match too, so a gap
        // between two loads is honoured. Without the flag the seek runs even for a matching
        // position, which checks the range again.
        if ((flags & mvi_flags::kSequential) == 0 || first != d.samplePos) MpgSndSeek(rec, first);
        count = std::max(count, 0);
        // The count is cleared before anything can fail, so an error below never leaves a count
        // that belongs to other data.
        snd.frames = 0;
        _sndalloc_(snd, FrameBytes(count, d.audioInfo.frameBytes), 1103, "FF_MPG.MpgSndLoad.snd");
        snd.format = d.waveFormat;
        const int64_t got = d.audio->ReadSamples(d.samplePos, count, reinterpret_cast<int16_t*>(snd.SndData));
        if (got < 0) SetError(MovieError::CannotDecompress);
        // The buffer is sized for the whole request, but the count is what was read. With 44100
        // sample frames of sound, a load of 1000 from 44000 gives 100 and moves the position to
        // 44100.
        snd.frames = static_cast<int32_t>(got);
        d.samplePos += snd.frames;
    });
}

void MpgGetFirstFrame(Qimg& img, const std::string& name) {
    Monitored("FF_MPG.MpgGetFirstFrame", [&] {
        MpgFile rec(false);
        // This keeps an error of MpgOpen recorded instead of raised, so the test below can return
        // quietly.
        MonProtectNext();
        MpgOpen(rec, name, 0, FileScan{});
        if (!NoError() || !rec.d.video) return;
        Image first;
        _imgalloc_(*first, rec.d.width, rec.d.height, 24, 1104, "FF_MPG.MpgGetFirstFrame.img");
        // The frame is decoded into an image of its own, and img is replaced only if that
        // succeeds.
        if (rec.d.video->ReadFrame(0, first->data)) ImgReplace(img, first);
    });
}

}  // namespace kiv
