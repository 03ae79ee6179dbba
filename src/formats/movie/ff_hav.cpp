// HAV: the header, the page table and index pages, opening, creating, closing and describing.
#include "formats/movie/ff_hav.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>

#include "formats/img_dispatch.h"
#include "formats/movie/ff_hav_file.h"
#include "foundation/errors.h"
#include "media/sound.h"

namespace kiv {
namespace {

using namespace hav;

constexpr std::array<uint8_t, 4> kMagic{'H', 'A', 'V', 0x1A};
constexpr uint32_t kVersion = 97;

// Settings shared by all HAV files of the process. HAVFile::Create copies the key frame distance
// into its header, so a later change leaves files already being written as they are.
int32_t havMethod = kHavFast;
int32_t havKeyFrameEvery = 25;

void ParseHeader(std::span<const uint8_t> bytes, Header& h) {
    ByteReader r(bytes, MovieError::InvalidFormat);
    r.Skip(12);  // magic, header size and version
    h.width = r.I32LE();
    h.height = r.I32LE();
    h.bypp = r.I32LE();
    h.codec = r.U32LE();
    h.frames = r.I32LE();
    h.keyEvery = r.I32LE();
    const uint64_t fpsBits = r.U32LE() | uint64_t{r.U32LE()} << 32;
    h.fps = std::bit_cast<double>(fpsBits);
    h.audioFlags = r.U32LE();
    h.sampleRate = r.U32LE();
    h.firstAudio = r.U32LE();
    h.smallFrame = r.U32LE();
    h.totalSamples = r.I32LE();
}

// The values that the reader depends on; anything else is a damaged file.
void CheckHeader(const Header& h) {
    // A file may hold sound alone, so sizes are judged only when there are frames, and the sample
    // rate only when there is sound.
    bool ok = h.frames >= 0 && h.frames <= kMaxFrameCount && h.keyEvery >= 0 && h.totalSamples >= 0;
    if (h.frames > 0) {
        // The limit is divided by bypp instead of multiplying the left side, which could overflow
        // 64 bits. The earlier test for bypp >= 1 stops the chain before a division by 0.
        ok = ok && h.width >= 1 && h.height >= 1 && h.bypp >= 1 && h.bypp <= 3 &&
             int64_t{h.width} * h.height <= (kMaxOffset - 2 * kReadSlack) / h.bypp;
    }
    if (h.audioFlags != 0) ok = ok && h.sampleRate >= 1 && h.sampleRate <= 1000000;
    if (!ok) SetError(MovieError::InvalidFormat);
}

}  // namespace

namespace hav {

// Little-endian; out must have four bytes from pos on.
void StoreU32(std::span<uint8_t> out, size_t pos, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) out[pos + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The order of the fields must match ParseHeader and the size kHeaderBytes, since Open reads them
// back by position.
void HAVFile::WriteHeader_() {
    ByteWriter out(3101, "FF_HAV.HAVClose.header");
    out.Bytes(kMagic);
    out.U32LE(static_cast<uint32_t>(kHeaderBytes));
    out.U32LE(kVersion);
    out.U32LE(static_cast<uint32_t>(hdr_.width));
    out.U32LE(static_cast<uint32_t>(hdr_.height));
    out.U32LE(static_cast<uint32_t>(hdr_.bypp));
    out.U32LE(hdr_.codec);
    out.U32LE(static_cast<uint32_t>(hdr_.frames));
    out.U32LE(static_cast<uint32_t>(hdr_.keyEvery));
    // The rate is stored as the bits of the double, low half first, so no precision is lost.
    const auto fpsBits = std::bit_cast<uint64_t>(hdr_.fps);
    out.U32LE(static_cast<uint32_t>(fpsBits));
    out.U32LE(static_cast<uint32_t>(fpsBits >> 32));
    out.U32LE(hdr_.audioFlags);
    out.U32LE(hdr_.sampleRate);
    out.U32LE(hdr_.firstAudio);
    out.U32LE(hdr_.smallFrame);
    out.U32LE(static_cast<uint32_t>(hdr_.totalSamples));
    file_.Seek(0);
    file_.Write(out.Data());
}

void HAVFile::LoadPage_(int32_t page) {
    Monitored("FF_HAV.HAVUpdateVP_", [&] {
        // One page is held at a time, so neighbouring frames cost no further reads.
        if (page == loadedPage_) return;
        // Offset 0 holds the file header, so it can never be a page; here it marks a page that
        // does not exist.
        if (pages_[static_cast<size_t>(page)] == 0) SetError(MovieError::InvalidFormat);
        Buffer<uint8_t> bytes(kPageBytes, 3102, "FF_HAV.HAVUpdateVP_.page");
        file_.Seek(pages_[static_cast<size_t>(page)]);
        file_.Read(bytes.span());
        ByteReader r(bytes.span(), MovieError::InvalidFormat);
        // Braced initialisers are evaluated left to right, so the three reads follow the order in
        // the file.
        for (Entry& e : page_) e = Entry{r.U32LE(), r.U32LE(), r.U32LE()};
        // Changes only after the whole page has been read, so page_ and its number always belong
        // together.
        loadedPage_ = page;
    });
}

void HAVFile::WritePage_() {
    Buffer<uint8_t> bytes(kPageBytes, 3103, "FF_HAV.HAVImgSave.page");
    for (size_t i = 0; i < page_.size(); ++i) {
        StoreU32(bytes.span(), i * kEntryBytes, page_[i].offset);
        StoreU32(bytes.span(), i * kEntryBytes + 4, page_[i].firstRead);
        StoreU32(bytes.span(), i * kEntryBytes + 8, page_[i].flags);
    }
    // Writes back to the offset the table already gives for the page in memory, so that offset
    // must be set beforehand.
    file_.Seek(pages_[static_cast<size_t>(loadedPage_)]);
    file_.Write(bytes.span());
}

const Entry& HAVFile::EntryOf_(int32_t frame) {
    // Frames count from 1 and entries from 0: with N entries a page, frame N is the last of page 0
    // and N + 1 the first of page 1. The reference returned points into page_ and changes meaning
    // when another page is loaded.
    LoadPage_((frame - 1) / kPageEntries);
    return page_[static_cast<size_t>((frame - 1) % kPageEntries)];
}

int32_t HAVFile::NearestKeyFrame_(int32_t frame) const {
    // With no key distance, frame 1 is the only point to start decoding from.
    if (hdr_.keyEvery == 0) return 1;
    const int32_t f = std::clamp(frame, 1, std::max(hdr_.frames, 1));
    // Integer division rounds down to the start of the group: at a distance of 25, frame 60 gives
    // 51, frame 26 gives 26 and frame 25 gives 1.
    return (f - 1) / hdr_.keyEvery * hdr_.keyEvery + 1;
}

void HAVFile::Open(const std::string& name) {
    Monitored("FF_HAV.HAVOpen", [&] {
        file_.Open(name, file_flags::kRead);
        fileSize_ = file_.Size();
        std::array<uint8_t, kHeaderBytes> head{};
        const std::span<uint8_t> bytes(head);
        if (fileSize_ < 8) SetError(MovieError::InvalidFormat);
        // Magic and header size are read first, so a header of another length is reported as not
        // supported rather than as damaged.
        file_.Read(bytes.first(8));
        if (!std::equal(kMagic.begin(), kMagic.end(), head.begin())) SetError(MovieError::InvalidFormat);
        ByteReader r(bytes, MovieError::InvalidFormat);
        r.Seek(4);
        if (r.U32LE() != kHeaderBytes) SetError(MovieError::NotSupported);
        if (fileSize_ < kHeaderBytes) SetError(MovieError::InvalidFormat);
        file_.Read(bytes.subspan(8));
        // r views the same array and now stands at offset 8, which the read just before has
        // filled; swapping the two lines would test a zero.
        if (r.U32LE() != kVersion) SetError(MovieError::NotSupported);
        ParseHeader(head, hdr_);
        // Must come before the page table and the frame size, which rely on the checked values.
        CheckHeader(hdr_);
        // The page table follows the header directly and is read only for a file with frames.
        // Loading page 0 at once exposes a bad first page here instead of at the first frame.
        if (hdr_.frames > 0) {
            Buffer<uint8_t> table(kPageTableBytes, 3104, "FF_HAV.HAVOpen.pages");
            file_.Read(table.span());
            ByteReader t(table.span(), MovieError::InvalidFormat);
            for (uint32_t& p : pages_) p = t.U32LE();
            LoadPage_(0);
        }
        prediction_ = (hdr_.codec & codec::kPredict) != 0;
        frameSize_ = hdr_.frames > 0 ? int64_t{hdr_.width} * hdr_.height * hdr_.bypp : 0;
        if (hdr_.audioFlags != 0)
            SndMakePcmFormat(wave_, static_cast<int32_t>(hdr_.sampleRate),
                             (hdr_.audioFlags & audio::kStereo) != 0 ? 2 : 1,
                             (hdr_.audioFlags & audio::kPcm16) == audio::kPcm16 ? 16 : 8);
    });
}

void HAVFile::Create(const std::string& name, double fps) {
    Monitored("FF_HAV.HAVCreate", [&] {
        std::error_code ignored;
        if (std::filesystem::exists(name, ignored)) FDelete(name);
        file_.Open(name, file_flags::kCreate);
        // Taken from the shared setting now. The header itself is not written until Close.
        hdr_.keyEvery = havKeyFrameEvery;
        hdr_.fps = fps;
        writing_ = true;
    });
}

MviState HAVFile::State() const {
    MviState s;
    s.width = hdr_.width;
    s.height = hdr_.height;
    s.bypp = hdr_.bypp;
    s.bpp = 8 * hdr_.bypp;
    s.fps = hdr_.fps;
    s.frameCount = hdr_.frames;
    s.currentFrame = position_;
    s.currentSample = samples_;
    s.writing = writing_;
    s.hasAudio = hdr_.audioFlags != 0;
    s.waveFormat = wave_;
    return s;
}

// position_ is one less than the frame wanted next: SetPos(1) stores 0. Values outside the movie
// are pulled to its ends.
void HAVFile::SetPos(int32_t frame) { position_ = std::clamp(frame - 1, 0, hdr_.frames); }

void HAVFile::Close() {
    Monitored("FF_HAV.HAVClose", [&] {
        frame_.Free();
        readBuf_.Free();
        prev_.Free();
        predict_.Free();
        out_.Free();
        audioBuf_.Free();
        // A reader just frees its buffers and closes. A writer stores the header last, when the
        // frame and sample counts are final.
        if (writing_) {
            WriteHeader_();
            // The page being filled exists only in memory, so it is written here, followed by the
            // table, which goes right after the header where Open expects it.
            if (headerWritten_) {
                WritePage_();
                Buffer<uint8_t> table(kPageTableBytes, 3105, "FF_HAV.HAVClose.pages");
                for (size_t i = 0; i < pages_.size(); ++i) StoreU32(table.span(), 4 * i, pages_[i]);
                file_.Seek(kHeaderBytes);
                file_.Write(table.span());
            }
        }
        file_.Close();
    });
}

}  // namespace hav

// Any value other than the two methods changes nothing, so such a call simply returns the current
// setting.
int32_t HAVSetMethod(int32_t value) {
    if (value == kHavBest || value == kHavFast) havMethod = value;
    return havMethod;
}

int32_t HAVSetKeyFrameEvery(int32_t value) {
    // K_AUTO keeps the present distance. Negative values become 0, which NearestKeyFrame_ takes as
    // a movie with frame 1 as its only key frame.
    if (value != K_AUTO) havKeyFrameEvery = std::max(value, 0);
    return havKeyFrameEvery;
}

void HAVWriterOptions(const FFSaveRec& settings) {
    HAVSetMethod(settings.codec);
    HAVSetKeyFrameEvery(settings.keyFrameRate);
}

Owned<MviFile> HAVOpen(const std::string& name, const FileScan& /*scan*/) {
    Owned<HAVFile> file = MemNew<HAVFile>(3106, "ConForm.MviOpen.mf.HAV");
    file->Open(name);
    return file;
}

Owned<MviFile> HAVCreate(const std::string& name, double fps, int32_t /*frames*/) {
    Owned<HAVFile> file = MemNew<HAVFile>(3107, "ConForm.MviCreate.mf.HAV");
    file->Create(name, fps);
    return file;
}

// Opens the file like a reader, which also checks header and first page, but decodes no frame.
// Video and sound fields are filled separately, as either may be absent.
void HAVInfo(const std::string& name, FFInfoRec& info) {
    Monitored("FF_HAV.HAVInfo", [&] {
        HAVFile file;
        file.Open(name);
        const Header& h = file.header();
        info.fileSize = static_cast<double>(file.fileSize());
        if (h.frames > 0) {
            info.width = h.width;
            info.height = h.height;
            info.bypp = h.bypp;
            info.bpp = 8 * h.bypp;
            info.frames = h.frames;
            info.fps = h.fps;
            constexpr std::array<const char*, 3> kCodecs{"HAV BEST codec", "HAV FAST codec", "HAV BEST-P codec"};
            // The codec number indexes the names; a number beyond them is shown as not available.
            info.videoCompression = h.codec < kCodecs.size() ? kCodecs[h.codec] : "N/A";
            info.hasVideo = true;
            info.videoReadable = true;
        }
        if (h.audioFlags != 0) {
            // The sound is stored as plain PCM, so the format in the file and the one delivered
            // are the same.
            info.fileWaveFormat = file.wave();
            info.pcmWaveFormat = file.wave();
            info.audioCompression = kUncompressedAudioText;
            info.sampleFrames = h.totalSamples;
            info.hasAudio = true;
            info.audioReadable = true;
        }
        file.Close();
    });
}

}  // namespace kiv
