#include "companion/media_reader.h"

#include "companion/av_io.h"
#include "companion/id3_tag.h"
#include "companion/mpeg_headers.h"
#include "companion/mpeg_showing.h"
#include "platform/audio_resample.h"
#include "platform/libav_log.h"
#include "platform/yuv_colours.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace kiv {
namespace {

constexpr int kIoBuffer = 1 << 16;
constexpr int kAudioPreroll = 8;        // packets decoded before the one sought: layer III reaches back 511 bytes
constexpr int kProgressInterval = 256;  // packets between two progress reports
constexpr size_t kSeekWindow = 512;     // packets within which a seek finds its way back into the index
// Known positions that a sound seek goes back: in a system stream an audio frame may start
// anywhere in a packet, and the frame parser needs a few frames to find the frame starts again.
constexpr int kAudioResync = 8;
// The most bytes of an MPEG audio stream that is decoded whole at opening (see DecodeWhole).
constexpr int64_t kWholeAudioBytes = int64_t{1} << 20;

// Packets are known again after a seek by their content: positions that the demuxer reports are
// missing for many packets, and the first packet after a seek may be the tail of another.
uint64_t Fingerprint(const uint8_t* data, int size) {
    uint64_t h = 1469598103934665603ULL;
    for (int i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ULL;
    return h ^ static_cast<uint64_t>(size);
}

struct VideoEntry {
    int64_t pos;  // -1 when the demuxer gave none
    uint64_t print;
    int64_t display;  // the frame's place in showing order; -1 for a picture that is not shown
    int32_t size;
    bool key;
    bool leading;  // a B picture that refers to the picture before the key picture before it
};

struct AudioEntry {
    int64_t pos;
    uint64_t print;
    int64_t first;  // first sample frame
};

bool IsMpegVideo(AVCodecID id) { return id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MPEG2VIDEO; }
bool IsMpegAudio(AVCodecID id) { return id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3; }

// Whether a packet of MPEG audio begins with a frame header that the decoder takes: sync, a
// defined version and layer, a bit rate index below 15 and a defined sample rate. In a stream cut
// inside a frame the parser hands on the rest of it, which the decoder refuses.
bool AudioFrameStart(const uint8_t* p, int size) {
    return size >= 4 && p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 && (p[1] & 0x18) != 0x08 && (p[1] & 0x06) != 0 &&
           (p[2] & 0xF0) != 0xF0 && (p[2] & 0x0C) != 0x0C;
}

}  // namespace

struct MediaReader::State {
    int fd = -1;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    // What the resampler was made for (see FitResampler).
    int resamplerFormat = -1;
    int resamplerRate = 0;
    OwnedLayout resamplerLayout;
    ReaderVideo videoInfo;
    ReaderAudio audioInfo;
    std::vector<VideoEntry> videoEntries;  // in decoding order
    std::vector<int64_t> byDisplay;        // decoding index of each frame in showing order
    std::vector<AudioEntry> audioEntries;
    std::string message;

    // Where decoding stands: the next frame or sample that it will deliver, -1 after a seek.
    int64_t nextFrame = -1;
    int64_t nextSample = -1;
    size_t videoCursor = 0;  // the decoding index of the next video packet expected
    size_t audioCursor = 0;
    size_t videoFirst = 0;  // the first packet that decoding after a seek takes
    size_t audioFirst = 0;
    std::vector<int16_t> pending;  // decoded samples not yet delivered
    std::vector<int16_t> whole;    // a stream decoded whole at opening: every sample
    bool decodedWhole = false;
    int64_t pendingFirst = 0;
    // Sample frames that the encoder put before and after the sound, as the demuxer reports them
    // (for layer III, the delay and padding of the encoder's Info tag). Positions of the index and
    // of the decoder count them; those of the caller do not.
    int64_t leadSamples = 0;
    int64_t tailSamples = 0;
    bool videoDrained = false;
    bool mpeg_ = false;        // MPEG-1 or MPEG-2 video: showing order from the picture headers
    int64_t outputCount_ = 0;  // other video: the frame that the decoder gives next
    bool audioDrained = false;

    ~State() {
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
        if (io != nullptr) av_freep(&io->buffer);
        avio_context_free(&io);
        if (fd >= 0) ::close(fd);
    }

