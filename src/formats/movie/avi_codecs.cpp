/*
 * Keeps a list of the installed video compressors and the one codec currently chosen for writing
 * AVI files. AviCodecsInit builds the list, and AviCodecsGet does so on first use. A codec is
 * chosen with AviSetCurrentVC; AviSetVC then settles size and depth with the compressor and builds
 * the options that AviGetCompressOptions returns. If nothing was chosen, EnsureCurrent selects
 * Cinepak. All of this lives in one Registry shared by the whole program, so a change made by one
 * caller is seen by the next.
 */
#include "formats/movie/avi_codecs.h"

#include <algorithm>
#include <cctype>

#include "formats/ff_basic.h"
#include "foundation/errors.h"
#include "foundation/memory.h"
#include "foundation/trace.h"
#include "platform/video_compressors.h"

namespace kiv {
namespace {

constexpr uint32_t kUncompressed = MakeFourCC('D', 'I', 'B', ' ');
constexpr uint32_t kCinepak = MakeFourCC('c', 'v', 'i', 'd');
constexpr uint32_t kDivx = MakeFourCC('D', 'I', 'V', 'X');
constexpr uint32_t kDivxLower = MakeFourCC('d', 'i', 'v', 'x');
constexpr size_t kMaxName = 16;
constexpr size_t kMaxDescription = 128;
// A modest frame size used to ask a compressor which depths it takes when no real image is known
// yet.
constexpr int32_t kProbeWidth = 320;
constexpr int32_t kProbeHeight = 240;

// entries is the codec list and current a separate copy of the chosen codec, so changing an entry
// does not change the choice until AviSetCurrentVC is called again. options is derived from
// current by AviMakeCmpsOptions_. currentSet tells a choice already made from the state at program
// start.
struct Registry {
    std::vector<Owned<AviCodecRec>> entries;
    bool built = false;
    AviCodecRec current;
    AviCompressOptions options;
    bool currentUncompressed = false;
    bool currentSet = false;
};

Registry& Reg() {
    static Registry registry;
    return registry;
}

std::string UpperText(uint32_t fourCC) {
    std::string text = FFFourCCToStr(fourCC);
    // The cast to unsigned char is required: toupper is undefined for negative values, which a
    // code byte above 127 can give.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Does not build the list, so before AviCodecsInit it returns null for every code. The pointer is
// valid until AviCodecsRecFree.
AviCodecRec* Entry(uint32_t fourCC) {
    const int32_t i = AviCodecFind(fourCC);
    return i < 0 ? nullptr : Reg().entries[static_cast<size_t>(i)].get();
}

bool CanEncode(uint32_t fourCC, int32_t width, int32_t height, int32_t bpp) {
    // Uncompressed frames need no compressor and are accepted at any size and depth.
    if (AVIChk4FullFrames_(fourCC)) return true;
    const auto compressor = VideoCompressor::Open(fourCC);
    FrameFormat out;
    return compressor && compressor->Propose(FrameFormat{width, height, bpp, 0}, out);
}

bool AviCodecIsEncoder_(uint32_t fourCC) {
    // One accepted depth is enough to count as an encoder.
    for (const int32_t bpp : {24, 16, 8})
        if (CanEncode(fourCC, kProbeWidth, kProbeHeight, bpp)) return true;
    return false;
}

// A value of the host's in the compressor's units; what does not fit 32 bits saturates.
int32_t Scaled(int32_t value, int64_t factor) {
    // Multiplied in 64 bits before the limit is applied: a quality of 75 becomes 7500, and a data
    // rate of 3000000 times 1024 stops at 2147483647.
    return static_cast<int32_t>(std::clamp<int64_t>(value * factor, INT32_MIN, INT32_MAX));
}

void AviMakeCmpsOptions_() {
    Registry& r = Reg();
    const AviCodecRec& c = r.current;
    r.options = AviCompressOptions{c.fourCC,
                                   c.keyFrameRate,
                                   Scaled(c.quality, 100),
                                   Scaled(c.dataRate, 1024),
                                   kAviOptionKeyFrames | kAviOptionValid,
                                   {}};
    if (!r.currentUncompressed) {
        // A state stored in the record wins; otherwise a compressor is opened just to ask for its
        // own.
        if (!c.state.empty()) {
            r.options.parameters = c.state;
        } else if (const auto compressor = VideoCompressor::Open(c.fourCC)) {
            r.options.parameters = compressor->State();  // the compressor's present state
        }
    }
    // The data rate is announced only when one is set, and never for MRLE.
    if (r.options.bytesPerSecond > 0 && !AVIChk4MRLE_(c.fourCC)) r.options.flags |= kAviOptionDataRate;
}

// The current codec from load on: Cinepak with its defaults and the depth of the probe.
void EnsureCurrent() {
    Registry& r = Reg();
    if (r.currentSet) return;
    r.currentSet = true;
    AviCodecRec rec;
    AviCodecRecInit(rec, kCinepak);
    AviSetCurrentVC(rec);
}

}  // namespace

void AviCodecsRecFree() {
    Reg().entries.clear();
    Reg().built = false;
}

void AviCodecsInit() {
    Monitored("FF_AVI.AviCodecsInit", [] {
        // Rebuilding starts from an empty list, so entries do not double and values set in the old
        // ones are lost.
        AviCodecsRecFree();
        Registry& r = Reg();
        for (const CompressorInfo& info : InstalledCompressors()) {
            // The limit applies to compressors only; the uncompressed entry is added after the
            // loop in any case.
            if (static_cast<int32_t>(r.entries.size()) >= kMaxRegisteredCompressors) break;
            LogText("AVI Codec Info: " + FFFourCCToStr(info.fourCC));
            const auto compressor = VideoCompressor::Open(info.fourCC);
            if (!compressor) continue;
            auto rec = MemNew<AviCodecRec>(1211, "FF_AVI.AviCodecsInit.aviCodecsRec[aviCodecsNum]");
            // index counts from 1, while AviCodecFind returns positions from 0.
            rec->index = static_cast<int32_t>(r.entries.size()) + 1;
            rec->fourCC = info.fourCC;
            rec->name = info.name.substr(0, kMaxName);
            rec->description = info.description.substr(0, kMaxDescription);
            rec->hasAbout = info.hasAbout;
            rec->hasConfigure = info.hasConfigure;
            rec->qualitySettable = info.quality;
            rec->keyFramesSettable = info.keyFrames;
            rec->dataRateSettable = info.dataRate || info.quality;
            rec->encoder = AviCodecIsEncoder_(info.fourCC);
            rec->keyFrameRate = info.defaultKeyFrameRate;
            // Compressors count quality in hundredths of the unit kept here, so 7500 is stored as
            // 75; Scaled reverses this.
            rec->quality = info.defaultQuality / 100;
            rec->state = compressor->State();
            r.entries.push_back(std::move(rec));
        }
        // Placed last, this entry guarantees that a built list is never empty and that
        // uncompressed output can be chosen.
        auto none = MemNew<AviCodecRec>(1212, "FF_AVI.AviCodecsInit.aviCodecsRec[aviCodecsNum]");
        none->index = static_cast<int32_t>(r.entries.size()) + 1;
        none->fourCC = kUncompressed;
        none->name = "Uncompressed";
        none->description = "Full Frames, Uncompressed";
        none->keyFrameRate = 1;
        none->encoder = true;
        r.entries.push_back(std::move(none));
        // Set only after the list is complete.
        r.built = true;
    });
}

int32_t AviCodecsGet(std::vector<AviCodecRec>& out, int32_t width, int32_t height, int32_t bpp) {
    return Monitored("FF_AVI.AviCodecsGet", [&] {
        if (!Reg().built) AviCodecsInit();
        out.clear();
        for (const auto& entry : Reg().entries) {
            // The verdict and proposed sizes are stored in the shared entry before it is copied.
            // Without a full set of sizes, the copies carry what the last check left there.
            if (width >= 1 && height >= 1 && bpp >= 1)
                entry->compatible = AviCodecCheck_(entry->fourCC, width, height, bpp, entry->proposedWidth,
                                                   entry->proposedHeight, entry->depth) &&
                                    entry->encoder;
            out.push_back(*entry);
        }
        return static_cast<int32_t>(out.size());
    });
}

int32_t AviCodecFind(uint32_t fourCC) {
    const auto& entries = Reg().entries;
    // Compares the exact code, so DIVX and divx are different codecs here, unlike in the AVIChk4
    // functions.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i]->fourCC == fourCC) return static_cast<int32_t>(i);
    return -1;
}

void AviCodecRecInit(AviCodecRec& rec, uint32_t fourCC) {
    Monitored("FF_AVI.AviCodecRecInit", [&] {
        rec = AviCodecRec{};
        // A listed codec brings the values stored in its entry; one that is not listed gets the
        // compressor's defaults, or the record's own if it is not installed.
        if (const AviCodecRec* entry = Entry(fourCC)) {
            rec = *entry;
        } else {
            rec.fourCC = fourCC;
            AviCodecKeyFrameRate(fourCC, rec.keyFrameRate);
            AviCodecQuality(fourCC, rec.quality);
        }
        // Takes the deepest accepted format. An uncompressed codec accepts the first, 32.
        for (const int32_t depth : {32, 24, 16, 8})
            if (AviCodecCanEncodeEx_(fourCC, kProbeWidth, kProbeHeight, depth)) {
                rec.depth = depth;
                break;
            }
    });
}

// This setter and the three after it write to the caller's record and to the registry entry. Both
// are needed: AviSetCurrentVC reloads the record from the entry, so a value written to the record
// alone would be lost there.
void AviCodecRecSetKeyFrameRate(AviCodecRec& rec, int32_t value) {
    rec.keyFrameRate = value;
    if (AviCodecRec* entry = Entry(rec.fourCC)) entry->keyFrameRate = value;
}

void AviCodecRecSetQuality(AviCodecRec& rec, int32_t value) {
    rec.quality = value;
    if (AviCodecRec* entry = Entry(rec.fourCC)) entry->quality = value;
}

void AviCodecRecSetDataRate(AviCodecRec& rec, int32_t value) {
    rec.dataRate = value;
    if (AviCodecRec* entry = Entry(rec.fourCC)) entry->dataRate = value;
}

void AviCodecRecSetState(AviCodecRec& rec, const std::vector<uint8_t>& state) {
    rec.state = state;
    if (AviCodecRec* entry = Entry(rec.fourCC)) entry->state = state;
}

bool AviSetCurrentVC(AviCodecRec& rec) {
    Registry& r = Reg();
    r.currentSet = true;
    // The entry overwrites the caller's record as well, so after the call rec shows what was
    // really chosen. The compress options stay as they were until AviSetVC_ rebuilds them.
    if (const AviCodecRec* entry = Entry(rec.fourCC)) rec = *entry;
    r.current = rec;
    r.currentUncompressed = AVIChk4FullFrames_(rec.fourCC);
    return r.currentUncompressed;
}

AviCodecRec AviGetCurrentVC() {
    EnsureCurrent();
    return Reg().current;
}

int32_t AviGetVCBpp() {
    EnsureCurrent();
    return Reg().current.depth;
}

const AviCompressOptions& AviGetCompressOptions() {
    EnsureCurrent();
    return Reg().options;
}

void AviSetVC_(int32_t width, int32_t height, int32_t bpp) {
    Monitored("FF_AVI.AviSetVC_", [&] {
        EnsureCurrent();
        AviCodecRec& c = Reg().current;
        if (!Reg().currentUncompressed) {
            int32_t ow = 0, oh = 0, obpp = 0;
            // Two questions are asked: which format the compressor proposes for these frames, and
            // whether it accepts that proposal as input, since AviCodecCheck_ may have rounded the
            // size.
            if (!AviCodecCheck_(c.fourCC, width, height, bpp, ow, oh, obpp) ||
                !AviCodecCanEncodeEx_(c.fourCC, ow, oh, obpp))
                SetError(AviError::CannotInitCodec);
            c.proposedWidth = ow;
            c.proposedHeight = oh;
            c.depth = obpp;
        } else {
            c.proposedWidth = width;
            c.proposedHeight = height;
            c.depth = bpp;
        }
        if (c.depth == 16) c.depth = 15;  // plain pixels of 16 bits are 5-5-5 in an AVI file
        // Comes last because the options are built from the current codec; a failed negotiation
        // raises its error before this point.
        AviMakeCmpsOptions_();
    });
}

// Tries the current codec, then Cinepak at 24 bits, then uncompressed frames at the depth asked
// for. A fallback replaces the current codec for good, so a caller that needs to know what will be
// written must read AviGetCurrentVC afterwards.
void AviSetVC(int32_t width, int32_t height, int32_t bpp) {
    Monitored("FF_AVI.AviSetVC", [&] {
        auto attempt = [&](int32_t depth) {
            // Requested anew for each attempt, so that a failure is reported through NoError and
            // the next codec gets its turn.
            MonProtectNext();
            AviSetVC_(width, height, depth);
            return NoError();
        };
        if (attempt(bpp)) return;
        AviCodecRec fallback;
        AviCodecRecInit(fallback, kCinepak);
        AviSetCurrentVC(fallback);
        if (attempt(24)) return;
        AviCodecRecInit(fallback, kUncompressed);
        AviSetCurrentVC(fallback);
        if (attempt(bpp)) return;
        // The attempts were protected, so the last one's error is raised again here for the
        // caller.
        SetError(GetErrorGroup(), GetErrorCode());
    });
}

bool AviCodecCheck_(uint32_t fourCC, int32_t width, int32_t height, int32_t bpp, int32_t& ow, int32_t& oh,
                    int32_t& obpp) {
    return Monitored("FF_AVI.AviCodecCheck_", [&] {
        if (AVIChk4FullFrames_(fourCC)) {
            ow = width;
            oh = height;
            obpp = bpp;
            return true;
        }
        const auto compressor = VideoCompressor::Open(fourCC);
        FrameFormat out;
        // On refusal the three outputs keep their former values, so they are meaningful only when
        // the result is true.
        if (!compressor || !compressor->Propose(FrameFormat{width, height, bpp, 0}, out) || out.width < 1 ||
            out.height < 1 || out.bpp < 1)
            return false;
        ow = out.width;
        oh = out.height;
        obpp = out.bpp;
        if (fourCC == kDivx || fourCC == kDivxLower) {  // to the nearest multiple of 4, halves upwards
            // A width of 321 becomes 320 and 322 becomes 324.
            ow = (ow + 2) / 4 * 4;
            oh = (oh + 2) / 4 * 4;
        }
        return true;
    });
}

bool AviCodecCanEncodeEx_(uint32_t fourCC, int32_t width, int32_t height, int32_t bpp) {
    return CanEncode(fourCC, width, height, bpp);
}

bool AviCodecKeyFrameRate(uint32_t fourCC, int32_t& rate) {
    const CompressorInfo* info = FindCompressor(fourCC);
    // rate is left alone when no compressor is found, which lets AviCodecRecInit keep its default.
    // AviCodecQuality works the same way.
    if (info != nullptr) rate = info->defaultKeyFrameRate;
    return info != nullptr;
}

bool AviCodecQuality(uint32_t fourCC, int32_t& quality) {
    const CompressorInfo* info = FindCompressor(fourCC);
    if (info != nullptr) quality = info->defaultQuality / 100;
    return info != nullptr;
}

bool AVIChk4FullFrames_(uint32_t fourCC) {
    const std::string text = UpperText(fourCC);
    // Code 0 also means uncompressed. The trailing space belongs to the four characters and must
    // be kept in the comparison.
    return fourCC == 0 || text == "DIB " || text == "RAW " || text == "RGB ";
}

bool AVIChk4MRLE_(uint32_t fourCC) { return UpperText(fourCC) == "MRLE"; }

bool AVIChk4Video1_(uint32_t fourCC) {
    const std::string text = UpperText(fourCC);
    return text == "MSVC" || text == "CRAM" || text == "WHAM";
}

std::string AVIGetVideoName(uint32_t fourCC) {
    std::string text = fourCC != 0 ? "(" + FFFourCCToStr(fourCC) + ") " : std::string();
    if (AVIChk4FullFrames_(fourCC)) return text + "Full frames, uncompressed";
    // The three Video 1 codes share one compressor and are looked up under a single code, while
    // the text still shows the file's own. An unknown abcd gives "(abcd) Unknown codec", and code
    // 0 gives no parentheses at all.
    const CompressorInfo* info = FindCompressor(AVIChk4Video1_(fourCC) ? MakeFourCC('m', 's', 'v', 'c') : fourCC);
    return text + (info != nullptr && !info->description.empty() ? info->description : "Unknown codec");
}

}  // namespace kiv
