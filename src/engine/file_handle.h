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
};

namespace kiv {

// A handle reading the examined file, or nullptr when neither its pictures nor its sound can be
// read.
Owned<KivFileRec> MFileOpen(const QUniInfo& info);
// Closes the universal handle: an output is finished, a source closed. The record stays for its
// owner to free.
void MFileClose(KivFileRec& file);

}  // namespace kiv
