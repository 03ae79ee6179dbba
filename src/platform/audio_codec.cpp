/*
 * Turns wave audio of several formats into PCM of a chosen rate, channel count and sample width,
 * one step at a time. A format's bytes are parsed into a Source, whose tag picks one of three
 * routes: plain PCM unpacked directly, 4-bit IMA ADPCM decoded block by block, or a libavcodec
 * decoder, with a parser in front for MPEG audio and AC-3. The routes meet in ConvertFrames, which
 * feeds their frames as doubles to one PcmStream. Between steps the stream keeps an unfinished
 * block, the decoder's state and the resampler, so pieces must arrive in order, and the step
 * marked as the end clears them for a new sound. A separate scan uses the parser alone to count
 * frames without decoding them.
 */
#include "platform/audio_codec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/audio_resample.h"
#include "platform/ima_adpcm.h"
#include "platform/libav_log.h"

namespace kiv {
namespace {

struct TagInfo {
    uint16_t tag;
    const char* name;
    AVCodecID codec;  // AV_CODEC_ID_NONE: PCM, which needs no decoder
};

// The extensible entry serves the name lookup; ParseSource replaces that tag by the sub-format's
// before a decoder is chosen. The float entry stands for 32 bits, and Decoder::Open switches to
// the 64-bit codec where needed.
constexpr TagInfo kTags[] = {
    {wave_tag::kPcm, "PCM", AV_CODEC_ID_NONE},
    {wave_tag::kMsAdpcm, "Microsoft ADPCM", AV_CODEC_ID_ADPCM_MS},
    {wave_tag::kIeeeFloat, "IEEE Float", AV_CODEC_ID_PCM_F32LE},
    {wave_tag::kALaw, "CCITT A-Law", AV_CODEC_ID_PCM_ALAW},
    {wave_tag::kMuLaw, "CCITT u-Law", AV_CODEC_ID_PCM_MULAW},
    {wave_tag::kImaAdpcm, "IMA ADPCM", AV_CODEC_ID_ADPCM_IMA_WAV},
    {wave_tag::kGsm610, "GSM 6.10", AV_CODEC_ID_GSM_MS},
    {wave_tag::kMpeg, "MPEG Layer-1/2", AV_CODEC_ID_MP2},
    {wave_tag::kMpegLayer3, "MPEG Layer-3", AV_CODEC_ID_MP3},
    {wave_tag::kAc3, "Dolby AC-3", AV_CODEC_ID_AC3},
    {wave_tag::kExtensible, "Extensible", AV_CODEC_ID_NONE},
};

// The result points into the static table, so it stays valid; an unknown tag gives null.
const TagInfo* FindTag(uint16_t tag) {
    for (const TagInfo& info : kTags)
        if (info.tag == tag) return &info;
    return nullptr;
}

// A GSM 6.10 block of the WAVE form: two frames, 320 samples in 65 bytes.
constexpr int64_t kGsmBlockBytes = 65;
constexpr int64_t kGsmBlockSamples = 320;
// Blocks of the sample codecs (A-law, u-law, float) handed to the decoder at once.
constexpr int64_t kSampleCodecBlocks = 4096;
// Bytes of a frame's start that show a parser where the next frame begins: a whole header.
constexpr int kNextFrameBytes = 16;
// The byte rate taken for MPEG audio and AC-3 when a format gives none: 128 kbit/s.
constexpr uint32_t kNominalByteRate = 16000;
// The sub-format GUID of WAVE_FORMAT_EXTENSIBLE after its leading format tag.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The upper half is widened to unsigned before the shift, since a 16-bit value promoted to int
// would run into the sign bit from 0x8000 on.
uint32_t Le32(const uint8_t* p) { return static_cast<uint32_t>(Le16(p)) | static_cast<uint32_t>(Le16(p + 2)) << 16; }

// A parsed source format. head keeps the format tag as it was given, while tag is the one to
// decide by, as the two differ for an extensible format.
struct Source {
    KivWaveFormat head{};
    std::vector<uint8_t> extra;
    uint16_t tag = 0;  // an extensible format's sub-format
    uint64_t channelMask = 0;
};

// Fills src from the raw format bytes and resolves an extensible format to its sub-format. On
// success channels and samplesPerSec are nonzero and the rate fits an int, which later casts rely
// on; blockAlign and bitsPerSample are not checked here.
AudioResult ParseSource(std::span<const uint8_t> bytes, Source& src) {
    constexpr size_t kHead = sizeof(KivWaveFormat);
    if (bytes.size() < kHead - 2) return AudioResult::InvalidFormat;
    std::memcpy(&src.head, bytes.data(), std::min(bytes.size(), kHead));
    // A format may end before the extraSize field, as the older and shorter header does. The field
    // is cleared because a single byte of it could have been copied.
    if (bytes.size() < kHead) src.head.extraSize = 0;
    const auto extra = bytes.subspan(std::min(bytes.size(), kHead));
    // The extra bytes end at whichever is shorter, the announced size or the data: with extraSize
    // 22 and 10 bytes left, 10 are taken.
    src.extra.assign(extra.begin(), extra.begin() + std::min<ptrdiff_t>(extra.size(), src.head.extraSize));
    src.tag = src.head.formatTag;
    if (src.tag == wave_tag::kExtensible) {
        // The 22 bytes are 2 of valid bits, 4 of channel mask and a 16-byte GUID. The GUID's first
        // two bytes, at offset 6, are the real format tag, and the 14 from offset 8 must match the
        // common tail.
        if (src.extra.size() < 22 || std::memcmp(src.extra.data() + 8, kSubFormatTail, sizeof kSubFormatTail) != 0)
            return AudioResult::NotPossible;
        src.channelMask = Le32(src.extra.data() + 2);
        src.tag = Le16(src.extra.data() + 6);
    }
    if (src.head.channels == 0 || src.head.samplesPerSec == 0 || src.head.samplesPerSec > INT_MAX)
        return AudioResult::InvalidFormat;
    return AudioResult::Ok;
}

bool IsPcmBits(int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Accepts tightly packed frames only. The product is computed as an int, so a channel count whose
// frame would exceed 16 bits cannot match blockAlign, and a format that passes has a nonzero
// blockAlign to divide by.
bool IsPcmLayout(const KivWaveFormat& f) {
    return IsPcmBits(f.bitsPerSample) && f.channels > 0 && f.blockAlign == f.channels * (f.bitsPerSample / 8);
}

// Derives the dependent fields: 44100 Hz, 2 channels and 24 bits give a blockAlign of 6 and a byte
// rate of 264600.
KivWaveFormat MakePcm(uint32_t rate, uint16_t channels, uint16_t bits) {
    const auto blockAlign = static_cast<uint16_t>(channels * (bits / 8));
    return KivWaveFormat{wave_tag::kPcm, channels, rate, rate * blockAlign, blockAlign, bits, 0};
}

// Samples per channel that one block of an ADPCM or GSM source decodes to, as libavcodec counts
// them; 0 when the block cannot hold a whole header.
int64_t SamplesPerBlock(const Source& src) {
    const int64_t block = src.head.blockAlign;
    const int64_t channels = src.head.channels;
    switch (src.tag) {
        case wave_tag::kImaAdpcm: {
            // Bits of a code word 2 to 5: bytes and samples of one group per channel.
            constexpr int64_t kGroupBytes[] = {4, 12, 4, 20};
            constexpr int64_t kGroupSamples[] = {16, 32, 8, 32};
            const int bits = src.head.bitsPerSample;
            if (bits < 2 || bits > 5 || block < 4 * channels) return 0;
            // Each channel has a 4-byte header that already carries one sample, hence the leading
            // 1; an incomplete group at the end does not count. A mono block of 256 bytes at 4
            // bits gives 1 + 252 / 4 * 8 = 505.
            return 1 + (block - 4 * channels) / (kGroupBytes[bits - 2] * channels) * kGroupSamples[bits - 2];
        }
        // The 7-byte header per channel holds two samples and each further byte two more, which
        // comes to the same as counting 6 header bytes. A mono block of 256 bytes gives 250 * 2 =
        // 500.
        case wave_tag::kMsAdpcm: return block < 7 * channels ? 0 : (block - 6 * channels) * 2 / channels;
        case wave_tag::kGsm610: return block == kGsmBlockBytes ? kGsmBlockSamples : 0;
        // For PCM and the sample codecs a block is one sample frame.
        default: return 1;
    }
}

// These streams consist of frames that carry their own headers, so a parser has to find the
// boundaries and blockAlign plays no part in cutting them.
bool IsFramed(uint16_t tag) { return tag == wave_tag::kMpeg || tag == wave_tag::kMpegLayer3 || tag == wave_tag::kAc3; }
bool IsBlockCodec(uint16_t tag) {
    return tag == wave_tag::kImaAdpcm || tag == wave_tag::kMsAdpcm || tag == wave_tag::kGsm610;
}

struct CodecContextDeleter {
    void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
struct ParserDeleter {
    void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// True when a new parser, handed the frame and the start of another one, gives the frame back
// as it is: the frame is as long as its header says.
bool WholeFrame(AVCodecContext* ctx, const uint8_t* frame, int size) {
    const std::unique_ptr<AVCodecParserContext, ParserDeleter> parser(av_parser_init(ctx->codec_id));
    if (parser == nullptr) return false;
    // The frame's own first bytes stand in for the next frame's header. A parser gives out a frame
    // once it sees where the following one starts, so without them a complete frame would stay
    // held back.
    const int next = std::min(size, kNextFrameBytes);
    std::vector<uint8_t> data(frame, frame + size);
    data.insert(data.end(), frame, frame + next);
    // The added bytes are the zeroed padding libavcodec requires behind its input; they are not
    // counted in the length handed to the parser.
    data.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    const uint8_t* at = data.data();
    for (int left = size + next; left > 0;) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const int used =
            av_parser_parse2(parser.get(), ctx, &out, &outSize, at, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        // The first output decides. A cut-off frame takes in the appended bytes as its own data,
        // so no output of exactly size bytes comes out.
        if (outSize > 0) return outSize == size;
        if (used <= 0) return false;
        at += used;
        left -= used;
    }
    return false;
}

// libavcodec's decoder of one source, and what it decoded in the current step as doubles in the
// destination's channels.
class Decoder {
public:
    AudioResult Open(const Source& src, const AVChannelLayout& outLayout);
    // Replaces the samples of the step before. Without a parser, data must consist of whole
    // blocks, which AudioStream::Convert sees to; with one it may be cut anywhere.
    AudioResult Decode(std::span<const uint8_t> data, bool end);
    bool Framed() const { return parser_ != nullptr; }
    const std::vector<double>& Samples() const { return samples_; }
    int Rate() const { return rate_; }

private:
    AudioResult Send(const uint8_t* data, int size);
    AudioResult Drain();
    AudioResult Receive();
    AudioResult Append(const AVFrame& frame);

    std::unique_ptr<AVCodecContext, CodecContextDeleter> ctx_;
    std::unique_ptr<AVCodecParserContext, ParserDeleter> parser_;
    std::unique_ptr<AVPacket, PacketDeleter> packet_;
    std::unique_ptr<AVFrame, FrameDeleter> frame_;
    // Largest number of bytes per packet when there is no parser.
    int64_t packetBytes_ = 0;
    // Borrowed from the stream's Impl, which also owns the decoder; it has to outlive the decoder.
    const AVChannelLayout* outLayout_ = nullptr;
    // The sample converter of the decoded frames, for the format, layout and rate it was made for.
    Swr toDouble_;
    int inFormat_ = AV_SAMPLE_FMT_NONE;
    OwnedLayout inLayout_;
    std::vector<double> samples_;
    // Rate of the first frame decoded in this step, 0 as long as there is none.
    int rate_ = 0;
};

AudioResult Decoder::Open(const Source& src, const AVChannelLayout& outLayout) {
    const TagInfo* info = FindTag(src.tag);
    if (info == nullptr || info->codec == AV_CODEC_ID_NONE) return AudioResult::NotPossible;
    AVCodecID id = info->codec;
    if (src.tag == wave_tag::kIeeeFloat) {
        if (src.head.bitsPerSample != 32 && src.head.bitsPerSample != 64) return AudioResult::NotPossible;
        if (src.head.bitsPerSample == 64) id = AV_CODEC_ID_PCM_F64LE;
    }
    // Checked here because SourceFrames later divides by blockAlign for these formats, and because
    // a block too small for its header yields no samples.
    if (!IsFramed(src.tag) && (src.head.blockAlign == 0 || SamplesPerBlock(src) == 0))
        return AudioResult::InvalidFormat;
    const AVCodec* codec = avcodec_find_decoder(id);
    if (codec == nullptr) return AudioResult::NotPossible;
    ctx_.reset(avcodec_alloc_context3(codec));
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (ctx_ == nullptr || packet_ == nullptr || frame_ == nullptr) return AudioResult::NoMemory;
    ctx_->sample_rate = static_cast<int>(src.head.samplesPerSec);
    ctx_->ch_layout = LayoutFor(src.head.channels, src.channelMask);
    ctx_->block_align = src.head.blockAlign;
    ctx_->bit_rate = int64_t{src.head.avgBytesPerSec} * 8;
    ctx_->bits_per_coded_sample = src.head.bitsPerSample;
    if (!src.extra.empty()) {
        // The context takes ownership and frees this buffer with its own allocator, so it must
        // come from av_mallocz. It is set before avcodec_open2 because decoders read their setup
        // data while opening.
        ctx_->extradata = static_cast<uint8_t*>(av_mallocz(src.extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (ctx_->extradata == nullptr) return AudioResult::NoMemory;
        std::memcpy(ctx_->extradata, src.extra.data(), src.extra.size());
        ctx_->extradata_size = static_cast<int>(src.extra.size());
    }
    if (avcodec_open2(ctx_.get(), codec, nullptr) < 0) return AudioResult::NotPossible;
    if (IsFramed(src.tag)) {
        parser_.reset(av_parser_init(id));
        if (parser_ == nullptr) return AudioResult::NotPossible;
    }
    // ADPCM and GSM get one block per packet, since the decoder takes a packet as one block.
    // Sample codecs are batched: stereo A-law with a blockAlign of 2 goes out in packets of up to
    // 8192 bytes.
    packetBytes_ = src.head.blockAlign * (IsBlockCodec(src.tag) ? 1 : kSampleCodecBlocks);
    outLayout_ = &outLayout;
    return AudioResult::Ok;
}

AudioResult Decoder::Decode(std::span<const uint8_t> data, bool end) {
    samples_.clear();
    rate_ = 0;
    while (!data.empty()) {
        const int size = static_cast<int>(std::min<size_t>(data.size(), parser_ ? INT_MAX : packetBytes_));
        if (parser_ == nullptr) {
            if (const AudioResult r = Send(data.data(), size); r != AudioResult::Ok) return r;
            data = data.subspan(static_cast<size_t>(size));
            continue;
        }
        uint8_t* frame = nullptr;
        int frameSize = 0;
        // The parser may consume bytes without giving a frame; it keeps the partial one and
        // completes it from a later call, even in the next step.
        const int used = av_parser_parse2(parser_.get(), ctx_.get(), &frame, &frameSize, data.data(), size,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0) return AudioResult::Failed;
        data = data.subspan(static_cast<size_t>(used));
        if (frameSize > 0) {
            if (const AudioResult r = Send(frame, frameSize); r != AudioResult::Ok) return r;
        } else if (used == 0) {
            // Neither bytes consumed nor a frame given means no progress, so going on would loop
            // forever.
            break;
        }
    }
    return end ? Drain() : AudioResult::Ok;
}

// Takes the frame that the parser holds back until it sees the next one, unless the source cut
// it short, and the samples that the decoder still holds, and readies both for a new stream.
AudioResult Decoder::Drain() {
    if (parser_ != nullptr) {
        uint8_t* frame = nullptr;
        int frameSize = 0;
        // Empty input tells the parser that the stream has ended, which makes it give out what it
        // holds.
        av_parser_parse2(parser_.get(), ctx_.get(), &frame, &frameSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (frameSize > 0 && WholeFrame(ctx_.get(), frame, frameSize)) {
            if (const AudioResult r = Send(frame, frameSize); r != AudioResult::Ok) return r;
        }
        parser_.reset(av_parser_init(ctx_->codec_id));
        if (parser_ == nullptr) return AudioResult::NoMemory;
    }
    // A null packet puts the decoder into draining mode, in which it takes no further packets
    // until its buffers are flushed. The flush below therefore also runs when Receive reports an
    // error.
    if (avcodec_send_packet(ctx_.get(), nullptr) < 0) return AudioResult::Failed;
    const AudioResult r = Receive();
    avcodec_flush_buffers(ctx_.get());
    return r;
}

// Damaged packets are passed over, as a player would.
AudioResult Decoder::Send(const uint8_t* data, int size) {
    packet_->data = const_cast<uint8_t*>(data);  // the decoder copies a packet that it does not own
    packet_->size = size;
    int sent = avcodec_send_packet(ctx_.get(), packet_.get());
    // EAGAIN means that the decoder has output waiting and did not take the packet. Fetching the
    // frames makes room, and the same packet is sent again.
    while (sent == AVERROR(EAGAIN)) {
        if (const AudioResult r = Receive(); r != AudioResult::Ok) return r;
        sent = avcodec_send_packet(ctx_.get(), packet_.get());
    }
    // The packet only borrowed the caller's bytes, so it must not keep pointing at them after the
    // call.
    packet_->data = nullptr;
    packet_->size = 0;
    if (sent < 0 && sent != AVERROR_INVALIDDATA) return AudioResult::Failed;
    return Receive();
}

AudioResult Decoder::Receive() {
    int got = 0;
    while ((got = avcodec_receive_frame(ctx_.get(), frame_.get())) == 0) {
        const AudioResult r = Append(*frame_);
        av_frame_unref(frame_.get());
        if (r != AudioResult::Ok) return r;
    }
    // Needing more input, being fully drained and meeting damaged data all end the loop normally;
    // other errors stop the conversion.
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF || got == AVERROR_INVALIDDATA) return AudioResult::Ok;
    return AudioResult::Failed;
}

// A frame at another rate than the step's first one belongs to a damaged stream and is left out.
AudioResult Decoder::Append(const AVFrame& frame) {
    if (rate_ == 0) rate_ = frame.sample_rate;
    if (frame.sample_rate != rate_ || rate_ <= 0 || frame.nb_samples <= 0) return AudioResult::Ok;
    if (toDouble_ == nullptr || frame.format != inFormat_ ||
        av_channel_layout_compare(&frame.ch_layout, &inLayout_.get()) != 0) {
        // The layout is copied since the frame is unreferenced after Append, while later frames
        // are still compared with it.
        if (!inLayout_.Assign(frame.ch_layout)) return AudioResult::NoMemory;
        inFormat_ = frame.format;
        // Input and output rates are equal, so this converter changes sample format and channels
        // only. The change of rate is left to the PcmStream, and as many output frames as input
        // frames are room enough.
        toDouble_ = MakeSwr(*outLayout_, AV_SAMPLE_FMT_DBL, rate_, inLayout_.get(),
                            static_cast<AVSampleFormat>(inFormat_), rate_);
        if (toDouble_ == nullptr) return AudioResult::Failed;
    }
    const size_t channels = static_cast<size_t>(outLayout_->nb_channels);
    const size_t old = samples_.size();
    samples_.resize(old + static_cast<size_t>(frame.nb_samples) * channels);
    auto* out = reinterpret_cast<uint8_t*>(samples_.data() + old);
    const int got = swr_convert(toDouble_.get(), &out, frame.nb_samples,
                                const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    if (got < 0) return AudioResult::Failed;
    // The buffer was enlarged for the full frame and is cut back to what the converter really
    // delivered, so no zero samples remain at the end.
    samples_.resize(old + static_cast<size_t>(got) * channels);
    return AudioResult::Ok;
}

// The frames per channel that srcBytes of the source give before any change of rate.
int64_t SourceFrames(const Source& src, int64_t srcBytes) {
    if (IsFramed(src.tag))
        return RoundedFrames(srcBytes, src.head.avgBytesPerSec > 0 ? src.head.avgBytesPerSec : kNominalByteRate,
                             src.head.samplesPerSec);
    // An incomplete last block counts nothing: 1000 bytes of mono 4-bit IMA in 256-byte blocks are
    // 3 blocks, so 3 * 505 = 1515 frames.
    return srcBytes / src.head.blockAlign * SamplesPerBlock(src);
}

}  // namespace

struct AudioStream::Impl {
    Source src;
    KivWaveFormat dst{};
    AVChannelLayout srcLayout{};  // native or unordered: nothing to free
    AVChannelLayout dstLayout{};
    int64_t block = 1;                 // bytes of the unit that a step converts whole
    // Shorter than block after each step, and empty after an end.
    std::vector<uint8_t> pending;      // the start of a block that the last step left
    std::unique_ptr<Decoder> decoder;  // none for PCM and 4-bit IMA ADPCM
    bool ima = false;                  // 4-bit IMA ADPCM, decoded here
    // The conversion into the destination's format, from the step after an end on, and the frame
    // of a longer sound that its first frame is.
    std::unique_ptr<PcmStream> resampler;
    // Position in source frames, handed to the resampler when it is created and back to 0 after an
    // end.
    int64_t startFrame = 0;

    // The decoded frames of one step give their rate, which the resampler of the steps before
    // has unless the stream is damaged; then it starts afresh.
    AudioResult ConvertFrames(const PcmPiece& piece, bool end, std::span<uint8_t> out, int64_t& produced) {
        produced = 0;
        // A step without frames may have no rate, as when the decoder is still waiting for a whole
        // frame, so it creates no resampler and leaves an existing one in place.
        if (piece.frames > 0 && (resampler == nullptr || resampler->Rate() != piece.rate)) {
            resampler = PcmStream::Open(*piece.layout, piece.rate, dst, startFrame);
            if (resampler == nullptr) return AudioResult::Failed;
        }
        const AudioResult r = resampler != nullptr ? resampler->Convert(piece, end, out, produced) : AudioResult::Ok;
        if (end) {
            // Dropped even when the conversion failed, so the next step begins a new sound.
            resampler.reset();
            startFrame = 0;
        }
        return r;
    }

    AudioResult ConvertPcm(std::span<const uint8_t> data, bool end, std::span<uint8_t> out, int64_t& produced) {
        const int bits = src.head.bitsPerSample;
        const int64_t frameBytes = src.head.blockAlign;
        // The reader refers to this call's locals, so the piece may be used only until
        // ConvertFrames returns. It unpacks just the range asked for, which spares a copy of the
        // whole input.
        const PcmPiece piece{static_cast<int64_t>(data.size()) / frameBytes, &srcLayout,
                             static_cast<int>(src.head.samplesPerSec), [&](int64_t first, int64_t count, double* to) {
                                 UnpackPcm(data.subspan(first * frameBytes, count * frameBytes), bits, to);
                             }};
        return ConvertFrames(piece, end, out, produced);
    }

    AudioResult ConvertIma(std::span<const uint8_t> data, bool end, std::span<uint8_t> out, int64_t& produced) {
        const int channels = src.head.channels;
        const int64_t blockBytes = src.head.blockAlign;
        const int64_t perBlock = ImaBlockSamples(blockBytes, channels);
        // perBlock counts samples per channel, so the buffer holds the interleaved samples of all
        // blocks in data.
        std::vector<int16_t> pcm(static_cast<size_t>(data.size() / blockBytes * perBlock * channels));
        for (size_t at = 0, to = 0; at < data.size(); at += blockBytes, to += perBlock * channels)
            DecodeImaBlock(data.subspan(at, blockBytes), channels, pcm.data() + to);
        const PcmPiece piece{static_cast<int64_t>(pcm.size()) / channels, &srcLayout,
                             static_cast<int>(src.head.samplesPerSec), [&](int64_t first, int64_t count, double* to) {
                                 for (int64_t i = first * channels; i < (first + count) * channels; ++i)
                                     *to++ = pcm[static_cast<size_t>(i)] / 32768.0;
                             }};
        return ConvertFrames(piece, end, out, produced);
    }

    AudioResult ConvertDecoded(std::span<const uint8_t> data, bool end, std::span<uint8_t> out, int64_t& produced) {
        if (const AudioResult r = decoder->Decode(data, end); r != AudioResult::Ok) return r;
        const std::vector<double>& samples = decoder->Samples();
        const int64_t channels = dstLayout.nb_channels;
        // The decoder has already mixed the samples into the destination's channels, so the piece
        // carries dstLayout where the other two routes pass srcLayout.
        const PcmPiece piece{static_cast<int64_t>(samples.size()) / channels, &dstLayout, decoder->Rate(),
                             [&](int64_t first, int64_t count, double* to) {
                                 std::copy_n(samples.begin() + first * channels, count * channels, to);
                             }};
        return ConvertFrames(piece, end, out, produced);
    }
};

AudioStream::AudioStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AudioStream::~AudioStream() = default;

// Looks up the tag as given, without resolving an extensible format; an unknown tag gives an empty
// string.
std::string AudioTagName(uint16_t tag) {
    const TagInfo* info = FindTag(tag);
    return info != nullptr ? info->name : "";
}

bool AudioFramed(std::span<const uint8_t> format) {
    Source src;
    return ParseSource(format, src) == AudioResult::Ok && IsFramed(src.tag);
}

// IMA and Microsoft ADPCM blocks restart from their own headers and PCM frames are independent,
// while a GSM 6.10 decoder carries its filter state from block to block. A format that cannot be
// parsed also gives false, so false does not imply a framed one.
bool AudioBlocksStandAlone(std::span<const uint8_t> format) {
    Source src;
    return ParseSource(format, src) == AudioResult::Ok && !IsFramed(src.tag) && src.tag != wave_tag::kGsm610;
}

struct AudioFrameScan::Impl {
    std::unique_ptr<AVCodecContext, CodecContextDeleter> ctx;
    std::unique_ptr<AVCodecParserContext, ParserDeleter> parser;
};

// Gives null for formats without frames of their own. The codec context is never opened, as it
// only accompanies the parser and nothing is decoded.
std::unique_ptr<AudioFrameScan> AudioFrameScan::Open(std::span<const uint8_t> format) {
    Source src;
    if (ParseSource(format, src) != AudioResult::Ok || !IsFramed(src.tag)) return nullptr;
    auto impl = std::make_unique<Impl>();
    const AVCodec* codec = avcodec_find_decoder(FindTag(src.tag)->codec);
    if (codec == nullptr) return nullptr;
    impl->ctx.reset(avcodec_alloc_context3(codec));
    impl->parser.reset(av_parser_init(codec->id));
    if (impl->ctx == nullptr || impl->parser == nullptr) return nullptr;
    return std::unique_ptr<AudioFrameScan>(new AudioFrameScan(std::move(impl)));
}

AudioFrameScan::AudioFrameScan(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AudioFrameScan::~AudioFrameScan() = default;

// Steps that completed no frame arrive with size 0 and are passed over, which also keeps the
// division defined. A frame of 1152 samples in 417 bytes gives about 2.76 samples per byte, and
// the highest such ratio is kept.
void AudioFrameScan::Count(int duration, int size) {
    if (duration <= 0 || size <= 0) return;
    frames_ += duration;
    mostPerByte_ = std::max(mostPerByte_, static_cast<double>(duration) / size);
}

void AudioFrameScan::Add(std::span<const uint8_t> data) {
    while (!data.empty()) {
        uint8_t* frame = nullptr;
        int size = 0;
        const int used = av_parser_parse2(impl_->parser.get(), impl_->ctx.get(), &frame, &size, data.data(),
                                          static_cast<int>(std::min<size_t>(data.size(), INT_MAX)), AV_NOPTS_VALUE,
                                          AV_NOPTS_VALUE, 0);
        // Stops when the parser neither advances nor gives a frame; a frame given without bytes
        // consumed still counts and the loop goes on.
        if (used <= 0 && size <= 0) return;
        Count(impl_->parser->duration, size);
        data = data.subspan(static_cast<size_t>(std::max(used, 0)));
    }
}

// Counts the last frame, which the parser holds back until it sees a successor, unless it was cut
// short. Belongs after the last Add.
void AudioFrameScan::Finish() {
    uint8_t* frame = nullptr;
    int size = 0;
    av_parser_parse2(impl_->parser.get(), impl_->ctx.get(), &frame, &size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE,
                     0);
    if (size > 0 && WholeFrame(impl_->ctx.get(), frame, size)) Count(impl_->parser->duration, size);
}

// PCM keeps its sample width, and decodable formats are offered as 16 bits with the source's rate
// and channels. Success speaks for the tag alone: block size and decoder are examined when the
// stream is opened. pcm is left untouched on failure.
AudioResult AudioSuggestPcm(std::span<const uint8_t> format, KivWaveFormat& pcm) {
    Source src;
    if (const AudioResult r = ParseSource(format, src); r != AudioResult::Ok) return r;
    const TagInfo* info = FindTag(src.tag);
    if (src.tag == wave_tag::kPcm) {
        if (!IsPcmLayout(src.head)) return AudioResult::NotPossible;
        pcm = MakePcm(src.head.samplesPerSec, src.head.channels, src.head.bitsPerSample);
    } else if (info != nullptr && info->codec != AV_CODEC_ID_NONE) {
        pcm = MakePcm(src.head.samplesPerSec, src.head.channels, 16);
    } else {
        return AudioResult::NotPossible;
    }
    return AudioResult::Ok;
}

AudioResult AudioStream::Open(std::span<const uint8_t> srcFormat, const KivWaveFormat& dstFormat,
                              std::unique_ptr<AudioStream>& stream) {
    KeepLibraryMessages();  // the library reports through its own results
    // Cleared first, so the caller holds no stream after a failure.
    stream.reset();
    auto impl = std::make_unique<Impl>();
    if (const AudioResult r = ParseSource(srcFormat, impl->src); r != AudioResult::Ok) return r;
    if (dstFormat.formatTag != wave_tag::kPcm || !IsPcmLayout(dstFormat) || dstFormat.samplesPerSec == 0 ||
        dstFormat.samplesPerSec > INT_MAX)
        return AudioResult::InvalidFormat;
    impl->dst = dstFormat;
    impl->srcLayout = LayoutFor(impl->src.head.channels, impl->src.channelMask);
    impl->dstLayout = LayoutFor(dstFormat.channels, 0);
    if (impl->src.tag == wave_tag::kPcm) {
        if (!IsPcmLayout(impl->src.head)) return AudioResult::NotPossible;
        impl->block = impl->src.head.blockAlign;
    } else if (impl->src.tag == wave_tag::kImaAdpcm && impl->src.head.bitsPerSample == 4) {
        if (ImaBlockSamples(impl->src.head.blockAlign, impl->src.head.channels) == 0) return AudioResult::InvalidFormat;
        impl->ima = true;
        impl->block = impl->src.head.blockAlign;
    } else {
        impl->decoder = std::make_unique<Decoder>();
        if (const AudioResult r = impl->decoder->Open(impl->src, impl->dstLayout); r != AudioResult::Ok) return r;
        // With a parser the bytes need no grouping, as it keeps partial frames itself; a block of
        // 1 means that nothing is ever left pending.
        impl->block = impl->decoder->Framed() ? 1 : impl->src.head.blockAlign;
    }
    stream.reset(new AudioStream(std::move(impl)));
    return AudioResult::Ok;
}

AudioResult AudioStream::Size(int64_t srcBytes, int64_t& dstBytes) const {
    if (srcBytes < 0) return AudioResult::InvalidFormat;
    const Source& src = impl_->src;
    const int64_t sourceFrames = SourceFrames(src, srcBytes);
    const int64_t first = impl_->startFrame;
    const uint32_t from = src.head.samplesPerSec;
    const uint32_t to = impl_->dst.samplesPerSec;
    const int64_t frames = impl_->resampler != nullptr
                               ? impl_->resampler->Capacity(sourceFrames)
                               : RoundedFrames(first + sourceFrames, from, to) - RoundedFrames(first, from, to);
    // Keeps the multiplication below from overflowing; Open has made sure that the destination's
    // blockAlign is not 0.
    if (frames < 0 || frames > std::numeric_limits<int64_t>::max() / impl_->dst.blockAlign)
        return AudioResult::InvalidFormat;
    dstBytes = frames * impl_->dst.blockAlign;
    return AudioResult::Ok;
}

// Takes effect before the first frames are converted or after an end; while a resampler exists the
// position is fixed and the call does nothing. Negative positions count as 0.
void AudioStream::StartAt(int64_t frames) {
    if (impl_->resampler == nullptr) impl_->startFrame = std::max<int64_t>(frames, 0);
}

AudioResult AudioStream::Convert(std::span<const uint8_t> src, std::span<uint8_t> dst, bool end, int64_t& produced) {
    produced = 0;
    Impl& s = *impl_;
    // Declared outside the branch because src may view it until the conversion returns.
    std::vector<uint8_t> joined;
    if (!s.pending.empty()) {
        joined = std::move(s.pending);
        joined.insert(joined.end(), src.begin(), src.end());
        src = joined;
    }
    // With a block of 4, a step of 10 bytes converts 8 and keeps 2; 6 more bytes then make up 8
    // again.
    const size_t whole = src.size() / static_cast<size_t>(s.block) * static_cast<size_t>(s.block);
    // An incomplete block at the end of the sound can't be decoded and is dropped. Otherwise the
    // rest is stored before src is shortened to its whole blocks.
    if (end)
        s.pending.clear();
    else
        s.pending.assign(src.begin() + static_cast<ptrdiff_t>(whole), src.end());
    src = src.first(whole);
    // Called even with no whole block, since an end still has to drain the decoder and the
    // resampler.
    if (s.decoder) return s.ConvertDecoded(src, end, dst, produced);
    if (s.ima) return s.ConvertIma(src, end, dst, produced);
    return s.ConvertPcm(src, end, dst, produced);
}

}  // namespace kiv
