/*
 * Reads and writes FLIC animations through a single class that acts either as reader or as writer.
 * A load decodes frames in file order onto a canvas the object keeps, because a delta needs the
 * frame before it, then copies canvas and palette to the caller; going back means decoding again
 * from the first frame. A save opens the disk file at the first frame, appends each frame coded
 * against the previous one and keeps the first image. Closing a writer appends the ring frame and
 * rewrites the header, so the count and size are right only after that.
 */
#include "formats/movie/ff_flc.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "formats/ff_basic.h"
#include "formats/ff_bounds.h"
#include "formats/movie/flc_codec.h"
#include "foundation/bytes.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "media/image.h"

namespace kiv {
namespace {

constexpr int64_t kHeaderBytes = 128;
constexpr int64_t kFrameHeaderBytes = 16;
constexpr int64_t kChunkHeaderBytes = 6;
constexpr uint16_t kMagicFli = 0xAF11;
constexpr uint16_t kMagicFlc = 0xAF12;
constexpr uint16_t kFrameType = 0xF1FA;
// Width, height and frame count are 16-bit header fields, so 65535 is the limit for each when
// writing.
constexpr int32_t kMaxCount = std::numeric_limits<uint16_t>::max();

// Header fields as written.
namespace field {
constexpr size_t kSize = 0;
constexpr size_t kMagic = 4;
constexpr size_t kFrames = 6;
constexpr size_t kWidth = 8;
constexpr size_t kHeight = 10;
constexpr size_t kDepth = 12;
constexpr size_t kFlags = 14;
constexpr size_t kSpeed = 16;
constexpr size_t kAspectX = 38;
constexpr size_t kAspectY = 40;
constexpr size_t kFrame1 = 80;
constexpr size_t kFrame2 = 84;
}  // namespace field

// Calls take(type, data) for each of the chunks of a frame's body, as far as the body holds them.
template <class Take>
void ForEachChunk(std::span<const uint8_t> body, uint16_t chunks, Take&& take) {
    size_t pos = 0;
    // Stops at the stated count or when no whole chunk header is left, whichever comes first, so a
    // count too high for the body does no harm.
    for (uint16_t i = 0; i < chunks && pos + kChunkHeaderBytes <= body.size(); ++i) {
        ByteReader c(body.subspan(pos, kChunkHeaderBytes), ImageError::InvalidFormat);
        const uint32_t chunkSize = c.U32LE();
        const uint16_t type = c.U16LE();
        // A size below the header's own six bytes would give a negative data length, and a size of
        // 0 would never advance.
        if (chunkSize < kChunkHeaderBytes) break;
        // A chunk that claims too much is cut to the body: size 100 at position 0 of a 60-byte
        // body yields 54 data bytes and ends the walk.
        const size_t end = std::min<size_t>(body.size(), pos + chunkSize);
        take(type, body.subspan(pos + kChunkHeaderBytes, end - pos - kChunkHeaderBytes));
        pos = end;
    }
}

void Put16(std::span<uint8_t> b, size_t pos, uint32_t v) {
    b[pos] = static_cast<uint8_t>(v);
    b[pos + 1] = static_cast<uint8_t>(v >> 8);
}
// Low half first, which together with Put16 gives little-endian order. The caller must leave four
// bytes from pos on.
void Put32(std::span<uint8_t> b, size_t pos, uint32_t v) {
    Put16(b, pos, v & 0xFFFF);
    Put16(b, pos + 2, v >> 16);
}

// FLI files count their speed in 1/70 s, FLC files in milliseconds; the rate is kept to one
// decimal.
double FramesPerSecond(uint32_t speed, const std::string& name) {
    // Speed 0 means no rate and must not reach the division.
    if (speed == 0) return 0;
    std::string ext = std::filesystem::path(name).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The unit follows the file's extension in any letter case, not the magic number: speed 5 in a
    // .fli gives 14 frames a second, speed 30 in any other file 33.3.
    const bool fli = ext == ".fli";
    return std::nearbyint((fli ? 70.0 : 1000.0) / speed * 10) * 0.1;
}

// Milliseconds per frame, to the nearest integer; 0 for no rate, and the field's largest value for
// a rate too slow for it.
uint32_t Speed(double fps) {
    // Written as a negation so that NaN gives 0 too.
    if (!(fps > 0)) return 0;
    // 30 frames a second become 33 ms. The comparison below comes before the cast, since
    // converting a double beyond the integer's range is undefined.
    const double ms = std::nearbyint(1000 / fps);
    return ms < static_cast<double>(std::numeric_limits<uint32_t>::max()) ? static_cast<uint32_t>(ms)
                                                                          : std::numeric_limits<uint32_t>::max();
}

// One object serves one file in one direction, and writing_ tells which. The reader relies on
// frame_, pal_, next_ and done_ moving together; the writer on header_, prev_, lastPal_ and done_.
class FLCFile final : public MviFile {
public:
    void Open(const std::string& name);
    void Create(const std::string& name, double fps);

