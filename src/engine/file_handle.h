// File handles: a media file read frame by frame and block by block, or written, without a
// conversion. Reading wraps a universal handle opened on an examined file; writing wraps one that
// is created on disk only before the first frame or sound, so that the host can set the format
// and codec first.
#pragma once

#include <cstdint>
#include <string>

#include "formats/uni_rec.h"
#include "foundation/memory.h"
#include "kiv.h"
#include "media/image.h"

namespace kiv {

enum class FileState : int32_t {
    Unwritten = 0,  // created, no file on disk yet
    Open = -1,      // open for reading, or created on disk
};

}  // namespace kiv

// The record behind a file handle of the interface.
struct KivFileRec {
    kiv::FileState state = kiv::FileState::Unwritten;
    std::string fileName;  // the output's name (created handles)
    kiv::UniRec uni;
    kiv::Image frame;           // the image that reads decode into before the host's copy
    int32_t videoFormatId = 0;  // of the output; 0 when it carries no pictures
    kiv::FFSaveRec videoSettings;
    int32_t width = 0;  // of the pictures written
    int32_t height = 0;
    int32_t bpp = 0;
    double fps = 0;
    int32_t audioFormatId = 0;  // of the output; 0 when it carries no sound
    kiv::FFSaveRec audioSettings;
    KivWaveFormat waveFormat{};  // of the sound written
    // The sound saved so far at one rate into the output's: where the next piece's frames fall.
    int64_t savedFrames = 0;
    uint32_t savedFromRate = 0;
    uint32_t savedToRate = 0;
};

namespace kiv {

// A handle reading the examined file, or nullptr when neither its pictures nor its sound can be
// read. An examination whose scan the host aborted opens nothing: (12, 6).
Owned<KivFileRec> MFileOpen(const QUniInfo& info);
// A handle for writing the file; nothing is touched on disk.
Owned<KivFileRec> MFileCreate(const std::string& name);

// The setters of a created handle; K_AUTO (or a rate within 0.0001 of it) keeps a value. Those
// that return false changed nothing: a size below 1, a depth that images do not take, a frame rate
// not above 0, or a sound format without a whole number of bytes per sample.
bool MFileSetVideoFormat(KivFileRec& file, int32_t resX, int32_t resY, int32_t bpp, double fps);
// Rates in kilobytes per second; a bound of K_AUTO is none.
void MFileSetVideoCodec(KivFileRec& file, int32_t codec, int32_t quality, int32_t kBps, int32_t maxKBps,
                        int32_t minKBps, bool constant, int32_t aspectRatio);
bool MFileSetAudioFormat(KivFileRec& file, int32_t sampleRate, int32_t channels, int32_t bits, int32_t kBps);

// Fixes size, depth and codec of a created handle's output and creates its universal handle; the
// writers put the file on disk with the first frame or sound.
void MFileStartOutput(KivFileRec& file);

// Appends a sound to a created handle's output, converted to its format. Each save converts what
// it is given; the saves before it at the same rates decide where its frames fall, so that a sound
// saved in pieces keeps its length and timing.
void MFileSaveSound(KivFileRec& file, const SndRec& snd);

// Loads count sample frames from start of a handle open for reading, or fewer at the end of its
// file. No more is allocated than the file gives; a count of 0 gives an empty sound in the file's
// PCM format.
void MFileSndLoad(KivFileRec& file, SndRec& snd, int32_t start, int32_t count);

// Closes the universal handle: an output is finished, a source closed. The record stays for its
// owner to free.
void MFileClose(KivFileRec& file);

}  // namespace kiv
