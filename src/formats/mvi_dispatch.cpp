/*
 * Forwards movie and sound calls to the format behind a record. MviOpen and MviCreate look up the
 * format's routine and store the file it returns; the later calls reach that file through
 * MviFile's virtual methods until MviClose empties the record. Except for MviGetState, the entry
 * points run inside Monitored under their own names.
 */
#include "formats/mvi_dispatch.h"

#include "formats/descriptors.h"
#include "formats/format_table.h"
#include "formats/img_dispatch.h"
#include "foundation/errors.h"
#include "media/sound.h"

namespace kiv {
namespace {

MviFile& FileOf(const MviRec& rec) {
    if (!rec.file) SetError(MovieError::InvalidFormat);
    return *rec.file;
}

// Reading ends at once on a file being written; a frame beyond the end is (12, 7).
bool CheckFrame(const MviFile& file, int32_t frame) {
    // Only the upper bound is tested: of 10 frames, 10 passes and 11 is an error, while 0 goes on
    // to the format as the request for the next frame.
    const MviState state = file.State();
    if (state.writing) return false;
    if (frame > state.frameCount) SetError(MovieError::EndReached);
    return true;
}

}  // namespace

void MviOpen(MviRec& rec, const std::string& name, int32_t formatId, const FileScan& scan) {
    Monitored("ConForm.MviOpen", [&] {
        // Clearing first destroys a file that the record still held, without calling its Close, so
        // a file being written needs MviClose before its record is used again.
        rec = MviRec{};
        if (formatId == K_AUTO) formatId = FFGetFmtID(name, DescTable::Read);
        const MviOpenProc open = FFRoutines(formatId).open;
        if (open == nullptr) {
            SetError(MovieError::InvalidFormat);
            return;
        }
        rec.file = open(name, scan);
        // Set only once the open routine has returned, so an exception from it leaves the record
        // empty.
        rec.formatId = formatId;
    });
}

void MviCreate(MviRec& rec, const std::string& name, double fps, int32_t frames) {
    Monitored("ConForm.MviCreate", [&] {
        rec = MviRec{};
        // The name is looked up among the writers here, whereas MviOpen looks among the readers.
        const int32_t formatId = FFGetFmtID(name, DescTable::Write);
        const MviCreateProc create = FFRoutines(formatId).create;
        if (create == nullptr) {
            SetError(MovieError::InvalidFormat);
            return;
        }
        rec.file = create(name, fps, frames);
        rec.formatId = formatId;
    });
}

MviState MviGetState(const MviRec& rec) { return rec.file ? rec.file->State() : MviState{}; }

void MviImgSetPos(MviRec& rec, int32_t frame) {
    Monitored("ConForm.MviImgSetPos", [&] {
        MviFile& file = FileOf(rec);
        if (CheckFrame(file, frame)) file.SetPos(frame);
    });
}

void MviImgLoad(MviRec& rec, Qimg& img, int32_t frame, int32_t flags, Qimg* alpha) {
    Monitored("ConForm.MviImgLoad", [&] {
        MviFile& file = FileOf(rec);
        if (!CheckFrame(file, frame)) return;
        file.ImgLoad(img, frame, flags, alpha);
        // Must follow ImgLoad, because the alpha plane is made from the picture just loaded.
        // Formats that fill alpha themselves are left out, or their plane would be overwritten.
        if (alpha != nullptr && !file.FillsAlpha()) ImgMakeAlpha(img, *alpha, "ConForm.MviImgLoad.imgAlpha^");
    });
}

void MviSndLoad(MviRec& rec, SndRec& snd, int32_t position, int32_t count, int32_t flags) {
    Monitored("ConForm.MviSndLoad", [&] {
        MviFile& file = FileOf(rec);
        if (file.HasSoundReader())
            file.SndLoad(snd, position, count, flags);
        else
            snd.frames = 0;
    });
}

void MviImgSave(MviRec& rec, const Qimg& img) {
    Monitored("ConForm.MviImgSave", [&] {
        MviFile& file = FileOf(rec);
        if (!file.State().writing) SetError(MovieError::CannotWrite);
        file.ImgSave(img);
    });
}

void MviSndSave(MviRec& rec, const SndRec& snd) {
    Monitored("ConForm.MviSndSave", [&] { FileOf(rec).SndSave(snd); });
}

void MviSetAviCustomInfo(MviRec& rec, std::string_view tag, std::string_view text) {
    Monitored("ConForm.MviSetAviCustomInfo", [&] {
        // Without an open file, or with one being read, the tag is dropped without an error.
        if (rec.file && rec.file->State().writing) rec.file->SetCustomInfo(tag, text);
    });
}

void MviClose(MviRec& rec) {
    Monitored("ConForm.MviClose", [&] {
        // The record is cleared and the format record freed also when closing fails.
        const Owned<MviFile> file = std::move(rec.file);
        rec = MviRec{};
        // The record is already empty here. The local owner destroys the file when the scope ends,
        // whether Close returns or throws.
        if (file) file->Close();
    });
}

}  // namespace kiv
