/*
 * Reads and writes Ogg Vorbis files through stdio handles opened here, and translates between
 * Vorbis and WAVE channel order. Decoding begins with ov_open_2 and ends with ov_clear_2;
 * OggToWaveOrder rearranges the decoded samples in place. Encoding runs ov_create, ov_write as
 * often as needed, then ov_close, all on one OggEncoder. PCM passes through libvorbis analysis
 * into packets, libogg gathers the packets into pages, and WritePage puts them in the file. A
 * write failure is remembered in the encoder and reported by later calls.
 */
#include "companion/ogg.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <array>

namespace kiv {
namespace {

// For each Vorbis channel of an n-channel stream, the WAVE channel that it is (Vorbis I, 4.3.9).
constexpr std::array<std::array<uint8_t, 8>, 9> kWaveOfVorbis{{
    {},
    {0},
    {0, 1},
    {0, 2, 1},
    {0, 1, 2, 3},
    {0, 2, 1, 3, 4},
    {0, 2, 1, 4, 5, 3},
    {0, 2, 1, 5, 6, 4, 3},
    {0, 2, 1, 6, 7, 4, 5, 3},
}};

// The WAVE channel of Vorbis channel c.
size_t WaveChannel(int32_t channels, int32_t c) {
    // The table covers up to 8 channels; larger streams keep their order. With 6 channels, Vorbis
    // channel 1 maps to WAVE channel 2.
    return channels < static_cast<int32_t>(kWaveOfVorbis.size()) ? kWaveOfVorbis[channels][c] : static_cast<size_t>(c);
}

size_t ReadFile(void* ptr, size_t size, size_t count, void* source) {
    return std::fread(ptr, size, count, static_cast<std::FILE*>(source));
}
int SeekFile(void* source, ogg_int64_t offset, int whence) {
    return ::fseeko(static_cast<std::FILE*>(source), offset, whence);
}
long TellFile(void* source) { return static_cast<long>(::ftello(static_cast<std::FILE*>(source))); }

// Frames handed to the analysis at once.
constexpr int64_t kAnalysisFrames = 4096;
constexpr int kSerialNumber = 0x4B4956;

}  // namespace

int ov_open_2(std::FILE*& file, const std::string& name, OggVorbis_File* vf) {
    file = std::fopen(name.c_str(), "rbe");
    if (file == nullptr) return OV_EREAD;
    // The null close callback leaves the file to this code, so ov_clear does not close it and the
    // fclose calls here are the only ones.
    const ov_callbacks callbacks{ReadFile, SeekFile, nullptr, TellFile};
    const int result = ov_open_callbacks(file, vf, nullptr, 0, callbacks);
    if (result < 0) {
        std::fclose(file);
        file = nullptr;
    }
    return result;
}

void ov_clear_2(std::FILE*& file, OggVorbis_File* vf) {
    // A failed ov_open_2 leaves file null, so clearing after it, or clearing twice, does nothing.
    if (file == nullptr) return;
    // The decoder goes first because it reads through the file.
    ov_clear(vf);
    std::fclose(file);
    file = nullptr;
}

void OggToWaveOrder(std::span<uint8_t> pcm, int32_t channels) {
    // Mono and stereo have the same order in both layouts.
    if (channels < 3 || channels >= static_cast<int32_t>(kWaveOfVorbis.size())) return;
    const size_t frameBytes = static_cast<size_t>(channels) * 2;
    // Holds a copy of one frame, at most 8 channels of 2 bytes, since writing in place would
    // overwrite samples still to be moved.
    std::array<uint8_t, 16> frame{};
    // An incomplete frame at the end stays untouched.
    for (size_t pos = 0; pos + frameBytes <= pcm.size(); pos += frameBytes) {
        std::copy_n(pcm.begin() + static_cast<ptrdiff_t>(pos), frameBytes, frame.begin());
        for (int32_t c = 0; c < channels; ++c) {
            const size_t to = pos + 2 * WaveChannel(channels, c);
            pcm[to] = frame[2 * static_cast<size_t>(c)];
            pcm[to + 1] = frame[2 * static_cast<size_t>(c) + 1];
        }
    }
}

struct OggEncoder {
    std::FILE* file = nullptr;
    int32_t channels = 0;
    bool started = false;  // the analysis and the stream are set up
    bool written = true;   // every page reached the file
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    ogg_stream_state stream{};

