#include "companion/avi_dd.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "companion/av_io.h"
#include "platform/libav_log.h"
#include "platform/video_decoder.h"

namespace kiv {
namespace {

constexpr int kIoBuffer = 1 << 16;
constexpr int32_t kMaxFrames = 0x7FFFFFFF;
constexpr int64_t kMaxGapFactor = 16;  // frame numbers beyond this many per chunk are no gaps

struct Packet {
    int64_t dts;
    int64_t pos;
    int64_t size;
    bool key;
};

bool IsPcm(AVCodecID id) {
    return id == AV_CODEC_ID_PCM_U8 || id == AV_CODEC_ID_PCM_S16LE || id == AV_CODEC_ID_PCM_S24LE ||
           id == AV_CODEC_ID_PCM_S32LE;
}

}  // namespace

struct AviDD final : ChunkSource {
    int fd = -1;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVPacket* packet = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    std::vector<Packet> video;
    std::vector<Packet> audio;
    std::vector<int64_t> audioFirst;  // the first sample frame of each audio packet, and the total
    std::vector<uint32_t> palette;
    std::unique_ptr<VideoDecoder> decoder;
    AviDDInfo info;
    DecodedFrame picture;
    // Where demuxing stands: the stream and packet that the next read gives, -1 after a seek.
    int posStream = -1;
    int64_t posNext = -1;

    ~AviDD() override {
        decoder.reset();
        av_packet_free(&packet);
        avformat_close_input(&format);
        if (io != nullptr) av_freep(&io->buffer);
        avio_context_free(&io);
        if (fd >= 0) ::close(fd);
    }

    bool Open(const std::string& path) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
        io = avio_alloc_context(buffer, kIoBuffer, 0, &fd, ReadFd, nullptr, SeekFd);
        format = avformat_alloc_context();
        packet = av_packet_alloc();
        if (buffer == nullptr) return false;
        if (io == nullptr) {
            av_free(buffer);
            return false;
        }
        if (format == nullptr || packet == nullptr) return false;
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        const AVInputFormat* input = av_find_input_format("avi");
        if (input == nullptr || avformat_open_input(&format, "", input, nullptr) < 0) return false;
        if (avformat_find_stream_info(format, nullptr) < 0) return false;
        videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (audioIndex >= 0 && !IsPcm(format->streams[audioIndex]->codecpar->codec_id)) audioIndex = -1;
        Scan();
        DescribeVideo();
        DescribeAudio();
        return info.frames > 0 || info.sampleFrames > 0;
    }

    // The chunks of a stream from the demuxer's index, without those that the file lost. The
    // index counts the audio in bytes, its packets in sample frames.
    void FromIndex(int index, std::vector<Packet>& list, int64_t blockAlign) const {
        AVStream* s = format->streams[index];
        const int count = avformat_index_get_entries_count(s);
        const int64_t size = avio_size(io);
        int64_t bytes = 0;
        for (int i = 0; i < count; ++i) {
            const AVIndexEntry* e = avformat_index_get_entry(s, i);
            const int64_t dts = blockAlign > 0 ? bytes / blockAlign : e->timestamp;
            if (e->pos + e->size > size || (!list.empty() && dts <= list.back().dts)) break;
            list.push_back(Packet{dts, e->pos, e->size, (e->flags & AVINDEX_KEYFRAME) != 0});
            bytes += e->size;
        }
    }

    // The demuxer indexes what it has read of a file without an index: an index is the file's
    // own when it holds every frame that the stream header counts.
    bool Indexed() const {
        if (videoIndex < 0) return false;
        const AVStream* s = format->streams[videoIndex];
        const int count = avformat_index_get_entries_count(s);
        return s->nb_frames > 0 && count > 0 &&
               avformat_index_get_entry(format->streams[videoIndex], count - 1)->timestamp + 1 >= s->nb_frames;
    }