    bool Fail(const std::string& text) {
        message = text.empty() ? LastLibraryMessage() : text;
        return false;
    }

    bool OpenFile(const std::string& path, const char* demuxer) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return Fail("cannot open the file");
        auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
        io = avio_alloc_context(buffer, kIoBuffer, 0, &fd, ReadFd, nullptr, SeekFd);
        format = avformat_alloc_context();
        if (buffer == nullptr || io == nullptr || format == nullptr) return Fail("out of memory");
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        const AVInputFormat* input = av_find_input_format(demuxer);
        if (input == nullptr || avformat_open_input(&format, "", input, nullptr) < 0) return Fail("");
        if (avformat_find_stream_info(format, nullptr) < 0) return Fail("");
        videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        return packet != nullptr && frame != nullptr ? true : Fail("out of memory");
    }

    AVCodecContext* OpenDecoder(int index, bool manualSkip) {
        const AVCodecParameters* par = format->streams[index]->codecpar;
        // The fixed-point decoders of layers I and II carry their rounding from frame to frame, so
        // that samples after a seek would differ from those read from the start; the float ones
        // do not.
        const AVCodec* codec = par->codec_id == AV_CODEC_ID_MP2   ? avcodec_find_decoder_by_name("mp2float")
                               : par->codec_id == AV_CODEC_ID_MP1 ? avcodec_find_decoder_by_name("mp1float")
                                                                  : avcodec_find_decoder(par->codec_id);
        if (codec == nullptr) return nullptr;
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        if (ctx == nullptr || avcodec_parameters_to_context(ctx, par) < 0) {
            avcodec_free_context(&ctx);
            return nullptr;
        }
        ctx->thread_count = 1;
        ctx->pkt_timebase = format->streams[index]->time_base;
        // Samples that an encoder padded stay in, so that a position means the same from the
        // start and after a seek.
        if (manualSkip) ctx->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
        if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
        return ctx;
    }

    void DescribeStreams() {
        if (videoIndex >= 0) {
            const AVStream* s = format->streams[videoIndex];
            const AVCodecParameters* par = s->codecpar;
            videoInfo.width = par->width;
            videoInfo.height = par->height;
            videoInfo.bitRate = par->bit_rate > 0 ? par->bit_rate : format->bit_rate;
            videoInfo.mpeg2 = par->codec_id == AV_CODEC_ID_MPEG2VIDEO;
            videoInfo.systemStream = std::strcmp(format->iformat->name, "mpeg") == 0;
            const AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
            videoInfo.fps = rate.den > 0 ? av_q2d(rate) : 0;
        }
        if (audioIndex >= 0) {
            const AVCodecParameters* par = format->streams[audioIndex]->codecpar;
            audioInfo.rate = par->sample_rate;
            audioInfo.channels = par->ch_layout.nb_channels;
            audioInfo.bitRate = par->bit_rate;
            if (par->codec_id == AV_CODEC_ID_MP1) audioInfo.layer = 1;
            if (par->codec_id == AV_CODEC_ID_MP2) audioInfo.layer = 2;
            if (par->codec_id == AV_CODEC_ID_MP3) audioInfo.layer = 3;
            audioInfo.lsf = audioInfo.layer != 0 && par->sample_rate < 32000;
        }
    }

