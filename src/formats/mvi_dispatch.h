// The movie and sound dispatch: any movie or sound format opened, read, written and closed the
// same way, through the routines of the format table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/mvi_file.h"

namespace kiv {

struct MviRec {
    int32_t formatId = 0;
    Owned<MviFile> file;  // the format's open file record
};

// K_AUTO takes the format from the name's extension; a format without a reader is (12, 1).
void MviOpen(MviRec& rec, const std::string& name, int32_t formatId, const FileScan& scan);
// The format comes from the name's extension; a format without a movie or sound writer is (12, 1).
void MviCreate(MviRec& rec, const std::string& name, double fps, int32_t frames);
// The state of the open file; all 0 for a record that holds none.
MviState MviGetState(const MviRec& rec);
void MviImgSetPos(MviRec& rec, int32_t frame);
void MviImgLoad(MviRec& rec, Qimg& img, int32_t frame, int32_t flags, Qimg* alpha);
// count sample frames from position (from 0) in the format's PCM; a format without sound gives
// a sound of 0 frames.
void MviSndLoad(MviRec& rec, SndRec& snd, int32_t position, int32_t count, int32_t flags);
void MviImgSave(MviRec& rec, const Qimg& img);
void MviSndSave(MviRec& rec, const SndRec& snd);
void MviSetAviCustomInfo(MviRec& rec, std::string_view tag, std::string_view text);
void MviClose(MviRec& rec);

}  // namespace kiv
