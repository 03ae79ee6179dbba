// The sound record: allocation, silence, joining, copying and cutting ranges of frames, and
// conversion between wave formats, whole or piece by piece from a reader. A SndRec's sample
// data is a registered block held in its SndData field; Sound is the owner that frees it. A
// record whose SndData is not a registered block is empty, whatever its frame count says.
//
// Positions and counts are sample frames. Ranges that begin before frame 0 are clipped to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "foundation/memory.h"
#include "kiv.h"
#include "platform/audio_codec.h"

namespace kiv {

// The format that silence takes in a record whose format tag is 0: PCM, mono, 22050 Hz, 8 bits.
inline constexpr KivWaveFormat DefaultWaveFormat{1, 1, 22050, 22050, 1, 8, 0};

void SndMakePcmFormat(KivWaveFormat& format, int32_t rate, int32_t channels, int32_t bits);
// Builds a PCM format from a host's values; false, with the format left alone, when they make
// none that the format's fields hold: a rate below 1, channels outside 1 to 65535, bits other
// than 8, 16, 24 or 32, or a block alignment or byte rate beyond its field.
bool SndPcmFormat(KivWaveFormat& format, int32_t rate, int32_t channels, int32_t bits);
// False when bits, rate or channels is 0, or when they give no whole byte per sample or a block
// alignment or byte rate beyond their fields; else sets both from bits, channels and rate.
bool SndCheckFormat(KivWaveFormat& format);
// 0 when the formats agree in all but the extra-size word.
int32_t SndFormatCmp(const KivWaveFormat& a, const KivWaveFormat& b);
// The 18 bytes of a format, as the conversion routines take a source format.
std::span<const uint8_t> FormatBytes(const KivWaveFormat& format);

// An open conversion from a source format to a PCM format; closed when its stream is empty. A
// stream begins with its first step and converts whole source blocks in every step.
struct WaveConvertRec {
    std::unique_ptr<AudioStream> stream;
};

// Opens a conversion; the platform's result r is (19, r).
void WaveConvertInit(WaveConvertRec& rec, std::span<const uint8_t> srcFormat, const KivWaveFormat& dstFormat);
void WaveConvertDone(WaveConvertRec& rec);
// The bytes that srcBytes of source give (see AudioStream::Size).
int64_t WaveConvertSize(const WaveConvertRec& rec, int64_t srcBytes);
// The PCM form of a source format; false when there is none.
bool WaveSuggestPcm(std::span<const uint8_t> format, KivWaveFormat& pcm);
// Converts src into dst and returns the bytes written in outLen; equal formats are copied, which
// needs room for all of src ((8, 3) otherwise). Whole source blocks only; output that does not
// fit is dropped. end marks the source's last piece, which may be empty: the decoder gives all
// that it holds.
void WaveConvert(WaveConvertRec& rec, std::span<const uint8_t> src, std::span<uint8_t> dst, int64_t& outLen,
                 std::span<const uint8_t> srcFormat, const KivWaveFormat& dstFormat, bool end);

// Allocates or resizes the record's data block ("(SndAlloc):" and the name) and sets the
// allocated bytes; a record without a registered block is cleared first.
void _sndalloc_(SndRec& snd, int64_t bytes, int32_t id, std::string_view name);
// Zeroes the record and frees nothing: for records whose data belongs to nobody yet.
void SndClear(SndRec& snd);
void SndFree(SndRec& snd);
// Grows the sound to totalFrames with silence; (8, 4) for an invalid format.
void SndAddSilence(SndRec& snd, int64_t totalFrames);
void SndMakeSilence(SndRec& snd, int64_t frames, int32_t rate, int32_t channels, int32_t bits);
// Appends snd, converted to joinTo's format; an empty joinTo takes snd's format.
void SndJoin(SndRec& joinTo, const SndRec& snd);
// dest becomes count frames of src from frame first (cut at the end of src).
void SndMove(const SndRec& src, SndRec& dest, int64_t first, int64_t count);
// Removes count frames from frame first; a range past the end cuts the sound at first.
void SndDelete(SndRec& snd, int64_t first, int64_t count);
// dest becomes the whole of src in format; (8, 1) for an invalid format. n frames give
// n x new rate / old rate frames, rounded, with no delay. With first, src is the part from that
// frame on of a longer sound, and dest's frames are the longer sound's, from first x new rate /
// old rate, rounded, on: the parts of a sound converted one by one keep its length and timing.
void SndConvert(const SndRec& src, SndRec& dest, const KivWaveFormat& format, int64_t first = 0);

// The conversion of a sound that arrives in pieces, such as the chunks of one source: the
// converter's state goes from piece to piece, so that the pieces join as the whole sound
// converted at once would.
struct SndStream {
    WaveConvertRec conv;
    KivWaveFormat from{};  // the formats that conv converts between
    KivWaveFormat to{};
};
// dest becomes the piece src converted to format. The stream opens on the first piece, and again
// when the formats change; each piece gives what can be computed from the sound so far, and the
// piece marked last, which may be empty, also gives what the pieces before held back and closes
// the stream. n frames in all give n x new rate / old rate frames, rounded, with no delay.
void SndConvertPiece(SndStream& stream, const SndRec& src, SndRec& dest, const KivWaveFormat& format, bool last);
// snd itself when it is in format already (but for the extra-size word), else its conversion,
// made in spare.
const SndRec& SndInFormat(const SndRec& snd, const KivWaveFormat& format, SndRec& spare);

// The sound loader's state, embedded in a reader's file record.
struct SndLoadRec {
    Buffer<uint8_t> InFormat;   // the source's format chunk as found, with its extra bytes
    KivWaveFormat outFormat{};  // the PCM that loads deliver
    Buffer<uint8_t> SndData;    // converted bytes, of which end are valid
    int64_t end = 0;
    int64_t position = 0;   // bytes of SndData already delivered
    int64_t unitsRead = 0;  // source units: blocks of a WAVE file, samples of an AVI stream
    int64_t unitsTotal = 0;
    bool exhausted = false;
    int64_t outPosition = 0;     // the next output frame that a load delivers
    int64_t outFrames = 0;       // output frames in the whole source
    double framesPerUnit = 1.0;  // output frames per source unit
    bool reopen = false;         // the conversion is opened before the next load
    int64_t skipFrames = 0;      // output frames before a seek's target in its first source piece
    bool interrupted = false;    // a load failed midway: where the source stands is unknown
};

// True when a load from output frame position carries on where the last one ended, so that the
// reader need not seek.
inline bool SndLoadContinues(const SndLoadRec& sl, int64_t position) {
    return !sl.interrupted && sl.outPosition == position;
}

// A reader's callback: resizes raw to its next piece of source data, fills it, and returns the
// source units and bytes that it put there; 0 in either means that the source has ended. wanted
// is the output bytes that the load still needs.
using SndReadProc = std::function<void(Buffer<uint8_t>& raw, int64_t wanted, int64_t& units, int64_t& bytes)>;

// Delivers count frames into snd in sl's output format, or fewer at the end of the source, and
// keeps the converted surplus for the next call. conv must be open from sl's InFormat to its
// output format for the first load after the reader opened or moved.
void SndLoad(WaveConvertRec& conv, SndLoadRec& sl, SndRec& snd, int64_t count, const SndReadProc& readProc);

// A reader's load at its position: opens conv first when sl.reopen is set, passes over the frames
// that a seek left before its target, then delivers count frames as SndLoad does and advances
// sl.outPosition. A load that fails leaves in snd the frames that it delivered before the
// failure, and the loader interrupted until the reader moves it.
void SndLoadAtPosition(WaveConvertRec& conv, SndLoadRec& sl, SndRec& snd, int64_t count, const SndReadProc& readProc);

// Moves the loader to output frame position, which the reader finds in source unit units (the
// end of the source when atEnd): the surplus is dropped, conv closed, and the next load reopens
// it and passes over the frames between the unit's start and the position.
void SndLoadMoveTo(WaveConvertRec& conv, SndLoadRec& sl, int64_t position, int64_t units, bool atEnd);
// Moves the loader on to output frame position, at or after where it stands: the next load
// decodes on and passes over the frames between.
void SndLoadSkipTo(SndLoadRec& sl, int64_t position);

// Owns one sound and frees its data when it goes.
class Sound {
public:
    Sound() : snd_{} {}
    ~Sound() { SndFree(snd_); }
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    SndRec& operator*() { return snd_; }
    const SndRec& operator*() const { return snd_; }
    SndRec* operator->() { return &snd_; }
    const SndRec* operator->() const { return &snd_; }

private:
    SndRec snd_;
};

}  // namespace kiv
