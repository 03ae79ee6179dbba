// The shape of a movie or sound format: an open file of the format behind one interface, so that
// the movie dispatch can seek, read, write and close any of them the same way. A format unit
// derives its file class from MviFile, overrides what the format does, and gives the format
// table its open and create routines. Frames count from 1; frame 0 asks for the next frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/ff_info.h"
#include "foundation/memory.h"

struct SndRec;  // the sound record of the interface

namespace kiv {

// What the caller reads of an open movie without knowing its format. A value that the format
// lacks reads 0.
struct MviState {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bypp = 0;
    int32_t bpp = 0;
    double fps = 0;
    int32_t frameCount = 0;
    int32_t currentFrame = 0;   // the frame last delivered, 0 before the first
    int32_t currentSample = 0;  // the sample frame that the next sound read delivers
    bool writing = false;       // the file is being written
    bool hasAudio = false;
    KivWaveFormat waveFormat{};  // the PCM that the sound reader delivers or the writer takes
};

namespace mvi_flags {
inline constexpr int32_t kSequential = 1;  // the caller reads in order: the current frame is not decoded again
}

class MviFile {
public:
    MviFile() = default;
    MviFile(const MviFile&) = delete;
    MviFile& operator=(const MviFile&) = delete;
    virtual ~MviFile() = default;

    virtual MviState State() const = 0;
    // Makes frame the next frame to be read. A format that reads by number only ignores it.
    virtual void SetPos(int32_t /*frame*/) {}
    // Loads a frame into img, which must be the record that received the previous frame of this
    // file. A format that fills the alpha plane itself answers FillsAlpha and fills alpha when given.
    virtual void ImgLoad(Qimg& /*img*/, int32_t /*frame*/, int32_t /*flags*/, Qimg* /*alpha*/) {}
    virtual bool FillsAlpha() const { return false; }
    // Reads count sample frames from position (from 0); fewer at the end of the sound. A format
    // without sound is never asked: the dispatch answers with an empty sound.
    virtual bool HasSoundReader() const { return false; }
    virtual void SndLoad(SndRec& /*snd*/, int32_t /*position*/, int32_t /*count*/, int32_t /*flags*/) {}
    // Appends a frame or sound to a file being written; a format that takes none ignores it.
    virtual void ImgSave(const Qimg& /*img*/) {}
    virtual void SndSave(const SndRec& /*snd*/) {}
    // An information tag of four characters and its text (AVI).
    virtual void SetCustomInfo(std::string_view /*tag*/, std::string_view /*text*/) {}
    // Finishes a file being written and closes it.
    virtual void Close() = 0;
};

using MviOpenProc = Owned<MviFile> (*)(const std::string& name, const FileScan& scan);
using MviCreateProc = Owned<MviFile> (*)(const std::string& name, double fps, int32_t frames);

// The open file record of a format, in a block named as the dispatch names its format records.
template <class File, class... Args>
Owned<MviFile> MviNew(int32_t id, std::string_view blockName, Args&&... args) {
    return MemNew<File>(id, blockName, std::forward<Args>(args)...);
}

}  // namespace kiv