    MviState State() const override;
    // Only notes the place; decoding waits for the next load. SetPos(5) stores 4, so ImgLoad with
    // frame 0 then delivers frame 5.
    void SetPos(int32_t frame) override { position_ = std::max(frame - 1, 0); }
    void ImgLoad(Qimg& img, int32_t frame, int32_t flags, Qimg* alpha) override;
    void ImgSave(const Qimg& img) override;
    void Close() override;

    int64_t fileSize() const { return fileSize_; }

private:
    void Rewind_();
    void LoadNext_();
    void StartCanvas_(std::span<const uint8_t> body, uint16_t chunks);
    void DecodeChunk_(uint16_t type, std::span<const uint8_t> data);
    void SaveFrame_(const Qimg& src);

    OpenFile file_;
    // In a writer this stays in memory until Close: several methods fill in their fields as the
    // values become known.
    std::array<uint8_t, kHeaderBytes> header_{};
    std::string name_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t frames_ = 0;  // reader: the header's count
    double fps_ = 0;
    int32_t position_ = 0;         // the frame last delivered, or set by SetPos
    int32_t done_ = 0;             // reader: frames decoded into frame_, -1 after a fault; writer: frames saved
    int64_t next_ = kHeaderBytes;  // offset of the next frame chunk
    int64_t fileSize_ = 0;
    bool writing_ = false;

    // A reader decodes into a frame of its own, so that any order of loads gives the frames of
    // reading from the start.
    Buffer<uint8_t> frame_;
    std::array<uint8_t, 768> pal_{};
    Buffer<uint8_t> body_;

