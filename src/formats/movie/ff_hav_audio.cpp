// HAV sound: uncompressed PCM in a chain of blocks, each a 16-byte header (type 3, header size,
// offset of the next block or 0, sample frames) and its samples.
#include <algorithm>
#include <cstring>

#include "formats/movie/ff_hav_file.h"
#include "foundation/errors.h"
#include "media/sound.h"

namespace kiv::hav {
namespace {

// What the header describes: PCM of 8 or 16 bits, mono or stereo. Anything else becomes 16 bits
// and at most two channels.
KivWaveFormat FileFormat(const KivWaveFormat& f) {
    // A plain PCM source is returned untouched, so its samples can later be written without
    // conversion. Otherwise only the sample rate survives: 24-bit sound with six channels becomes
    // 16-bit stereo, and a channel count of 0 becomes mono.
    if (f.formatTag == 1 && (f.bitsPerSample == 8 || f.bitsPerSample == 16) && (f.channels == 1 || f.channels == 2))
        return f;
    KivWaveFormat pcm{};
    SndMakePcmFormat(pcm, static_cast<int32_t>(f.samplesPerSec), std::clamp<int32_t>(f.channels, 1, 2), 16);
    return pcm;
}

}  // namespace

// Checks that the header and all samples it announces lie inside the file before anything is read
// from them. On return the file stands on the first sample byte, which LoadBlock_ relies on to
// read without another seek.
AudioBlock HAVFile::ReadBlock_(uint32_t offset) {
    std::array<uint8_t, kChunkBytes> head{};
    if (offset < kHeaderBytes || offset + kChunkBytes > fileSize_) SetError(MovieError::InvalidFormat);
    file_.Seek(offset);
    file_.Read(head);
    ByteReader r(head, MovieError::InvalidFormat);
    if (r.U32LE() != chunk::kAudio || r.U32LE() != kChunkBytes) SetError(MovieError::InvalidFormat);
    // Braced initialisers run left to right, so the successor's offset is read before the frame
    // count, as they are stored.
    AudioBlock block{r.U32LE(), r.U32LE()};
    if (offset + kChunkBytes + block.frames * wave_.blockAlign > fileSize_) SetError(MovieError::InvalidFormat);
    return block;
}

// Loads a block's samples into the audio buffer and moves the chain on to its successor.
void HAVFile::LoadBlock_(uint32_t offset) {
    const AudioBlock block = ReadBlock_(offset);
    audioBytes_ = block.frames * wave_.blockAlign;
    audioRead_ = 0;
    chain_ = block.next;
    // An empty block leaves audioRead_ equal to audioBytes_, so SndLoad goes straight on to the
    // next block in the chain.
    if (audioBytes_ == 0) return;
    audioBuf_.Reserve(audioBytes_, 3120, "FF_HAV.HAVSndLoad.AudioBuf");
    file_.Read(audioBuf_.span().first(static_cast<size_t>(audioBytes_)));
}

// Walks the headers from the first block until one covers the position. The state is cleared
// first, so a position beyond the chain's end leaves no buffered bytes and no successor, and
// SndLoad then delivers 0 frames.
void HAVFile::SndSeek_(int64_t position) {
    Monitored("FF_HAV.HAVSndSeek", [&] {
        audioBytes_ = 0;
        audioRead_ = 0;
        chain_ = 0;
        audioPositioned_ = true;
        // A chain visits more blocks than the file can hold only when it loops.
        const int64_t maxBlocks = fileSize_ / kChunkBytes;
        int64_t before = 0;
        uint32_t offset = hdr_.firstAudio;
        for (int64_t n = 0; offset != 0; ++n) {
            if (n > maxBlocks) SetError(MovieError::InvalidFormat);
            const AudioBlock block = ReadBlock_(offset);
            if (position < before + block.frames) {
                LoadBlock_(offset);
                // With blocks of 1000 and 500 frames in 16-bit stereo, position 1200 falls in the
                // second block, and reading starts at (1200 - 1000) * 4 = byte 800.
                audioRead_ = (position - before) * wave_.blockAlign;
                return;
            }
            before += block.frames;
            offset = block.next;
        }
    });
}

void HAVFile::SndLoad(SndRec& snd, int32_t position, int32_t count, int32_t flags) {
    Monitored("FF_HAV.HAVSndLoad", [&] {
        Sound result;
        if (hdr_.audioFlags != 0 && position >= 0 && position < hdr_.totalSamples && count > 0) {
            // The buffer and chain are reused only if the request starts exactly where the last
            // successful load stopped; otherwise the chain is walked again from its start.
            const bool continues = (flags & mvi_flags::kSequential) != 0 && audioPositioned_ && position == samples_;
            if (!continues) SndSeek_(position);
            audioPositioned_ = false;  // until the load succeeds: a failed one leaves the chain midway
            const int64_t align = wave_.blockAlign;
            // The request is cut at the end of the sound: of 1500 frames in total, 1000 wanted
            // from 1200 on give 300.
            const int64_t want = std::min<int64_t>(count, hdr_.totalSamples - position) * align;
            _sndalloc_(*result, want, 3121, "FF_HAV.HAVSndLoad.snd");
            result->format = wave_;
            const int64_t maxBlocks = fileSize_ / kChunkBytes;
            int64_t done = 0;
            for (int64_t blocks = 0; done < want; ++blocks) {
                if (audioRead_ == audioBytes_) {
                    if (chain_ == 0) break;
                    // Empty blocks linked in a circle would never advance done, so the passes are
                    // bounded too.
                    if (blocks > maxBlocks) SetError(MovieError::InvalidFormat);
                    LoadBlock_(chain_);
                    continue;
                }
                const int64_t n = std::min(want - done, audioBytes_ - audioRead_);
                std::memcpy(result->SndData + done, audioBuf_.data() + audioRead_, static_cast<size_t>(n));
                done += n;
                audioRead_ += n;
            }
            // The chain may end before the header's total is reached, so the length comes from the
            // bytes really copied.
            result->frames = static_cast<int32_t>(done / align);
            samples_ = position + result->frames;
            audioPositioned_ = true;
        }
        // The caller's sound is replaced only once loading is through. The record is copied with
        // its sample pointer and then cleared in result, so that the samples have one owner.
        SndFree(snd);
        snd = *result;
        SndClear(*result);
        snd.format = wave_;
    });
}

void HAVFile::SndSave(const SndRec& snd) {
    Monitored("FF_HAV.HAVSndSave", [&] {
        if (!MemIsAllocated(snd.SndData) || snd.frames <= 0) return;
        // The first block fixes the format for the whole file; later sound is converted to it.
        if (hdr_.firstAudio == 0) wave_ = FileFormat(snd.format);
        Sound converted;
        const SndRec* s = &SndInFormat(snd, wave_, *converted);
        if (s->frames <= 0) return;
        const int64_t bytes = int64_t{s->frames} * wave_.blockAlign;
        // In a still empty file the first block goes to offset 64, leaving room for the header.
        const int64_t at = std::max(file_.Size(), kHeaderBytes);
        if (at + kChunkBytes + bytes > kMaxOffset || int64_t{hdr_.totalSamples} + s->frames > kMaxOffset)
            SetError(MovieError::CannotWrite);
        std::array<uint8_t, kChunkBytes> head{};
        if (hdr_.firstAudio == 0) {
            hdr_.firstAudio = static_cast<uint32_t>(at);
            hdr_.sampleRate = wave_.samplesPerSec;
            hdr_.audioFlags =
                (wave_.bitsPerSample == 16 ? audio::kPcm16 : audio::kPcm8) + (wave_.channels == 2 ? audio::kStereo : 0);
        } else {
            // Links the previous block to the new one: its successor field lies 8 bytes into its
            // header. The head array serves as scratch here and is filled anew below.
            StoreU32(head, 0, static_cast<uint32_t>(at));
            file_.Seek(chain_ + 8);
            file_.Write(std::span(head).first(4));
        }
        // The successor stays 0, marking the chain's end, until another block is appended.
        const uint32_t words[] = {chunk::kAudio, kChunkBytes, 0, static_cast<uint32_t>(s->frames)};
        for (size_t i = 0; i < 4; ++i) StoreU32(head, 4 * i, words[i]);
        file_.Seek(at);
        file_.Write(head);
        file_.Write({s->SndData, static_cast<size_t>(bytes)});
        chain_ = static_cast<uint32_t>(at);
        ++audioBlocks_;
        hdr_.totalSamples += s->frames;
        samples_ = hdr_.totalSamples;
    });
}

// Moves every audio block from offset 64 on up by shift bytes, from the end down so that no byte
// is overwritten before it moved, and mends the chain's offsets.
void HAVFile::MoveAudio_(int64_t shift) {
    const int64_t end = file_.Size();
    if (end + shift > kMaxOffset) SetError(MovieError::CannotWrite);
    Buffer<uint8_t> piece(std::min<int64_t>(end - kHeaderBytes, int64_t{1} << 20), 3122, "FF_HAV.HAVImgSave.move");
    // A piece may be longer than the shift, so its old and new places can overlap; reading it
    // whole before writing keeps that harmless.
    for (int64_t stop = end; stop > kHeaderBytes;) {
        const int64_t n = std::min(piece.size(), stop - kHeaderBytes);
        const int64_t start = stop - n;
        const std::span<uint8_t> bytes = piece.span().first(static_cast<size_t>(n));
        file_.Seek(start);
        file_.Read(bytes);
        file_.Seek(start + shift);
        file_.Write(bytes);
        stop = start;
    }
    std::array<uint8_t, 4> next{};
    // The blocks already stand at their new places but still hold old offsets. With a shift of
    // 4096, a first block at 64 is now at 4160, and its successor field of 5000 becomes 9096. The
    // closing 0 must stay 0.
    int64_t block = hdr_.firstAudio + shift;
    for (int32_t i = 0; i < audioBlocks_; ++i) {
        file_.Seek(block + 8);
        file_.Read(next);
        ByteReader r(next, MovieError::CannotWrite);
        const uint32_t old = r.U32LE();
        if (old == 0) break;
        StoreU32(next, 0, static_cast<uint32_t>(old + shift));
        file_.Seek(block + 8);
        file_.Write(next);
        block = old + shift;
    }
    hdr_.firstAudio = static_cast<uint32_t>(hdr_.firstAudio + shift);
    // The last block written has moved as well, and the next SndSave patches its link through
    // chain_.
    chain_ = static_cast<uint32_t>(chain_ + shift);
}

}  // namespace kiv::hav
