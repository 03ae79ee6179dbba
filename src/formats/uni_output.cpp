/*
 * Collects the settings of an output and creates it at the first image or sound. UniCreate comes
 * first because it resets the handle; the setters follow. Each save then takes the format of the
 * first image or sound, lets UniPlan_ decide kind and accepted streams, and lets UniCreateCheck_
 * set up the writer once. UniClose finishes the movie and removes a created one that stayed empty.
 */
#include "formats/uni_output.h"

#include "formats/descriptors.h"
#include "formats/format_table.h"
#include "formats/img_dispatch.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "media/depth.h"
#include "media/geometry.h"
#include "media/sound.h"

namespace kiv {
namespace {

// A count of 250 gives 3 digits; a negative count is treated as 0 and gives 1.
int32_t DecimalDigits(int32_t n) { return static_cast<int32_t>(std::to_string(n < 0 ? 0 : n).size()); }

// Before the first write: the kind and what the output takes. An output without a writer is
// (16, 1).
void UniPlan_(UniRec& uni) {
    if (uni.created) return;
    // The kind is worked out again because UniSetSaveSettings may have changed the format id
    // without updating it.
    uni.kind = FFKind(uni.formatId, uni.video.frames);
    const int32_t flags = FFGetFlags(uni.formatId, DescTable::Write);
    // K_AUTO is tested on its own so that its bits are not read as format flags.
    uni.video.readable = flags != K_AUTO && (flags & format_flags::kImages) != 0;
    uni.audio.readable = flags != K_AUTO && (flags & format_flags::kAudio) != 0;
    if (uni.kind != UniKind::Single && uni.kind != UniKind::Sequence && uni.kind != UniKind::Movie)
        SetError(UniError::Protocol);
}

// The first write that the output takes: the writer's options, and the file. A movie file that
// its writer could not set up is not left behind.
void UniCreateCheck_(UniRec& uni) {
    if (uni.created) return;
    if (uni.settings.valid) {
        // The options go to the writer before MviCreate or the first ImgSave runs.
        const WriterOptionsProc options = FFRoutines(uni.formatId).writerOptions;
        if (options != nullptr) options(uni.settings);
    }
    switch (uni.kind) {
        case UniKind::Single:
        case UniKind::Sequence:
            if (SeqSplit(uni.fileName, false, uni.seq)) {
                uni.kind = UniKind::Sequence;
            } else if (uni.video.frames > 1) {
                // A name that SeqSplit does not accept still becomes a sequence when several
                // frames are expected, numbered with as many digits as that count has.
                uni.kind = UniKind::Sequence;
                uni.seq.digits = DecimalDigits(uni.video.frames);
            }
            uni.seq.count = 0;
            break;
        case UniKind::Movie: {
            FileWriteGuard guard(uni.fileName);
            MviCreate(uni.movie, uni.fileName, uni.fps, uni.video.frames);
            for (const InfoTag& t : uni.tags) MviSetAviCustomInfo(uni.movie, t.tag, t.text);
            guard.Keep();
            break;
        }
        default: break;
    }
    // Set last, so an error raised above leaves the output marked as not created.
    uni.created = true;
}

}  // namespace

void UniCreate(UniRec& uni, const std::string& name) {
    uni = UniRec{};
    uni.formatId = FFGetFmtID(name, DescTable::Write);
    uni.kind = FFKind(uni.formatId, 1);
    uni.fileName = name;
    uni.video.frames = 1;
}

void UniSetFrames(UniRec& uni, int32_t frames) {
    uni.video.frames = frames;
    uni.kind = FFKind(uni.formatId, frames);
}

void UniSetFps(UniRec& uni, double fps) { uni.fps = fps; }

void UniSetSaveSettings(UniRec& uni, const FFSaveRec& settings) {
    uni.settings = settings;
    uni.formatId = settings.formatId;
}

void UniAddCustomInfo(UniRec& uni, std::string_view tag, std::string_view text) {
    if (uni.tags.size() >= kMaxCustomInfo) return;
    uni.tags.push_back({std::string(tag.substr(0, kMaxInfoTag)), std::string(text.substr(0, kMaxInfoText))});
}

void UniSetInterleave(UniRec& uni, int32_t frames) { uni.interleave = frames; }

void UniImgSave(UniRec& uni, const Qimg& img) {
    Monitored("ConForm.UniImgSave", [&] {
        // Taken once, before planning; later images are resized and converted to these values.
        if (!uni.imageFormatTaken) {
            uni.video.width = img.width;
            uni.video.height = img.height;
            uni.video.bypp = img.bypp;
            uni.video.bpp = img.bpp;
            uni.imageFormatTaken = true;
        }
        UniPlan_(uni);
        if (!uni.video.readable) SetError(MovieError::NotSupported);
        UniCreateCheck_(uni);
        // Resizing may change the depth, so the depth is matched after it.
        Image work;
        // Points at the caller's image until a step has to change something, so an image that
        // already fits is saved without a copy.
        const Qimg* out = &img;
        if (img.width != uni.video.width || img.height != uni.video.height) {
            ImgResize(img, *work, uni.video.width, uni.video.height);
            out = &*work;
        }
        if (out->bpp != uni.video.bpp) {
            // After a resize, source and destination are both the work image here.
            ImgConvBpp(*out, *work, uni.video.bpp);
            out = &*work;
        }
        switch (uni.kind) {
            case UniKind::Single:
                ImgSave(uni.fileName, *out, uni.formatId);
                uni.currentFrame = 1;
                break;
            case UniKind::Sequence:
                // The handle's name becomes that of the first file in the sequence.
                if (uni.seq.count == 0) uni.fileName = SeqName(uni.seq, 1);
                ImgSave(SeqName(uni.seq, int64_t{uni.seq.count} + 1), *out, uni.formatId);
                // The count rises only after a successful save. With 4 files written, item 5 is
                // saved and the count becomes 5; if the save raises an error, the next attempt
                // uses number 5 again.
                ++uni.seq.count;
                ++uni.currentFrame;
                break;
            case UniKind::Movie:
                MviImgSave(uni.movie, *out);
                uni.currentFrame = MviGetState(uni.movie).currentFrame;
                break;
            default: SetError(UniError::Protocol);
        }
    });
}

void UniSndSave(UniRec& uni, const SndRec& snd) {
    Monitored("ConForm.UniSndSave", [&] {
        if (!uni.soundFormatTaken) {
            uni.audio.pcmFormat = snd.format;
            uni.soundFormatTaken = true;
        }
        UniPlan_(uni);
        if (!uni.audio.readable) SetError(MovieError::NotSupported);
        UniCreateCheck_(uni);
        // Declared outside the conversion call because pcm may refer to it until MviSndSave
        // returns.
        Sound converted;
        const SndRec& pcm = SndInFormat(snd, uni.audio.pcmFormat, *converted);
        if (uni.kind != UniKind::Movie) SetError(UniError::Protocol);
        MviSndSave(uni.movie, pcm);
        uni.currentSample = MviGetState(uni.movie).currentSample;
    });
}

void UniClose(UniRec& uni) {
    Monitored("ConForm.UniClose", [&] {
        const UniKind kind = uni.kind;
        // A movie that never received a whole frame or sample is no file.
        FileWriteGuard unwritten(uni.fileName, FileWriteGuard::Scope::Any);
        // Handles opened for reading have created unset, so their file is kept, as are single
        // images and sequences.
        if (kind != UniKind::Movie || !uni.created || uni.currentFrame != 0 || uni.currentSample != 0) unwritten.Keep();
        // The movies are moved out and the handle reset before closing, so the handle is already
        // clear if MviClose raises an error.
        MviRec movie = std::move(uni.movie);
        MviRec alphaMovie = std::move(uni.alphaMovie);
        uni = UniRec{};
        MviClose(alphaMovie);
        if (kind == UniKind::Movie) MviClose(movie);
    });
}

}  // namespace kiv