    // The chunks from the index, or from reading every packet once, none decoded, when the file
    // has none. The palette comes with the first video packet.
    void Scan() {
        const bool indexed = Indexed();
        if (indexed) {
            FromIndex(videoIndex, video, 0);
            if (audioIndex >= 0) FromIndex(audioIndex, audio, BlockAlign());
        }
        while (av_read_frame(format, packet) >= 0) {
            const int stream = packet->stream_index;
            const Packet p{packet->dts, packet->pos, packet->size, (packet->flags & AV_PKT_FLAG_KEY) != 0};
            const bool partial = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
            if (stream == videoIndex && palette.empty()) {
                size_t bytes = 0;
                const uint8_t* side = av_packet_get_side_data(packet, AV_PKT_DATA_PALETTE, &bytes);
                if (side != nullptr && bytes >= AVPALETTE_SIZE) {
                    palette.resize(AVPALETTE_COUNT);
                    std::memcpy(palette.data(), side, AVPALETTE_SIZE);
                }
            }
            av_packet_unref(packet);
            if (indexed) {
                if (stream == videoIndex) break;
                continue;
            }
            // A chunk that the file holds only in part is no frame or sound.
            if (p.dts == AV_NOPTS_VALUE || (stream != videoIndex && stream != audioIndex) || partial) continue;
            std::vector<Packet>& list = stream == videoIndex ? video : audio;
            if (list.empty() || p.dts > list.back().dts) list.push_back(p);
        }
        if (!indexed) ForgetGuessedKeys();
        FillGaps();
        if (!video.empty()) video.front().key = true;
    }