    // Writer: the first frame for the ring frame, the previous frame and the last palette written.
    Image first_;
    Buffer<uint8_t> prev_;
    std::array<uint8_t, 768> lastPal_{};
};

void FLCFile::Open(const std::string& name) {
    Monitored("FF_FLC.FLCOpen", [&] {
        file_.Open(name, file_flags::kRead);
        fileSize_ = file_.Size();
        if (fileSize_ < kHeaderBytes) SetError(ImageError::InvalidFormat);
        file_.Read(header_);
        ByteReader r(header_, ImageError::InvalidFormat);
        // The magic, frame count, width and height lie next to each other from offset 4, so one
        // seek serves all four reads.
        r.Seek(field::kMagic);
        const uint16_t magic = r.U16LE();
        if (magic != kMagicFli && magic != kMagicFlc) SetError(ImageError::InvalidFormat);
        frames_ = r.U16LE();
        width_ = r.U16LE();
        height_ = r.U16LE();
        r.Seek(field::kSpeed);
        fps_ = FramesPerSecond(r.U32LE(), name);
    });
}

MviState FLCFile::State() const {
    MviState s;
    s.width = width_;
    s.height = height_;
    s.bypp = 1;
    s.bpp = 8;
    s.fps = fps_;
    // A writer reports the frames saved so far for both count and position, as its header count is
    // not filled in until Close.
    s.frameCount = writing_ ? done_ : frames_;
    s.currentFrame = writing_ ? done_ : position_;
    s.writing = writing_;
    return s;
}

void FLCFile::Rewind_() {
    // The sizes come unchecked from Open, which lets a file with a zero size be described;
    // decoding needs both to be at least 1.
    if (width_ < 1 || height_ < 1) SetError(ImageError::InvalidFormat);
    // Frames may change only part of the palette, so a new run must begin from the same black one.
    // The canvas is reset by StartCanvas_ when done_ is 0.
    pal_.fill(0);
    next_ = kHeaderBytes;
    done_ = 0;
}

void FLCFile::ImgLoad(Qimg& img, int32_t frame, int32_t /*flags*/, Qimg* /*alpha*/) {
    Monitored("FF_FLC.FLCLoad", [&] {
        if (frame < 0 || frame > frames_) SetError(MovieError::InvalidFormat);
        // Frame 0 asks for the one after position_.
        const int32_t target = frame == 0 ? position_ + 1 : frame;
        if (target > frames_) SetError(FlicError::EndReached);
        // Start over when there is no canvas, after a fault, or when the target lies behind. With
        // 10 frames decoded, target 4 decodes frames 1 to 4 again, target 12 decodes two more, and
        // target 10 just copies the canvas.
        if (frame_.empty() || done_ < 0 || target < done_) Rewind_();
        while (done_ < target) LoadNext_();
        _imgalloc_(img, width_, height_, 8, 3131, "FF_FLC.FLCLoad.img");
        std::memcpy(img.data, frame_.data(), static_cast<size_t>(img.size));
        std::copy(pal_.begin(), pal_.end(), img.pal);
        // Set last, so a failed load leaves the position where it was.
        position_ = target;
    });
}

void FLCFile::LoadNext_() {
    Monitored("FF_FLC.FLCLoadNext", [&] {
        if (done_ + 1 > frames_) SetError(FlicError::EndReached);
        const int32_t decoding = done_;
        // A fault halfway leaves a half-drawn canvas. The -1 makes the next ImgLoad rewind instead
        // of building on it.
        done_ = -1;  // until the frame decodes without fault
        std::array<uint8_t, kFrameHeaderBytes> head{};
        uint32_t size = 0;
        for (;;) {
            if (next_ + kFrameHeaderBytes > fileSize_) SetError(ImageError::InvalidFormat);
            file_.Seek(next_);
            file_.Read(head);
            ByteReader r(head, ImageError::InvalidFormat);
            size = r.U32LE();
            const uint16_t type = r.U16LE();
            // Other chunks may be as short as their six-byte header, whereas a frame needs its
            // full 16 bytes. Either minimum is above 0, so skipping always moves forward and the
            // loop ends.
            const int64_t least = type == kFrameType ? kFrameHeaderBytes : kChunkHeaderBytes;
            if (size < least || next_ + size > fileSize_) SetError(ImageError::InvalidFormat);
            if (type == kFrameType) break;
            next_ += size;  // a prefix or other chunk
        }
        ByteReader r(head, ImageError::InvalidFormat);
        r.Seek(6);
        const uint16_t chunks = r.U16LE();
        const int64_t bodyBytes = size - kFrameHeaderBytes;
        // The buffer can be longer than this frame from earlier use, so body is cut to the exact
        // length. At least one byte is reserved for a frame without chunks.
        body_.Reserve(std::max<int64_t>(bodyBytes, 1), 3132, "FF_FLC.FLCLoadNext.cmpsdata");
        const std::span<const uint8_t> body = body_.span().first(static_cast<size_t>(bodyBytes));
        file_.Read(body_.span().first(static_cast<size_t>(bodyBytes)));
        // Has to precede the decoding, which draws into the canvas prepared here.
        if (decoding == 0) StartCanvas_(body, chunks);
        ForEachChunk(body, chunks, [&](uint16_t type, std::span<const uint8_t> data) { DecodeChunk_(type, data); });
        // The next frame is found from the stated frame size, whatever the chunks inside added up
        // to.
        next_ += size;
        done_ = decoding + 1;
    });
}

// The canvas that the first frame is drawn on, black, once the frame's data can describe it: a
// BLACK chunk fills any canvas; otherwise the densest packet that writes pixels, a skip and a
// run of words of DELTA_FLC, covers fewer than 128 pixels a byte.
void FLCFile::StartCanvas_(std::span<const uint8_t> body, uint16_t chunks) {
    bool black = false;
    ForEachChunk(body, chunks,
                 [&](uint16_t type, std::span<const uint8_t>) { black = black || type == flc_chunk::kBlack; });
    // Checked before memory is reserved, as a tiny file could otherwise ask for 65535 x 65535
    // bytes. At 128 pixels a byte, 320 x 200 needs about 500 bytes of data.
    if (!black)
        FFCheckSizes(width_, height_, 1, 1, static_cast<int64_t>(body.size()), {128, 1}, ImageError::InvalidFormat);
    frame_.Reserve(int64_t{width_} * height_, 3130, "FF_FLC.FLCLoad.previmg");
    frame_.Zero();
}

void FLCFile::DecodeChunk_(uint16_t type, std::span<const uint8_t> data) {
    // Chunks change the palette and canvas in place; whatever a frame does not mention carries
    // over from the one before.
    switch (type) {
        case flc_chunk::kColor256:
        case flc_chunk::kColor64: FLCGetPal_(data, type, pal_.data()); break;
        case flc_chunk::kDeltaFlc:
        case flc_chunk::kDeltaFli:
        case flc_chunk::kByteRun: FLCunCmps_(data, type, {frame_.span(), width_, height_}); break;
        case flc_chunk::kBlack: frame_.Zero(); break;
        case flc_chunk::kCopy:
            // A raw copy must cover the whole canvas; bytes beyond it are ignored.
            if (static_cast<int64_t>(data.size()) < frame_.size()) SetError(MovieError::CannotDecompress);
            std::copy_n(data.begin(), frame_.size(), frame_.data());
            break;
        // Chunks of other types are passed over without an error.
        default: break;
    }
}

// Removes an existing file but opens none: the name is kept, and the first ImgSave creates the
// file. A writer closed without a frame therefore leaves no file behind.
void FLCFile::Create(const std::string& name, double fps) {
    Monitored("FF_FLC.FLCCreate", [&] {
        std::error_code ignored;
        if (std::filesystem::exists(name, ignored)) FDelete(name);
        name_ = name;
        fps_ = fps;
        Put16(header_, field::kDepth, 8);
        Put16(header_, field::kFlags, 3);
        // The first frame directly follows the header, so its offset is known already; that of the
        // second is set once the first is written.
        Put32(header_, field::kFrame1, kHeaderBytes);
        Put16(header_, field::kAspectX, 1);
        Put16(header_, field::kAspectY, 1);
        writing_ = true;
    });
}

void FLCFile::ImgSave(const Qimg& img) {
    Monitored("FF_FLC.FLCSave", [&] {
        FFWriteInfo prepared;
        FFInit(format_id::kFlic, prepared, img, 1);
        const Qimg& src = prepared.image();
        // A file not yet open marks the first save, which fixes the size for all later frames.
        if (!file_.IsOpen()) {
            if (src.width > kMaxCount || src.height > kMaxCount) SetError(ImageError::InvalidFormat);
            width_ = src.width;
            height_ = src.height;
            Put16(header_, field::kMagic, kMagicFlc);
            Put16(header_, field::kWidth, static_cast<uint32_t>(width_));
            Put16(header_, field::kHeight, static_cast<uint32_t>(height_));
            Put32(header_, field::kSpeed, Speed(fps_));
            file_.Open(name_, file_flags::kCreate);
            // Holds the place of the header, with count and size still zero. Close writes it again
            // with the final values.
            file_.Write(header_);
            prev_.Allocate(int64_t{width_} * height_, 3133, "FF_FLC.FLCSave.previmg");
        }
        if (src.width != width_ || src.height != height_ || src.bypp != 1) SetError(ImageError::InvalidFormat);
        if (done_ >= kMaxCount) SetError(MovieError::CannotWrite);
        // SaveFrame_ tells the first frame by done_ == 0, so the count may rise only after it and
        // after the copy kept for the ring frame.
        SaveFrame_(src);
        if (done_ == 0) ImgCopy(src, *first_);
        ++done_;
        FFDone(prepared);
    });
}

// Appends a frame: a palette chunk when the palette differs from the last one written, then the
// image as BYTE_RUN (the first frame) or DELTA_FLI, or COPY where their code is too long.
void FLCFile::SaveFrame_(const Qimg& src) {
    const bool firstFrame = done_ == 0;
    const bool palette = firstFrame || !std::equal(lastPal_.begin(), lastPal_.end(), src.pal);
    const std::span<const uint8_t> pixels(src.data, static_cast<size_t>(src.size));
    // A frame equal to the one before gets no image chunk: other readers refuse the DELTA_FLI of
    // no lines that would stand for it.
    const bool image = firstFrame || !std::equal(pixels.begin(), pixels.end(), prev_.data());
    ByteWriter code(3134, "FF_FLC.FLCSave.cmpsdata");
    // False has two causes: the code came out too long, which leads to a COPY chunk, or a fault
    // occurred, which the NoError check below separates out.
    const bool coded = image && MonitoredProtected("FF_FLC.FLCSave.code", [&] {
                           return firstFrame ? FLCCmpsRLE_(pixels, width_, height_, code)
                                             : FLICmpsDiff_(pixels, prev_.span(), width_, height_, code);
                       });
    if (!NoError()) SetError(MovieError::CannotCompress);
    const uint16_t type = !coded ? flc_chunk::kCopy : firstFrame ? flc_chunk::kByteRun : flc_chunk::kDeltaFli;
    const std::span<const uint8_t> data = !image ? std::span<const uint8_t>{} : coded ? code.Data() : pixels;

    ByteWriter out(3135, "FF_FLC.FLCSave.frame");
    // Sixteen zero bytes stand in for the frame header; size, type and chunk count are patched in
    // when they are known.
    out.Fill(kFrameHeaderBytes, 0);
    if (palette) {
        // Header 6, packet count 2, skip and count 2, colours 768: 778 bytes in all.
        out.U32LE(kChunkHeaderBytes + 2 + 2 + 768);
        out.U16LE(flc_chunk::kColor256);
        out.U16LE(1);  // one packet: skip 0, count 0 for all 256 entries
        out.U16LE(0);
        // The file wants the three components in the reverse of the order the image's palette
        // holds them, hence index 2 - c.
        for (size_t i = 0; i < 256; ++i)
            for (size_t c = 0; c < 3; ++c) out.U8(src.pal[3 * i + 2 - c]);
    }
    if (image) {
        // The chunk size includes data, although data is not copied into out but written to the
        // file right after it.
        out.U32LE(static_cast<uint32_t>(kChunkHeaderBytes + data.size()));
        out.U16LE(type);
    }
    const int64_t frameBytes = static_cast<int64_t>(out.Size() + data.size());
    const int64_t at = file_.Size();
    // Offsets and the file size are 32-bit header fields, so a frame that would pass that limit is
    // refused before anything of it is written.
    if (at + frameBytes > std::numeric_limits<uint32_t>::max()) SetError(MovieError::CannotWrite);
    out.PatchU32LE(0, static_cast<uint32_t>(frameBytes));
    out.PatchU16LE(4, kFrameType);
    out.PatchU16LE(6, static_cast<uint16_t>((palette ? 1 : 0) + (image ? 1 : 0)));
    file_.Seek(at);
    file_.Write(out.Data());
    file_.Write(data);
    if (firstFrame) Put32(header_, field::kFrame2, static_cast<uint32_t>(at + frameBytes));
    // Updated after the writes, so the next frame is compared with what the file really holds.
    if (palette) std::copy_n(src.pal, 768, lastPal_.begin());
    std::copy(pixels.begin(), pixels.end(), prev_.data());
}

void FLCFile::Close() {
    Monitored("FF_FLC.FLCClose", [&] {
        if (writing_ && done_ > 0) {
            // done_ is above 0 here, so the first image is coded as a change from the last frame.
            // It is not counted: ten saved frames give eleven frame chunks and a header count of
            // 10. With a single frame it is an empty 16-byte chunk.
            SaveFrame_(*first_);
            Put16(header_, field::kFrames, static_cast<uint32_t>(done_));
            // Taken after the ring frame, so that the size includes it.
            Put32(header_, field::kSize, static_cast<uint32_t>(file_.Size()));
            file_.Seek(0);
            file_.Write(header_);
        }
        first_ = Image{};
        prev_.Free();
        frame_.Free();
        body_.Free();
        file_.Close();
    });
}

}  // namespace

Owned<MviFile> FLCOpen(const std::string& name, const FileScan& /*scan*/) {
    Owned<FLCFile> file = MemNew<FLCFile>(3136, "ConForm.MviOpen.mf.FLC");
    file->Open(name);
    return file;
}

// The announced number of frames is not used; the header gets the number really saved.
Owned<MviFile> FLCCreate(const std::string& name, double fps, int32_t /*frames*/) {
    Owned<FLCFile> file = MemNew<FLCFile>(3137, "ConForm.MviCreate.mf.FLC");
    file->Create(name, fps);
    return file;
}

// Reads the header alone and decodes no frame, so damage further on does not show here.
void FLCInfo(const std::string& name, FFInfoRec& info) {
    Monitored("FF_FLC.FLCInfo", [&] {
        FLCFile file;
        file.Open(name);
        const MviState s = file.State();
        info.fileSize = static_cast<double>(file.fileSize());
        info.width = s.width;
        info.height = s.height;
        info.bypp = 1;
        info.bpp = 8;
        info.frames = s.frameCount;
        info.fps = s.fps;
        info.videoCompression = "RLE + pixel difference from previous frame";
        info.hasVideo = s.width > 0;
        info.videoReadable = s.width > 0;
        file.Close();
    });
}

}  // namespace kiv