    OggEncoder() {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~OggEncoder() {
        // The library states exist only once ov_create has set them up. They are torn down in
        // reverse order, as the block refers to dsp and dsp to info.
        if (started) {
            ogg_stream_clear(&stream);
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
        if (file != nullptr) std::fclose(file);
    }
    // Copying would leave dsp and block pointing into the other object, and both would free the
    // same memory.
    OggEncoder(const OggEncoder&) = delete;
    OggEncoder& operator=(const OggEncoder&) = delete;

    void WritePage(const ogg_page& page) {
        // Once a write falls short, written stays false and later pages are skipped.
        written = written && std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), file) ==
                                 static_cast<size_t>(page.header_len);
        written = written && std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), file) ==
                                 static_cast<size_t>(page.body_len);
    }

    bool WriteHeaders() {
        ogg_packet id{};
        ogg_packet comments{};
        ogg_packet codebooks{};
        if (vorbis_analysis_headerout(&dsp, &comment, &id, &comments, &codebooks) != 0) return false;
        ogg_stream_packetin(&stream, &id);
        ogg_stream_packetin(&stream, &comments);
        ogg_stream_packetin(&stream, &codebooks);
        // Flushing forces out even a part-filled page, so the audio packets start on a page of
        // their own, as Vorbis in Ogg requires.
        ogg_page page{};
        while (ogg_stream_flush(&stream, &page) != 0) WritePage(page);
        return written;
    }

    // Encodes what the analysis holds and writes the pages that are complete.
    void Drain() {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            // No packet is taken here because the bitrate manager, fed next, hands them out.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet{};
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                ogg_page page{};
                while (ogg_stream_pageout(&stream, &page) != 0) WritePage(page);
            }
        }
    }
};

void OggEncoderDeleter::operator()(OggEncoder* encoder) const noexcept { delete encoder; }

bool ov_create(OggEncoderHandle& handle, const std::string& name, int32_t rate, int32_t channels, double quality) {
    // An encoder still in the handle is discarded without its last pages; ov_close must come first
    // to keep them.
    handle.reset();
    auto encoder = OggEncoderHandle(new OggEncoder);
    if (channels < 1 || rate < 1 ||
        vorbis_encode_init_vbr(&encoder->info, channels, rate, static_cast<float>(quality)) != 0)
        return false;
    vorbis_analysis_init(&encoder->dsp, &encoder->info);
    vorbis_block_init(&encoder->dsp, &encoder->block);
    ogg_stream_init(&encoder->stream, kSerialNumber);
    encoder->started = true;
    encoder->channels = channels;
    // Opened only after the settings are accepted, so a refusal does not truncate an existing
    // file.
    encoder->file = std::fopen(name.c_str(), "wbe");
    if (encoder->file == nullptr || !encoder->WriteHeaders()) return false;
    handle = std::move(encoder);
    return true;
}

bool ov_write(OggEncoder& handle, std::span<const uint8_t> pcm) {
    const auto channels = static_cast<size_t>(handle.channels);
    // Rounds down: 10 bytes of stereo make 2 frames, and the last 2 bytes are ignored. Empty input
    // skips the loop, which matters because submitting 0 frames would end the stream.
    const auto frames = static_cast<int64_t>(pcm.size() / (2 * channels));
    for (int64_t first = 0; first < frames; first += kAnalysisFrames) {
        const int64_t n = std::min(kAnalysisFrames, frames - first);
        float** buffer = vorbis_analysis_buffer(&handle.dsp, static_cast<int>(n));
        const uint8_t* in = pcm.data() + static_cast<size_t>(first) * 2 * channels;
        for (int64_t i = 0; i < n; ++i) {
            for (size_t c = 0; c < channels; ++c) {
                const uint8_t* sample = in + 2 * (static_cast<size_t>(i) * channels +
                                                  WaveChannel(handle.channels, static_cast<int32_t>(c)));
                // Bytes 0x00 0x80 combine to 32768, become -32768 as int16_t and give -1.0.
                buffer[c][i] = static_cast<float>(static_cast<int16_t>(sample[0] | sample[1] << 8)) / 32768.0F;
            }
        }
        vorbis_analysis_wrote(&handle.dsp, static_cast<int>(n));
        handle.Drain();
    }
    return handle.written;
}

bool ov_close(OggEncoderHandle& handle) {
    if (handle == nullptr) return true;
    // Zero frames mark the end of the stream, so Drain then delivers the remaining packets and the
    // final page.
    vorbis_analysis_wrote(&handle->dsp, 0);
    handle->Drain();
    bool written = handle->written;
    // fclose stands first so that it runs even after a failed write; it can also report an error
    // from flushing buffered data.
    written = std::fclose(handle->file) == 0 && written;
    // Keeps the destructor from closing the file again.
    handle->file = nullptr;
    handle.reset();
    return written;
}

}  // namespace kiv