    // Without an index the demuxer calls every chunk a key frame unless it parses the codec's
    // own frame types; for a codec whose frames may depend on others, such a guess would make a
    // seek start at a frame that is none, so only the first frame counts as a key.
    void ForgetGuessedKeys() {
        if (video.empty()) return;
        const AVCodecDescriptor* codec = avcodec_descriptor_get(format->streams[videoIndex]->codecpar->codec_id);
        const bool intraOnly = codec != nullptr && (codec->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
        if (intraOnly || !std::all_of(video.begin(), video.end(), [](const Packet& p) { return p.key; })) return;
        for (Packet& p : video) p.key = false;
    }

    // A frame number that no chunk brings is an empty chunk: it shows the frame before it.
    void FillGaps() {
        if (video.empty() || video.front().dts < 0 ||
            video.back().dts >= kMaxGapFactor * static_cast<int64_t>(video.size()))
            return;
        std::vector<Packet> whole;
        whole.reserve(static_cast<size_t>(video.back().dts + 1));
        for (const Packet& p : video) {
            while (static_cast<int64_t>(whole.size()) < p.dts)
                whole.push_back(Packet{static_cast<int64_t>(whole.size()), -1, 0, false});
            whole.push_back(p);
        }
        video = std::move(whole);
    }

    void DescribeVideo() {
        if (video.empty() || video.size() > static_cast<size_t>(kMaxFrames)) return;
        const AVStream* s = format->streams[videoIndex];
        if (palette.empty() && s->codecpar->bits_per_coded_sample <= 8) {
            const uint8_t* side = av_stream_get_side_data(s, AV_PKT_DATA_PALETTE, nullptr);
            if (side != nullptr)
                palette.assign(reinterpret_cast<const uint32_t*>(side),
                               reinterpret_cast<const uint32_t*>(side) + AVPALETTE_COUNT);
        }
        const auto largest = std::ranges::max_element(video, {}, &Packet::size)->size;
        decoder = VideoDecoder::Open(*s->codecpar, palette, largest);
        if (!decoder || !decoder->Frame(*this, 0, picture)) {
            decoder.reset();
            return;
        }
        info.width = picture.width;
        info.height = picture.height;
        info.bpp = picture.bpp;
        info.frames = static_cast<int32_t>(video.size());
        info.fps = s->time_base.num > 0 ? av_q2d(av_inv_q(s->time_base)) : 0;
        info.hasPalette = picture.bpp == 8;
        info.palette = picture.palette;
    }

    // Bytes per sample frame of the PCM audio; 0 when it has none.
    int64_t BlockAlign() const {
        const AVCodecParameters* par = format->streams[audioIndex]->codecpar;
        const int64_t block = int64_t{av_get_bits_per_sample(par->codec_id)} / 8 * par->ch_layout.nb_channels;
        return block > 0 && block <= 0xFFFF && par->sample_rate > 0 ? block : 0;
    }

    void DescribeAudio() {
        if (audio.empty()) return;
        const AVCodecParameters* par = format->streams[audioIndex]->codecpar;
        const int bits = av_get_bits_per_sample(par->codec_id);
        const int channels = par->ch_layout.nb_channels;
        const int64_t block = BlockAlign();
        if (block == 0) return;
        audioFirst.assign(1, 0);
        for (const Packet& p : audio) audioFirst.push_back(audioFirst.back() + p.size / block);
        KivWaveFormat& w = info.waveFormat;
        w.formatTag = 1;
        w.channels = static_cast<uint16_t>(channels);
        w.samplesPerSec = static_cast<uint32_t>(par->sample_rate);
        w.blockAlign = static_cast<uint16_t>(block);
        w.avgBytesPerSec = static_cast<uint32_t>(std::min<int64_t>(block * par->sample_rate, 0xFFFFFFFF));
        w.bitsPerSample = static_cast<uint16_t>(bits);
        info.sampleFrames = audioFirst.back();
    }

    // Reads chunk i of a stream, which the demuxer may give in several packets: on from where
    // demuxing stands, or after a timestamp seek.
    bool ReadPacket(int stream, const std::vector<Packet>& list, int64_t i, std::vector<uint8_t>& data) {
        const Packet& want = list[static_cast<size_t>(i)];
        if (posStream != stream || posNext != i) {
            if (av_seek_frame(format, stream, want.dts, AVSEEK_FLAG_BACKWARD) < 0) return false;
        }
        posStream = -1;
        data.clear();
        bool started = false;
        while (static_cast<int64_t>(data.size()) < want.size && av_read_frame(format, packet) >= 0) {
            const bool ours = packet->stream_index == stream && packet->dts != AV_NOPTS_VALUE;
            if (ours && !started && packet->dts > want.dts) {
                av_packet_unref(packet);
                return false;
            }
            started = started || (ours && packet->dts == want.dts);
            if (ours && started) data.insert(data.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
        if (!started || static_cast<int64_t>(data.size()) < want.size) return false;
        posStream = stream;
        posNext = i + 1;
        return true;
    }

    int64_t Count() const override { return static_cast<int64_t>(video.size()); }
    bool IsKey(int64_t i) const override { return video[static_cast<size_t>(i)].key; }
    bool IsEmpty(int64_t i) const override { return video[static_cast<size_t>(i)].size == 0; }
    bool Read(int64_t i, std::vector<uint8_t>& data) override { return ReadPacket(videoIndex, video, i, data); }
};

AviDD* avi_open_DD(const std::string& path) {
    KeepLibraryMessages();
    auto dd = std::make_unique<AviDD>();
    return dd->Open(path) ? dd.release() : nullptr;
}

void avi_get_info_DD(const AviDD* handle, AviDDInfo& info) { info = handle->info; }

bool avi_get_frame_DD(AviDD* handle, uint8_t* pixels, int32_t frame) {
    const AviDDInfo& info = handle->info;
    if (!handle->decoder || !handle->decoder->Frame(*handle, frame, handle->picture)) return false;
    const DecodedFrame& p = handle->picture;
    if (p.width != info.width || p.height != info.height || p.bpp != info.bpp) return false;
    std::memcpy(pixels, p.pixels.data(), p.pixels.size());
    return true;
}

bool avi_get_sample_DD(AviDD* handle, int64_t first, uint8_t* buffer, int64_t capacity, int64_t& frames,
                       int64_t& bytes) {
    frames = 0;
    bytes = 0;
    const auto& starts = handle->audioFirst;
    const int64_t block = handle->info.waveFormat.blockAlign;
    if (block == 0 || first < 0) return false;
    if (first >= handle->info.sampleFrames) return true;
    auto i = static_cast<int64_t>(std::upper_bound(starts.begin(), starts.end(), first) - starts.begin() - 1);
    std::vector<uint8_t> data;
    const int64_t room = capacity / block;
    for (int64_t skip = first - starts[static_cast<size_t>(i)];
         frames < room && i + 1 < static_cast<int64_t>(starts.size()); ++i, skip = 0) {
        if (!handle->ReadPacket(handle->audioIndex, handle->audio, i, data)) return false;
        const int64_t have = static_cast<int64_t>(data.size()) / block - skip;
        const int64_t take = std::min(have, room - frames);
        if (take <= 0) continue;
        std::memcpy(buffer + frames * block, data.data() + skip * block, static_cast<size_t>(take * block));
        frames += take;
    }
    bytes = frames * block;
    return true;
}

void avi_close_DD(AviDD* handle) { delete handle; }

}  // namespace kiv