    // Reads every packet once, decoding none.
    bool Scan(const ScanProgress& progress) {
        const int64_t size = avio_size(io);
        const AVCodecID videoCodec =
            videoIndex >= 0 ? format->streams[videoIndex]->codecpar->codec_id : AV_CODEC_ID_NONE;
        mpeg_ = IsMpegVideo(videoCodec);
        const bool mpegAudio = audioIndex >= 0 && IsMpegAudio(format->streams[audioIndex]->codecpar->codec_id);
        MpegShowing showing;
        const AVCodecParameters* par = videoIndex >= 0 ? format->streams[videoIndex]->codecpar : nullptr;
        if (mpeg_ && par->extradata != nullptr) {
            const PictureHeader h = ParsePicture(par->extradata, par->extradata_size);
            if (h.sequence) showing.Begin(h.seq);
        }
        bool closedKey = false, anchorSinceKey = false;
        int64_t samples = 0;
        for (int64_t n = 0; av_read_frame(format, packet) >= 0; ++n) {
            if (packet->stream_index == videoIndex) {
                const auto index = static_cast<int64_t>(videoEntries.size());
                VideoEntry e{packet->pos,  Fingerprint(packet->data, packet->size), index,
                             packet->size, (packet->flags & AV_PKT_FLAG_KEY) != 0,  false};
                if (mpeg_) {
                    // Decoding after a seek begins at an I picture, as at the start of a stream.
                    const PictureHeader h = ParsePicture(packet->data, packet->size);
                    showing.Add(h);
                    e.key = h.type == 1;
                    if (e.key) closedKey = h.gop && h.closedGop;
                    e.leading = h.type == 3 && !anchorSinceKey && !closedKey;
                    if (h.type == 1 || h.type == 2) anchorSinceKey = !e.key;
                }
                videoEntries.push_back(e);
            } else if (packet->stream_index == audioIndex &&
                       (!mpegAudio || AudioFrameStart(packet->data, packet->size))) {
                const int duration = av_get_audio_frame_duration2(format->streams[audioIndex]->codecpar, packet->size);
                audioEntries.push_back(AudioEntry{packet->pos, Fingerprint(packet->data, packet->size), samples});
                samples += duration > 0 ? duration : 0;
                CountSkipped(*packet);
            }
            av_packet_unref(packet);
            if (progress && n % kProgressInterval == 0 && size > 0 &&
                !progress(100.0 * static_cast<double>(avio_tell(io)) / static_cast<double>(size)))
                return Fail({});
        }
        if (mpeg_) {
            byDisplay = showing.Finish();
            for (VideoEntry& e : videoEntries) e.display = -1;
            for (size_t rank = 0; rank < byDisplay.size(); ++rank)
                videoEntries[static_cast<size_t>(byDisplay[rank])].display = static_cast<int64_t>(rank);
        } else {  // one frame per packet, in their order
            byDisplay.resize(videoEntries.size());
            std::iota(byDisplay.begin(), byDisplay.end(), int64_t{0});
        }
        videoInfo.frames = static_cast<int64_t>(byDisplay.size());
        leadSamples = std::min(leadSamples, samples);
        tailSamples = std::min(tailSamples, samples - leadSamples);
        audioInfo.samples = samples - leadSamples - tailSamples;
        return true;
    }

    // The samples that a packet's side data says to drop at the start and at the end of the sound.
    void CountSkipped(const AVPacket& p) {
        size_t size = 0;
        const uint8_t* side = av_packet_get_side_data(&p, AV_PKT_DATA_SKIP_SAMPLES, &size);
        if (side == nullptr || size < 8) return;
        leadSamples += AV_RL32(side);
        tailSamples += AV_RL32(side + 4);
    }

    bool SeekBytes(int64_t pos) {
        if (av_seek_frame(format, -1, pos, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_ANY) < 0) return false;
        if (video != nullptr) avcodec_flush_buffers(video);
        if (audio != nullptr) avcodec_flush_buffers(audio);
        nextFrame = -1;
        nextSample = -1;
        pending.clear();
        videoDrained = audioDrained = false;
        return true;
    }

    // Reads from the known position that lies the given count of known positions before an entry,
    // or from the start of the file when fewer lie before it: the demuxer of a cut stream hands on
    // its first packets whole only when it reads them from the start, as the scan did. The cursor
    // becomes the entry that reading comes to first.
    template <class Entry>
    bool SeekBefore(const std::vector<Entry>& entries, size_t index, int positions, size_t& cursor) {
        size_t from = index;
        for (int known = 0; from > 0 && known < positions; --from)
            if (entries[from - 1].pos >= 0) ++known;
        cursor = from;
        return SeekBytes(from > 0 ? entries[from].pos : 0);
    }

    // The index entry of a packet just read, searched from the expected one on; -1 for a packet
    // that the scan did not see whole, or one before the first that a seek wants decoded.
    template <class Entry>
    static int64_t Locate(const std::vector<Entry>& entries, size_t& cursor, size_t first, const AVPacket* p) {
        const uint64_t print = Fingerprint(p->data, p->size);
        for (size_t i = cursor; i < entries.size() && i < cursor + kSeekWindow; ++i)
            if (entries[i].print == print) {
                cursor = i + 1;
                return i >= first ? static_cast<int64_t>(i) : -1;
            }
        return -1;
    }

