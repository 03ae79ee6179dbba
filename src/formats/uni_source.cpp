/*
 * Finds out what a source file is and then loads frames, alpha planes and sound from it. UniInfo
 * runs Describe, which tries the reader suggested by the name, then the others, and may extend a
 * single image to a numbered sequence. UniOpen copies that result into a handle, and the load
 * routines branch on its kind. They share currentFrame, from which frame 0 is resolved for
 * sequences and for alpha planes.
 */
#include "formats/uni_source.h"

#include <limits>

#include "formats/descriptors.h"
#include "formats/ff_basic.h"
#include "formats/img_dispatch.h"
#include "foundation/errors.h"

namespace kiv {
namespace {

// Both parts are reset first, so the fields computed by Derive stay zero until it runs.
void CopyParts(const FFInfoRec& f, UniVideo& video, UniAudio& audio) {
    video = UniVideo{};
    video.width = f.width;
    video.height = f.height;
    video.bypp = f.bypp;
    video.bpp = f.bpp;
    video.frames = f.frames;
    video.fps = f.fps;
    video.compression = f.videoCompression;
    video.hasVideo = f.hasVideo;
    video.readable = f.videoReadable;
    audio = UniAudio{};
    audio.fileFormat = f.fileWaveFormat;
    audio.pcmFormat = f.pcmWaveFormat;
    audio.sampleFrames = f.sampleFrames;
    audio.compression = f.audioCompression;
    audio.hasAudio = f.hasAudio;
    audio.readable = f.audioReadable;
}

// A reader that reports no error but neither video nor audio has not recognised the file.
bool Found(const FFInfoRec& f) { return NoError() && (f.hasVideo || f.hasAudio); }

bool OutOfMemory() { return GetErrorGroup() == group::kMemory; }

// A reader that ran out of memory has not judged the file; another reader must not be asked in
// its place, and the failure goes on to the caller.
void StopWhenOutOfMemory() {
    if (OutOfMemory()) SetError(GetErrorGroup(), GetErrorCode());
}

// Examines the file as one format, with the error recorded rather than raised.
void TryInfo(const std::string& name, int32_t formatId, FFInfoRec& f, const FileScan& scan) {
    // The protection applies to the next call, so nothing may come between this line and FFInfo.
    MonProtectNext();
    FFInfo(name, formatId, f, scan);
}

// Counts the files of a sequence from the examined one on; the scan's callback hears of each file
// before it is counted, and once more with done set when the count is complete.
void CountSequence(QUniInfo& info, int32_t seqMax) {
    const KivFileScanProc callback = info.scan.callback;
    UniProgressRec progress{};
    // Lives outside the loop because progress.fileName points into it, and the final report after
    // the loop still passes that pointer.
    std::string current;
    int32_t count = 0;
    double size = 0;
    while (true) {
        if (callback != nullptr) {
            current = SeqName(info.seq, int64_t{count} + 1);
            progress = UniProgressRec{.fileName = current.c_str(),
                                      .index = count,
                                      .total = -1,
                                      .progress = -1.0,
                                      .done = KIV_FALSE,
                                      .abort = KIV_FALSE,
                                      .kind = 1,
                                      .userData = info.scan.userData};
            {
                const HostCall call;
                callback(&progress);
            }
            // The file just announced is not counted, but the final report is still made. An abort
            // at the first file leaves count at 0, which is stored as 1, and the kind stays
            // Single.
            if (progress.abort != 0) break;
        }
        // The first file's size is already in info.fileSize. From the second on, size holds what
        // SeqFileSize measured at the end of the previous round.
        if (++count > 1) info.fileSize += size;
        const int64_t next = int64_t{info.seq.first} + count;
        // With first = 8 and files 8, 9 and 10 present, the probes for 9 and 10 succeed, the one
        // for 11 fails, and count ends at 3. The limits are tested first, so no file beyond seqMax
        // is probed and the number stays within int32_t.
        if (count >= seqMax || next > std::numeric_limits<int32_t>::max() || !SeqFileSize(info.seq, next, size)) break;
    }
    if (callback != nullptr) {
        progress.done = KIV_TRUE;
        const HostCall call;
        callback(&progress);
    }
    info.seq.count = count > 1 ? count : 1;
    if (count > 1) {
        info.kind = UniKind::Sequence;
        info.video.frames = count;
    }
}

// Runs after CountSequence, since the frame count it multiplies may have grown there. The audio
// figures come from the PCM format that is delivered, not from the format in the file.
void Derive(QUniInfo& info) {
    UniVideo& v = info.video;
    // The cast comes first so the whole product is computed in double: 1000 frames of 1920 x 1080
    // x 3 are 6,220,800,000 bytes, too many for int32_t.
    v.rawBytes = static_cast<double>(v.frames) * v.width * v.height * v.bypp;
    v.seconds = FFCalcSeconds(v.frames, v.fps);
    UniAudio& a = info.audio;
    a.sampleRate = a.pcmFormat.samplesPerSec;
    a.channels = a.pcmFormat.channels;
    a.bits = a.pcmFormat.bitsPerSample;
    a.blockAlign = a.pcmFormat.blockAlign;
    a.rawBytes = static_cast<double>(a.sampleFrames) * a.blockAlign;
    a.seconds = FFCalcSeconds(a.sampleFrames, a.sampleRate);
}

bool Describe(const std::string& name, QUniInfo& info, int32_t seqMax, bool allowMinus, const FileScan& scan) {
    info = QUniInfo{};
    info.scan = scan;
    int32_t formatId = FFGetFmtID(name, DescTable::Read);
    FFInfoRec f;
    TryInfo(name, formatId, f, scan);
    // An aborted scan counts as described when no error is recorded. The result then has
    // scanAborted set and kind None, so callers have to look at the flag before using the rest.
    if (f.scanAborted) {
        info.scanAborted = true;
        return NoError();
    }
    // This one error ends the search at once, without asking the other readers.
    if (GetErrorGroup() == group::kFormat && GetErrorCode() == static_cast<int32_t>(FormatError::Info)) return false;
    StopWhenOutOfMemory();
    // Content sniffing: the readers in the read table's order, each tried once.
    if (!Found(f)) {
        const int32_t tried = formatId;
        for (const QffDesc& row : FFDescTable(DescTable::Read)) {
            if (row.id == tried) continue;
            TryInfo(name, row.id, f, scan);
            if (f.scanAborted) {
                info.scanAborted = true;
                return NoError();
            }
            StopWhenOutOfMemory();
            // Follows the loop, so after a match it names the reader that recognised the file
            // rather than the one suggested by the name.
            formatId = row.id;
            if (Found(f)) break;
        }
    }
    if (!Found(f)) return false;
    info.formatId = formatId;
    info.fileName = name;
    info.displayName = f.displayName;
    info.fileSize = f.fileSize;
    CopyParts(f, info.video, info.audio);
    info.maxDataRate = f.maxDataRate;
    info.kind = FFKind(formatId, info.video.frames);
    // A single image becomes a sequence only if the caller allows more than one file and its name
    // splits into a numbered pattern.
    if (info.kind == UniKind::Single && seqMax > 1 && SeqSplit(name, allowMinus, info.seq)) CountSequence(info, seqMax);
    Derive(info);
    return NoError();
}

void CheckVideo(const UniRec& uni) {
    if (!uni.video.readable) SetError(MovieError::NotSupported);
}

// The sequence item that a frame number asks for; 0 is the next one. A number below 0 would name
// a file before the sequence.
int32_t SequenceItem(const UniRec& uni, int32_t frame) {
    if (frame < 0) SetError(MovieError::InvalidFormat);
    // After frame 4, a request for 0 means item 5; in a sequence of 4 files that raises
    // EndReached.
    const int32_t item = frame == 0 ? uni.currentFrame + 1 : frame;
    if (item > uni.seq.count) SetError(MovieError::EndReached);
    return item;
}

}  // namespace

bool UniInfo(const std::string& name, QUniInfo& info, int32_t seqMax, bool allowMinus, const FileScan& scan) {
    const bool described =
        MonitoredProtected("ConForm.UniInfo", [&] { return Describe(name, info, seqMax, allowMinus, scan); });
    if (described) return true;
    // A file that could not be examined for want of memory is no file that cannot be read. The
    // failure goes on to the caller; outside every frame of an export it stays recorded for it.
    StopWhenOutOfMemory();
    // Reached with this error only when SetError returned instead of raising. Returning here keeps
    // the error from being cleared below.
    if (OutOfMemory()) return false;
    // Other failures are reduced to a warning, so the caller sees false without an error raised.
    ClearError();
    SetWarning(FileError::NotExist);
    return false;
}

void UniOpen(UniRec& uni, const QUniInfo& info) {
    Monitored("ConForm.UniOpen", [&] {
        uni = UniRec{};
        uni.formatId = info.formatId;
        uni.kind = info.kind;
        uni.fileName = info.fileName;
        uni.video = info.video;
        uni.audio = info.audio;
        // Only a movie is opened here. Single images and sequence items are opened by name at each
        // load.
        switch (info.kind) {
            case UniKind::Single: break;
            case UniKind::Sequence: uni.seq = info.seq; break;
            case UniKind::Movie: MviOpen(uni.movie, info.fileName, info.formatId, info.scan); break;
            default: SetError(UniError::Protocol);
        }
    });
}

void UniImgSetPos(UniRec& uni, int32_t frame) {
    Monitored("ConForm.UniImgSetPos", [&] {
        CheckVideo(uni);
        switch (uni.kind) {
            case UniKind::Single: break;
            // Stores the item before the wanted one, so the next load with frame 0 gets it:
            // position 5 stores 4, and the load then asks for 4 + 1. Position 0 leaves a sequence
            // where it is.
            case UniKind::Sequence: uni.currentFrame = SequenceItem(uni, frame) - 1; break;
            case UniKind::Movie: MviImgSetPos(uni.movie, frame); break;
            default: SetError(UniError::Protocol);
        }
    });
}

void UniImgLoad(UniRec& uni, Qimg& img, int32_t frame, int32_t flags) { UniImgLoad_(uni, img, frame, flags, nullptr); }

void UniImgLoad_(UniRec& uni, Qimg& img, int32_t frame, int32_t flags, Qimg* alpha) {
    Monitored("ConForm.UniImgLoad_", [&] {
        CheckVideo(uni);
        switch (uni.kind) {
            case UniKind::Single:
                ImgLoad(uni.fileName, img, uni.formatId, alpha);
                uni.currentFrame = 1;
                break;
            case UniKind::Sequence: {
                const int32_t item = SequenceItem(uni, frame);
                ImgLoad(SeqName(uni.seq, item), img, uni.formatId, alpha);
                // Updated after the load, so a failed load leaves the position unchanged.
                uni.currentFrame = item;
                break;
            }
            case UniKind::Movie:
                MviImgLoad(uni.movie, img, frame, flags, alpha);
                // The movie reader resolves frame 0 itself, so the number is taken from its state.
                uni.currentFrame = MviGetState(uni.movie).currentFrame;
                break;
            default: SetError(UniError::Protocol);
        }
    });
}

// Leaves currentFrame alone in each case, so frame 0 means the frame after the last one loaded,
// however often alpha is requested.
void UniImgLoadAlpha(UniRec& uni, Qimg& alpha, int32_t frame) {
    Monitored("ConForm.UniImgLoadAlpha", [&] {
        CheckVideo(uni);
        switch (uni.kind) {
            case UniKind::Single: {
                // ImgLoad needs an image for the colours, which are dropped here.
                Image scratch;
                ImgLoad(uni.fileName, *scratch, uni.formatId, &alpha);
                break;
            }
            case UniKind::Sequence: {
                Image scratch;
                ImgLoad(SeqName(uni.seq, SequenceItem(uni, frame)), *scratch, uni.formatId, &alpha);
                break;
            }
            case UniKind::Movie: {
                // The host's scan callback was heard while the file was opened; it is not called again.
                if (!uni.alphaMovie.file) MviOpen(uni.alphaMovie, uni.fileName, uni.formatId, FileScan{});
                // The alpha reader has its own position, so frame 0 is turned into a definite
                // number from the main one: after frame 7 it asks for 8.
                const int32_t wanted = frame == 0 ? uni.currentFrame + 1 : frame;
                MviImgLoad(uni.alphaMovie, *uni.alphaFrame, wanted, 0, &alpha);
                break;
            }
            default: SetError(UniError::Protocol);
        }
    });
}

void UniSndLoad(UniRec& uni, SndRec& snd, int32_t position, int32_t count, int32_t flags) {
    Monitored("ConForm.UniSndLoad", [&] {
        if (!uni.audio.readable) SetError(MovieError::NotSupported);
        // Sound comes only from the movie reader, so other kinds are refused even if marked as
        // having readable audio.
        if (uni.kind != UniKind::Movie) SetError(UniError::Protocol);
        MviSndLoad(uni.movie, snd, position, count, flags);
        uni.currentSample = MviGetState(uni.movie).currentSample;
    });
}

}  // namespace kiv
