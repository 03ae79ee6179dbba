// Frames and sound of an open AVI file: loads from either reader, and the writer's saves.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "formats/ff_basic.h"
#include "formats/movie/avi_codecs.h"
#include "formats/movie/ff_avi.h"
#include "formats/movie/riff_sound.h"
#include "foundation/errors.h"
#include "media/depth.h"
#include "media/draw.h"
#include "media/palette.h"
#include "media/sound_frames.h"

namespace kiv {
namespace {

constexpr int64_t kFormatBytes = sizeof(KivWaveFormat);
// Audio is asked for four seconds at a time, within limits: 176400 bytes a second makes a read of
// 705600 bytes, and kMaxReadBytes caps the read at 16 MiB for very high byte rates.
constexpr int64_t kReadSeconds = 4;
constexpr int64_t kMaxReadBytes = int64_t{1} << 24;
constexpr uint32_t kVideoScale = 10000;
constexpr int32_t kColours = 256;
constexpr size_t kBitmapInfoBytes = 40;

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A pixel takes whole bytes, so 15 bits count as two. Widening width before the product keeps it
// in 64 bits.
int64_t RowBytes(int32_t width, int32_t bpp) { return int64_t{width} * ((bpp + 7) / 8); }
// Rows in a DIB end on a four-byte boundary: five pixels at 24 bits are 15 bytes, padded to 16.
int64_t PaddedRow(int32_t width, int32_t bpp) { return (RowBytes(width, bpp) + 3) / 4 * 4; }

// A bitmap info header (40 bytes) and, at 8 bits, the 256 colours of pal.
std::vector<uint8_t> BitmapInfo(int32_t width, int32_t height, int32_t bpp, uint32_t compression, const uint8_t* pal) {
    // At 8 bits the block grows to 40 + 1024 = 1064 bytes. The zero fill matters, since header
    // fields not set below and the fourth byte of each colour keep it.
    std::vector<uint8_t> info(kBitmapInfoBytes + (bpp == 8 ? 4 * kColours : 0), 0);
    Put32(&info[0], kBitmapInfoBytes);
    Put32(&info[4], static_cast<uint32_t>(width));
    Put32(&info[8], static_cast<uint32_t>(height));
    // The header has no depth of 15: such pixels occupy 16 bits and are announced that way.
    const uint32_t bits = bpp == 15 ? 16 : static_cast<uint32_t>(bpp);
    // One plane in the low half and the bit count in the high half; 24 bits give 0x00180001.
    Put32(&info[12], 1 | bits << 16);
    Put32(&info[16], compression);
    Put32(&info[20], static_cast<uint32_t>(PaddedRow(width, bpp) * height));
    if (bpp == 8) {
        Put32(&info[32], kColours);
        for (size_t i = 0; i < kColours; ++i) std::memcpy(&info[kBitmapInfoBytes + 4 * i], pal + 3 * i, 3);
    }
    return info;
}

// The frame's rows bottom-up, each padded with zeros to four bytes; a block of the right size is
// kept, its padding already zero.
void Flip_(const Qimg& img, Buffer<uint8_t>& out) {
    // Only row bytes of each padded row are copied, so the zeros set at allocation survive from
    // frame to frame and the clearing is needed just when the size changes.
    const int64_t row = RowBytes(img.width, img.bpp), padded = PaddedRow(img.width, img.bpp);
    if (out.size() != padded * img.height) {
        out.Allocate(padded * img.height, 1231, "FF_AVI.AviImgSave.imgFlipped");
        out.Zero();
    }
    // Row 0 of the image lands in the last row of the block; with three rows, y = 0 goes to offset
    // 2 * padded.
    for (int32_t y = 0; y < img.height; ++y)
        std::memcpy(out.data() + padded * (img.height - 1 - y), ImgRow(img, y).data(), static_cast<size_t>(row));
}

// The first frame settles the codec and creates the video stream with its format.
void StartVideo_(AviFile& af, const Qimg& src) {
    AviData& d = af.d;
    AviWriteCustomInfo(af);
    // The codec remembered in d.codec is made current again, then told the frame's size and depth,
    // and read back last. The order counts: the depth taken from it below becomes the file's depth
    // and may differ from that of the source.
    AviSetCurrentVC(d.codec);
    AviSetVC(src.width, src.height, src.bpp);
    d.codec = AviGetCurrentVC();
    d.width = src.width;
    d.height = src.height;
    d.bpp = d.codec.depth;
    d.bypp = (d.bpp + 7) / 8;
}

// Runs after the first frame has been brought to the settled depth, because the stream format
// carries that frame's palette. Needs width, height, bpp and fps in d, which StartVideo_ and
// AviCreate set.
void CreateVideoStream_(AviData& d, const Qimg& first) {
    const AviCompressOptions& o = AviGetCompressOptions();
    const bool raw = AVIChk4FullFrames_(o.handler);
    uint32_t compression = 0;
    // Without a compressor, d.compressor stays null, and AviImgSave takes that as the sign to
    // write flipped raw rows.
    if (!raw) {
        d.compressor = VideoCompressor::Open(o.handler);
        if (!d.compressor) AviFail_(AviResult::BadFormat);
        d.compressor->SetState(o.parameters);
        const FrameFormat in{d.width, d.height, d.bpp, 0};
        FrameFormat proposed;
        VideoCompressor::Settings settings;
        settings.quality = o.quality;
        settings.keyFrameRate = o.keyFramesEvery;
        // The data rate counts only when its option flag is set; otherwise 0 is handed over in its
        // place.
        settings.bytesPerSecond = (o.flags & kAviOptionDataRate) != 0 ? o.bytesPerSecond : 0;
        settings.fps = d.fps;
        // The proposal is needed besides the start of compression: its compression code goes into
        // the stream format below.
        if (!d.compressor->Propose(in, proposed) || !d.compressor->Begin(in, settings)) AviFail_(AviResult::BadFormat);
        compression = proposed.compression;
    }
    AviStreamHeader h;
    h.type = avi_type::kVideo;
    h.handler = o.handler;
    h.scale = kVideoScale;
    h.rate = static_cast<uint32_t>(std::nearbyint(d.fps * kVideoScale));
    h.suggestedBufferSize = static_cast<uint32_t>(PaddedRow(d.width, d.bpp) * d.height);
    h.quality = o.quality;
    // The frame rectangle has 16-bit signed fields, so a width of 40000 is recorded here as 32767;
    // the bitmap header still holds the full size.
    h.frame[2] = static_cast<int16_t>(std::min(d.width, 32767));
    h.frame[3] = static_cast<int16_t>(std::min(d.height, 32767));
    d.videoHeader = h;
    // Kept for the rest of the file: AviImgSave compares the palette of every later 8-bit frame
    // with this one.
    std::memcpy(d.firstPalette.data(), first.pal, sizeof first.pal);
    const std::vector<uint8_t> format = BitmapInfo(d.width, d.height, d.bpp, compression, first.pal);
    d.videoFormat.Allocate(static_cast<int64_t>(format.size()), 1232, "FF_AVI.AviImgSave.af.videoFormat");
    std::memcpy(d.videoFormat.data(), format.data(), format.size());
    // Creation fills in d.videoStream. AviImgSave recognises the first frame by that number being
    // negative, so nothing here may run a second time.
    if (const AviResult r = d.out->CreateStream(h, d.videoStream); r != AviResult::Ok) AviFail_(r);
    if (const AviResult r = d.out->SetFormat(d.videoStream, format); r != AviResult::Ok) AviFail_(r);
}

// A frame of plain pixels straight from its chunk into img; false for any other chunk (an empty
// one shows the frame before it, which the decoders know) and when it cannot be read.
bool LoadPlain_(AviData& d, Qimg& img) {
    if (d.plainVideo == nullptr) return false;
    const int64_t stride = PaddedRow(d.width, d.bpp);
    const auto bytes = static_cast<size_t>(stride * d.height);
    // Only a chunk of exactly one padded picture counts as plain. At 10 x 10 and 24 bits that is
    // 32 * 10 = 320 bytes.
    if (d.plainVideo->index[static_cast<size_t>(d.currentFrame)].size != bytes) return false;
    // Top-down rows without padding are the image's own layout.
    if (d.plainTopDown && stride == RowBytes(d.width, d.bpp)) {
        _imgalloc_(img, d.width, d.height, d.bpp, 1233, "FF_AVI.AviImgLoad.img");
        return d.reader->ReadChunk(*d.plainVideo, d.currentFrame, std::span(img.data, bytes)) == AviResult::Ok;
    }
    // Padded or bottom-up rows need a detour through a scratch buffer, which d keeps so that its
    // memory can serve the next frame; MakeQimg gets the stride and the row direction.
    d.plainChunk.resize(bytes);
    if (d.reader->ReadChunk(*d.plainVideo, d.currentFrame, std::span(d.plainChunk)) != AviResult::Ok) return false;
    MakeQimg(img, d.plainChunk.data(), d.width, d.height, d.bpp, stride, d.plainTopDown);
    return true;
}

// A frame through the reader that serves the video, decoded.
void LoadDecoded_(AviData& d, Qimg& img) {
    // The second reader writes straight into the image, so the image must be allocated at the
    // movie's size first. Its palette comes from the stream information, not from the frame.
    if (d.ddVideo) {
        _imgalloc_(img, d.width, d.height, d.bpp, 1233, "FF_AVI.AviImgLoad.img");
        if (!avi_get_frame_DD(d.dd.get(), img.data, d.currentFrame)) SetError(AviError::CannotRead);
        if (d.bpp == 8) std::memcpy(img.pal, d.ddInfo.palette.data(), sizeof img.pal);
        return;
    }
    DecodedFrame picture;
    if (!d.decoder || !d.decoder->Frame(*d.chunks, d.currentFrame, picture)) SetError(AviError::CannotRead);
    // The picture states its own size and depth, which are used here instead of those in d. A
    // palette is passed on at 8 bits only.
    RawToQimg(img, picture.pixels.data(), picture.bpp == 8 ? picture.palette.data() : nullptr, picture.width,
              picture.height, picture.bpp);
}

}  // namespace

// Callers count frames from 1, while currentFrame is the zero-based index of the next frame to
// load. Setting frame 5 stores 4, and the load that follows leaves 5.
void AviImgSetPos(AviFile& af, int32_t frame) { af.d.currentFrame = frame - 1; }

void AviImgLoad(AviFile& af, Qimg& img, int32_t frame, int32_t flags) {
    Monitored("FF_AVI.AviImgLoad", [&] {
        AviData& d = af.d;
        // Frame 0 is valid and asks for the next frame in turn.
        if (frame < 0 || frame > d.frameCount) SetError(AviError::CannotRead);
        // After a load currentFrame equals the number of the frame just delivered, so a sequential
        // request for that same number leaves img as the caller has it.
        if ((flags & mvi_flags::kSequential) != 0 && frame != 0 && d.currentFrame == frame) return;
        if (frame != 0 && d.currentFrame + 1 != frame) AviImgSetPos(af, frame);
        // Catches what the first check lets through, such as frame 0 after the last frame, when
        // currentFrame equals frameCount.
        if (d.currentFrame < 0 || d.currentFrame >= d.frameCount) SetError(AviError::CannotRead);
        Image result;
        // The frame is built in an image of its own, which replaces img only once one of the two
        // ways has succeeded. The position moves last, so a failed load can be repeated for the
        // same frame.
        if (!LoadPlain_(d, *result)) LoadDecoded_(d, *result);
        ImgReplace(img, result);
        ++d.currentFrame;
    });
}

void AviSndSeek(AviFile& af, int64_t position) {
    AviData& d = af.d;
    SndLoadRec& sl = d.sl;
    // A negative position means the start.
    position = std::max<int64_t>(position, 0);
    // Where the decoder's state goes from block to block (MPEG audio, AC-3, GSM), the frames are
    // those of a reading from the start: the load decodes on to them, from the start when they lie
    // behind. The second reader delivers PCM.
    if (!d.ddAudio && !AudioBlocksStandAlone(sl.InFormat.span())) {
        // An interrupted load or a target behind outPosition starts over from unit 0. With 5000
        // frames delivered, a seek to 3000 restarts, while one to 8000 goes on from where the
        // decoder stands.
        if (sl.interrupted || position < sl.outPosition)
            SndLoadMoveTo(d.conv, sl, position, 0, false);
        else
            SndLoadSkipTo(sl, position);
        return;
    }
    // At or past the end a load finds the source exhausted; inside, the load starts at the unit
    // that holds the frame and drops the frames before it.
    const bool atEnd = position >= sl.outFrames;
    SndLoadMoveTo(d.conv, sl, position, UnitOfFrame(sl, position), atEnd);
}

// The source behind the read callback of AviSndLoad: fills raw with stored sound from unit
// sl.unitsRead on. Zero units and zero bytes tell the caller that nothing is left.
void AviSndLoad_(AviFile& af, Buffer<uint8_t>& raw, int64_t& units, int64_t& bytes) {
    Monitored("FF_AVI.AviSndLoad_", [&] {
        units = 0;
        bytes = 0;
        AviData& d = af.d;
        const SndLoadRec& sl = d.sl;
        if (sl.unitsRead >= sl.unitsTotal) return;
        const KivWaveFormat head = WaveHeadOf(sl.InFormat);
        // The lower bound is one block, so a header that gives a byte rate of 0 still leads to a
        // read that can hold something.
        const int64_t capacity = std::clamp<int64_t>(kReadSeconds * head.avgBytesPerSec,
                                                     std::max<int64_t>(head.blockAlign, 1), kMaxReadBytes);
        if (d.ddAudio) {
            raw.Allocate(capacity, 1234, "FF_AVI.AviSndLoad_.temp_buf");
            if (!avi_get_sample_DD(d.dd.get(), sl.unitsRead, raw.data(), capacity, units, bytes))
                AviFail_(AviResult{1});
            return;
        }
        std::vector<uint8_t> data;
        const int64_t count = head.formatTag == wave_tag::kPcm ? -1 : std::max<int64_t>(head.avgBytesPerSec, 1);
        // A sample size of 0 counts as 1. The larger of capacity and this value is the limit, so
        // one whole sample fits even when it exceeds four seconds of the stated rate.
        const int64_t blockBytes = std::clamp<int64_t>(d.audio->header.sampleSize, 1, kMaxReadBytes);
        const AviResult r = d.reader->Read(*d.audio, sl.unitsRead, count, std::max(capacity, blockBytes), data, units);
        if (r != AviResult::Ok) AviFail_(r);
        // At least one byte is allocated, even for an empty read; the true length travels in
        // bytes.
        raw.Allocate(std::max<int64_t>(static_cast<int64_t>(data.size()), 1), 1234, "FF_AVI.AviSndLoad_.temp_buf");
        if (!data.empty()) std::memcpy(raw.data(), data.data(), data.size());
        bytes = static_cast<int64_t>(data.size());
    });
}

void AviSndLoad(AviFile& af, SndRec& snd, int32_t position, int32_t count, int32_t flags) {
    Monitored("FF_AVI.AviSndLoad", [&] {
        AviData& d = af.d;
        SndLoadRec& sl = d.sl;
        // The decoder state is kept only when the caller asks for sequential reading and the
        // position really continues the last load; anything else goes through a seek.
        if ((flags & mvi_flags::kSequential) == 0 || !SndLoadContinues(sl, position)) AviSndSeek(af, position);
        snd.frames = 0;
        if (d.audio == nullptr && !d.ddAudio) SetError(AviError::CannotReadAudio);
        // The source is used up and no decoded frames are held back, so there is nothing more to
        // deliver.
        if (sl.exhausted && sl.end == sl.position) SetError(AviError::CannotReadAudio);
        // The wanted size is ignored, as AviSndLoad_ sizes its reads from the byte rate.
        const SndReadProc read = [&](Buffer<uint8_t>& raw, int64_t /*wanted*/, int64_t& units, int64_t& bytes) {
            AviSndLoad_(af, raw, units, bytes);
        };
        SndLoadAtPosition(d.conv, sl, snd, count, read);
    });
}

void AviCreate(AviFile& af, const std::string& name, double fps) {
    Monitored("FF_AVI.AviCreate", [&] {
        AviData& d = af.d;
        // Clears all state of an earlier use; it has to come before the token, the writer and the
        // rate are stored in the same record.
        d = AviData{};
        std::error_code ignored;
        if (std::filesystem::exists(name, ignored)) FDelete(name);
        d.token.Take();
        d.out = std::make_unique<AviWriter>();
        if (const AviResult r = d.out->Create(name); r != AviResult::Ok) AviFail_(r);
        d.fps = fps;
        d.writer = true;
        // Remembers the codec current at creation. StartVideo_ selects it again at the first
        // frame, so a change of the current codec in between does not affect this file.
        d.codec = AviGetCurrentVC();
    });
}

void AviImgSave(AviFile& af, const Qimg& img) {
    Monitored("FF_AVI.AviImgSave", [&] {
        AviData& d = af.d;
        if (!d.out) SetError(AviError::CannotWrite);
        FFWriteInfo info;
        FFInit(format_id::kAvi, info, img, 1);
        const Qimg& src = info.image();
        const bool first = d.videoStream < 0;
        if (first) StartVideo_(af, src);
        // Every frame must have the first one's size. A different depth is acceptable, since it is
        // converted below.
        if (src.width != d.width || src.height != d.height) SetError(AviError::CannotWrite);
        // The frame as a copy at the settled depth; an 8-bit file keeps the first frame's colours.
        Image converted;
        const Qimg* frame = &src;
        if (src.bpp != d.bpp) {
            ImgConvBpp(src, *converted, d.bpp);
            frame = &*converted;
        }
        // The indices of a frame with other colours would be shown through the first palette. The
        // frame therefore goes through 24 bits and is matched to the fixed colours.
        if (!first && d.bpp == 8 && std::memcmp(frame->pal, d.firstPalette.data(), sizeof frame->pal) != 0) {
            Image rgb, mapped;
            ImgConvBpp(*frame, *rgb, 24);
            Remap24ToFixedPal(*rgb, *mapped, d.firstPalette.data(), kColours);
            std::memcpy(mapped->pal, d.firstPalette.data(), sizeof mapped->pal);
            // frame may point into converted, so converted is replaced only after rgb and mapped
            // have been made from it.
            converted = std::move(mapped);
            frame = &*converted;
        }
        if (first) CreateVideoStream_(d, *frame);
        bool key = true;
        AviResult r = AviResult::Ok;
        if (d.compressor) {
            std::vector<uint8_t> data;
            // The compressor takes the rows as they lie in the image, without padding, and reports
            // in key whether the result stands alone. Raw frames are always written as key frames.
            if (!d.compressor->Compress(frame->data, RowBytes(frame->width, frame->bpp), false, data, key))
                AviFail_(AviResult::CannotWrite);
            r = d.out->Write(d.videoStream, data, 1, key);
        } else {
            Flip_(*frame, d.flipped);
            r = d.out->Write(d.videoStream, d.flipped.span(), 1, true);
        }
        if (r != AviResult::Ok) AviFail_(r);
        ++d.currentFrame;
        FFDone(info);
    });
}

void AviSndSave(AviFile& af, const SndRec& snd) {
    Monitored("FF_AVI.AviSndSave", [&] {
        AviData& d = af.d;
        // Empty sound, or a file without a writer, is passed over without an error.
        if (snd.SndData == nullptr || snd.frames <= 0 || !d.out) return;
        SndLoadRec& sl = d.sl;
        if (d.audioStream < 0) {
            // The block size becomes the stream's scale and its sample size, so it cannot be 0.
            if (snd.format.blockAlign == 0) SetError(AviError::CannotWriteAudio);
            // The INFO list comes with the first frame, when there is one: room is kept for it.
            if (d.videoStream < 0 && d.customInfoSize > 0) d.out->ReserveData(d.customInfoSize + 4);
            AviStreamHeader h;
            h.type = avi_type::kAudio;
            // Rate over scale gives sample frames a second: 176400 / 4 = 44100 for 16-bit stereo.
            h.scale = snd.format.blockAlign;
            h.rate = snd.format.avgBytesPerSec;
            h.sampleSize = snd.format.blockAlign;
            const int64_t extra = snd.format.formatTag != wave_tag::kPcm ? snd.format.extraSize : 0;
            sl.InFormat.Allocate(kFormatBytes + extra, 1235, "FF_AVI.AviSndSave.af.sl.InFormat");
            sl.InFormat.Zero();
            std::memcpy(sl.InFormat.data(), &snd.format, sizeof snd.format);
            sl.outFormat = snd.format;
            d.audioHeader = h;
            if (const AviResult r = d.out->CreateStream(h, d.audioStream); r != AviResult::Ok) AviFail_(r);
            if (const AviResult r = d.out->SetFormat(d.audioStream, sl.InFormat.span()); r != AviResult::Ok)
                AviFail_(r);
        }
        // The first block fixes the stream's format; later blocks are brought to it. converted is
        // declared outside the call because pcm may refer to it until the write is done.
        const KivWaveFormat head = WaveHeadOf(sl.InFormat);
        Sound converted;
        const SndRec& pcm = SndInFormat(snd, head, *converted);
        const int64_t frames = HeldFrames(pcm, head.blockAlign);
        const AviResult r =
            d.out->Write(d.audioStream, {pcm.SndData, static_cast<size_t>(frames * head.blockAlign)}, frames, true);
        if (r != AviResult::Ok) AviFail_(r);
        // In a writer these two count the frames written so far.
        sl.unitsRead += frames;
        sl.outPosition = sl.unitsRead;
    });
}

}  // namespace kiv
