// The universal file handle as an output. Nothing is written until the first image or sound
// arrives: it fixes the kind (single image, numbered sequence, movie or sound file), pushes the
// settings into the writer's options and creates the file or starts the sequence. Later images
// take the geometry and depth of the first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/uni_rec.h"

namespace kiv {

void UniCreate(UniRec& uni, const std::string& name);
void UniSetFrames(UniRec& uni, int32_t frames);
void UniSetFps(UniRec& uni, double fps);
// Takes a copy of the settings; their format id overrides the one of the name's extension.
void UniSetSaveSettings(UniRec& uni, const FFSaveRec& settings);
// Up to 16 information tags (4 characters) with their texts (255 characters); more are ignored.
void UniAddCustomInfo(UniRec& uni, std::string_view tag, std::string_view text);
void UniSetInterleave(UniRec& uni, int32_t frames);
// Writes the next frame; the caller's image is never changed.
void UniImgSave(UniRec& uni, const Qimg& img);
// Appends sound in the PCM format of the first sound; the caller's sound is never changed.
void UniSndSave(UniRec& uni, const SndRec& snd);
// Finishes a file being written, closes a file being read, and clears the handle.
void UniClose(UniRec& uni);

}  // namespace kiv