    // Feeds packets of one stream to its decoder; false at the end of the file.
    bool Feed(int index, AVCodecContext* ctx, bool& drained) {
        for (;;) {
            if (av_read_frame(format, packet) < 0) {
                if (!drained) avcodec_send_packet(ctx, nullptr);
                drained = true;
                return false;
            }
            if (drained) {  // a stream drained at the end stays so until the next seek
                av_packet_unref(packet);
                return false;
            }
            if (packet->stream_index != index) {
                av_packet_unref(packet);
                continue;
            }
            int64_t entry = -1;
            if (index == videoIndex) {
                entry = Locate(videoEntries, videoCursor, videoFirst, packet);
                if (entry >= 0) packet->pts = videoEntries[static_cast<size_t>(entry)].display;
            } else {
                entry = Locate(audioEntries, audioCursor, audioFirst, packet);
                if (entry >= 0) packet->pts = audioEntries[static_cast<size_t>(entry)].first;
            }
            packet->dts = AV_NOPTS_VALUE;
            const bool known = entry >= 0;
            const int sent = known ? avcodec_send_packet(ctx, packet) : 0;
            av_packet_unref(packet);
            if (known && sent == 0) return true;
        }
    }

    // Decodes until frame n comes out; frames arrive in showing order.
    bool DecodeFrame(int64_t n, uint8_t* bgr) {
        for (;;) {
            const int got = avcodec_receive_frame(video, frame);
            if (got == AVERROR(EAGAIN)) {
                Feed(videoIndex, video, videoDrained);  // at the end of the file this drains the decoder
                continue;
            }
            if (got != 0) return Fail("end of stream");
            // MPEG pictures carry their place; other streams show their frames in the order in
            // which the decoder gives them, one per packet, from the key frame that reading began at.
            const int64_t shown = mpeg_ ? frame->pts : outputCount_++;
            if (shown == n) return Convert(bgr);
            av_frame_unref(frame);
            if (shown > n) return Fail("frame missing");
        }
    }

    bool Convert(uint8_t* bgr) {
        const int w = videoInfo.width, h = videoInfo.height;
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w,
                                      h, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (scaler == nullptr) {
            av_frame_unref(frame);
            return Fail("unsupported pixel format");
        }
        TakeDeclaredColours(scaler, *frame);
        uint8_t* planes[1] = {bgr};
        const int strides[1] = {3 * w};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        av_frame_unref(frame);
        return true;
    }

    bool ReadFrame(int64_t n, uint8_t* bgr) {
        if (video == nullptr || n < 0 || n >= videoInfo.frames) return false;
        size_t target = static_cast<size_t>(byDisplay[static_cast<size_t>(n)]);
        // An empty packet shows the frame before it.
        while (videoEntries[target].size == 0 && videoEntries[target].display > 0)
            target = static_cast<size_t>(byDisplay[static_cast<size_t>(videoEntries[target].display - 1)]);
        const int64_t wanted = videoEntries[target].display;
        if (wanted != nextFrame && !SeekToFrame(target)) return Fail("cannot seek");
        if (!DecodeFrame(wanted, bgr)) {
            nextFrame = -1;
            return false;
        }
        nextFrame = wanted + 1;
        return true;
    }

    // From the key picture before the target, or the one before that for a B picture that refers
    // to a picture before its key picture.
    bool SeekToFrame(size_t target) {
        size_t k = target;
        while (k > 0 && !videoEntries[k].key) --k;
        if (videoEntries[target].leading) {
            if (k > 0) --k;
            while (k > 0 && !videoEntries[k].key) --k;
        }
        // Two known positions back, so that the packets that follow are whole.
        if (!SeekBefore(videoEntries, k, 2, videoCursor)) return false;
        videoFirst = k;
        outputCount_ = videoEntries[k].display;
        return true;
    }

