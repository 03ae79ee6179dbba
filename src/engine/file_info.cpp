/*
 * Turns a host's request into an examination and the examination's result into the fixed structure
 * that the host reads. SeqDetectToRange supplies the sequence limits that ExamineFile passes on to
 * UniInfo, and UniInfoToFileInfo then copies the QUniInfo field by field. No state is kept between
 * calls.
 */
#include "engine/file_info.h"

#include <cstddef>
#include <limits>

#include "engine/text_field.h"
#include "formats/uni_source.h"

namespace kiv {

namespace {

// The host reads this structure by position, so a field that is moved, resized or inserted has to
// stop the build. The eight bytes of videoSeconds start at 540, which is no multiple of 8, so the
// layout depends on a packing tighter than eight-byte alignment.
static_assert(sizeof(FileInfo) == 756);
static_assert(offsetof(FileInfo, formatName) == 264);
static_assert(offsetof(FileInfo, fileSize) == 392);
static_assert(offsetof(FileInfo, hasVideo) == 400);
static_assert(offsetof(FileInfo, videoReadable) == 404);
static_assert(offsetof(FileInfo, videoCompression) == 408);
static_assert(offsetof(FileInfo, frames) == 536);
static_assert(offsetof(FileInfo, videoSeconds) == 540);
static_assert(offsetof(FileInfo, videoBytes) == 548);
static_assert(offsetof(FileInfo, fps) == 556);
static_assert(offsetof(FileInfo, width) == 564);
static_assert(offsetof(FileInfo, height) == 568);
static_assert(offsetof(FileInfo, bypp) == 572);
static_assert(offsetof(FileInfo, bpp) == 576);
static_assert(offsetof(FileInfo, hasAudio) == 580);
static_assert(offsetof(FileInfo, audioReadable) == 584);
static_assert(offsetof(FileInfo, audioCompression) == 588);
static_assert(offsetof(FileInfo, sampleFrames) == 716);
static_assert(offsetof(FileInfo, audioSeconds) == 720);
static_assert(offsetof(FileInfo, audioBytes) == 728);
static_assert(offsetof(FileInfo, sampleRate) == 736);
static_assert(offsetof(FileInfo, channels) == 744);
static_assert(offsetof(FileInfo, bits) == 748);
static_assert(offsetof(FileInfo, blockAlign) == 752);

KivBool ToBool32(bool value) { return value ? KIV_TRUE : KIV_FALSE; }

}  // namespace

SeqRange SeqDetectToRange(int32_t seqDetect) {
    constexpr int32_t kAll = std::numeric_limits<int32_t>::max();
    switch (seqDetect) {
        case KIV_SEQ_NONE: return {1, false};
        case KIV_SEQ_DETECT_MINUS: return {kAll, true};
        // A value that is neither of the two above also lands here: it asks for a sequence of any
        // length without minus signs allowed.
        default: return {kAll, false};
    }
}

bool ExamineFile(const std::string& name, int32_t seqDetect, const FileScan& scan, QUniInfo& info) {
    const SeqRange range = SeqDetectToRange(seqDetect);
    return UniInfo(name, info, range.max, range.allowMinus, scan);
}

void UniInfoToFileInfo(const QUniInfo& info, FileInfo& result) {
    // Clears what an earlier description left in the structure before the new values go in.
    result = FileInfo{};
    CopyText(result.fileName, info.fileName);
    CopyText(result.formatName, info.displayName);
    result.fileSize = info.fileSize;
    const UniVideo& video = info.video;
    result.hasVideo = ToBool32(video.hasVideo);
    result.videoReadable = ToBool32(video.readable);
    CopyText(result.videoCompression, video.compression);
    // The figures are copied whether or not the part is present or readable, so the host has to go
    // by the two flags before it relies on them. The same holds for the sound below.
    result.frames = video.frames;
    result.videoSeconds = video.seconds;
    result.videoBytes = video.rawBytes;
    result.fps = video.fps;
    result.width = video.width;
    result.height = video.height;
    result.bypp = video.bypp;
    result.bpp = video.bpp;
    const UniAudio& audio = info.audio;
    result.hasAudio = ToBool32(audio.hasAudio);
    result.audioReadable = ToBool32(audio.readable);
    CopyText(result.audioCompression, audio.compression);
    result.sampleFrames = audio.sampleFrames;
    result.audioSeconds = audio.seconds;
    result.audioBytes = audio.rawBytes;
    result.sampleRate = audio.sampleRate;
    result.channels = audio.channels;
    result.bits = audio.bits;
    result.blockAlign = audio.blockAlign;
}

}  // namespace kiv