    // Decoded samples of one packet, as 16-bit interleaved PCM.
    bool ReceiveSamples() {
        for (;;) {
            const int got = avcodec_receive_frame(audio, frame);
            if (got == 0) break;
            if (got != AVERROR(EAGAIN)) return false;
            Feed(audioIndex, audio, audioDrained);
        }
        return ReceiveFrame();
    }

    // Makes the resampler that turns the frame just received into 16-bit PCM of the stream's
    // channels and rate. A frame of another sample format, rate or channel layout than the one
    // before (a spliced or damaged stream) makes it anew: one made for another layout would read
    // planes that the frame does not have.
    bool FitResampler() {
        if (resampler != nullptr && frame->format == resamplerFormat && frame->sample_rate == resamplerRate &&
            av_channel_layout_compare(&frame->ch_layout, &resamplerLayout.get()) == 0)
            return true;
        swr_free(&resampler);
        AVChannelLayout layout{};
        av_channel_layout_default(&layout, audioInfo.channels);
        const int rate = audioInfo.rate > 0 ? audioInfo.rate : frame->sample_rate;
        if (swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_S16, rate, &frame->ch_layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
            swr_init(resampler) < 0 || !resamplerLayout.Assign(frame->ch_layout)) {
            swr_free(&resampler);
            return false;
        }
        resamplerFormat = frame->format;
        resamplerRate = frame->sample_rate;
        return true;
    }

    // Appends the frame just received to the pending samples, and releases it.
    bool ReceiveFrame() {
        const auto channels = static_cast<size_t>(audioInfo.channels);
        if (!FitResampler()) {
            av_frame_unref(frame);
            return Fail("unsupported sample format");
        }
        const int capacity = std::max(swr_get_out_samples(resampler, frame->nb_samples), 0);
        const size_t at = pending.size();
        pending.resize(at + static_cast<size_t>(capacity) * channels);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pending.data() + at)};
        const int made =
            swr_convert(resampler, out, capacity, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (pending.empty() || at == 0) pendingFirst = frame->pts;
        pending.resize(at + static_cast<size_t>(std::max(made, 0)) * channels);
        av_frame_unref(frame);
        return true;
    }

    // libavformat's demuxer of MPEG audio takes a stream only when the header of a second frame
    // follows the first, so that it refuses a stream of one frame, which the format allows. A
    // short stream that it refuses is decoded whole, by the decoder of its first frame's layer,
    // from its first frame header on (after an ID3v2 tag).
    bool DecodeWhole() {
        const int64_t size = ::lseek(fd, 0, SEEK_END);
        if (size <= 0 || size > kWholeAudioBytes || ::lseek(fd, 0, SEEK_SET) != 0) return false;
        if (packet == nullptr) packet = av_packet_alloc();
        if (frame == nullptr) frame = av_frame_alloc();
        if (packet == nullptr || frame == nullptr) return false;
        std::vector<uint8_t> bytes(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE);
        for (int64_t got = 0; got < size;) {
            const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(size - got));
            if (n <= 0) return false;
            got += n;
        }
        const int64_t at = Id3Size(std::span(bytes.data(), static_cast<size_t>(size)));
        if (at >= size || !AudioFrameStart(bytes.data() + at, static_cast<int>(size - at))) return false;
        const int layer = 4 - ((bytes[static_cast<size_t>(at) + 1] >> 1) & 3);
        const AVCodec* codec = avcodec_find_decoder_by_name(layer == 1   ? "mp1float"
                                                            : layer == 2 ? "mp2float"
                                                                         : "mp3float");
        audio = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
        if (audio == nullptr || avcodec_open2(audio, codec, nullptr) < 0) return false;
        packet->data = bytes.data() + at;  // the decoder takes one frame after the other
        packet->size = static_cast<int>(size - at);
        const bool sent = avcodec_send_packet(audio, packet) == 0 && avcodec_send_packet(audio, nullptr) == 0;
        packet->data = nullptr;
        packet->size = 0;
        while (sent && avcodec_receive_frame(audio, frame) == 0) {
            if (audioInfo.channels == 0) {
                audioInfo = ReaderAudio{0,     frame->sample_rate,         frame->ch_layout.nb_channels,
                                        layer, frame->sample_rate < 32000, audio->bit_rate};
            }
            if (frame->sample_rate != audioInfo.rate || frame->ch_layout.nb_channels != audioInfo.channels ||
                !ReceiveFrame()) {
                av_frame_unref(frame);
                break;
            }
        }
        whole = std::move(pending);
        pending.clear();
        audioInfo.samples = audioInfo.channels > 0 ? static_cast<int64_t>(whole.size()) / audioInfo.channels : 0;
        decodedWhole = true;
        return audioInfo.samples > 0;
    }

    int64_t ReadSamples(int64_t position, int64_t count, int16_t* pcm) {
        if (audio == nullptr || position < 0 || count < 0) return -1;
        if (decodedWhole) {
            const int64_t take = std::clamp<int64_t>(audioInfo.samples - position, 0, count);
            const auto channels = static_cast<int64_t>(audioInfo.channels);
            std::copy_n(whole.begin() + position * channels, take * channels, pcm);
            return take;
        }
        if (position >= audioInfo.samples || count == 0) return 0;
        const size_t channels = static_cast<size_t>(audioInfo.channels);
        count = std::min(count, audioInfo.samples - position);
        position += leadSamples;
        if (position != nextSample) {
            auto after = std::upper_bound(audioEntries.begin(), audioEntries.end(), position,
                                          [](int64_t p, const AudioEntry& e) { return p < e.first; });
            const auto index =
                static_cast<size_t>(std::max<ptrdiff_t>(after - audioEntries.begin() - 1 - kAudioPreroll, 0));
            if (!SeekBefore(audioEntries, index, kAudioResync, audioCursor)) return -1;
            audioFirst = index;
        }
        int64_t delivered = 0;
        while (delivered < count) {
            if (pending.empty() && !ReceiveSamples()) break;
            const int64_t have = static_cast<int64_t>(pending.size() / channels);
            const int64_t skip = std::clamp<int64_t>(position + delivered - pendingFirst, 0, have);
            const int64_t take = std::min(have - skip, count - delivered);
            std::memcpy(pcm + delivered * static_cast<int64_t>(channels),
                        pending.data() + skip * static_cast<int64_t>(channels),
                        static_cast<size_t>(take) * channels * sizeof(int16_t));
            delivered += take;
            if (skip + take == have) {
                pending.clear();
            } else {
                pending.erase(pending.begin(), pending.begin() + (skip + take) * static_cast<int64_t>(channels));
                pendingFirst += skip + take;
            }
        }
        nextSample = position + delivered;
        return delivered;
    }
};

std::unique_ptr<MediaReader> MediaReader::Open(const std::string& path, const char* demuxer,
                                               const ScanProgress& progress, std::string& message) {
    KeepLibraryMessages();
    auto state = std::make_unique<State>();
    bool ok = state->OpenFile(path, demuxer);
    if (!ok && state->fd >= 0 && std::strcmp(demuxer, "mp3") == 0) {
        ok = state->DecodeWhole();
    } else if (ok) {
        state->DescribeStreams();
        ok = state->Scan(progress);  // the first read seeks to what it wants
    }
    if (ok && state->videoIndex >= 0) state->video = state->OpenDecoder(state->videoIndex, false);
    if (ok && state->audioIndex >= 0) state->audio = state->OpenDecoder(state->audioIndex, true);
    if (!ok) {
        message = state->message;
        return nullptr;
    }
    return std::unique_ptr<MediaReader>(new MediaReader(std::move(state)));
}

MediaReader::MediaReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
MediaReader::~MediaReader() = default;

bool MediaReader::HasVideo() const { return state_->video != nullptr && state_->videoInfo.frames > 0; }
bool MediaReader::HasAudio() const { return state_->audio != nullptr && state_->audioInfo.samples > 0; }
const ReaderVideo& MediaReader::Video() const { return state_->videoInfo; }
const ReaderAudio& MediaReader::Audio() const { return state_->audioInfo; }

bool MediaReader::ReadFrame(int64_t n, uint8_t* bgr) { return state_->ReadFrame(n, bgr); }
int64_t MediaReader::ReadSamples(int64_t position, int64_t count, int16_t* pcm) {
    return state_->ReadSamples(position, count, pcm);
}

}  // namespace kiv
