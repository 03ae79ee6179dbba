// HAV frames: a frame header, an optional palette chunk, and a video chunk whose strips are coded
// by the file's codec or stored raw. Key frames stand alone; delta frames are coded against the
// previous frame, or in a BEST-P file against its difference image.
#include <algorithm>
#include <cstring>

#include "formats/ff_basic.h"
#include "formats/ff_bounds.h"
#include "formats/movie/ff_hav.h"
#include "formats/movie/ff_hav_file.h"
#include "formats/movie/hav_codec.h"
#include "foundation/errors.h"
#include "media/image.h"

namespace kiv::hav {
namespace {

constexpr int64_t kVideoHeadBytes = kChunkBytes + kStripEntryBytes;  // the video chunk of one strip
constexpr int64_t kFrameOverhead = kChunkBytes + kPaletteChunkBytes + kVideoHeadBytes;

// Each byte minus the same channel of the preceding pixel, modulo 256; the first pixel against 0.
void HAVPredict_(int64_t bytes, int32_t bypp, uint8_t* dst, const uint8_t* src) {
    for (int64_t i = 0; i < std::min<int64_t>(bypp, bytes); ++i) dst[i] = src[i];
    for (int64_t i = bypp; i < bytes; ++i) dst[i] = static_cast<uint8_t>(src[i] - src[i - bypp]);
}

void HAVUnpredict_(int64_t bytes, int32_t bypp, uint8_t* dst, const uint8_t* src) {
    for (int64_t i = 0; i < std::min<int64_t>(bypp, bytes); ++i) dst[i] = src[i];
    for (int64_t i = bypp; i < bytes; ++i) dst[i] = static_cast<uint8_t>(src[i] + dst[i - bypp]);
}

// Palette chunk entries are red, green, blue; the image holds blue, green, red.
void ReadPalette(std::span<const uint8_t> rgb, uint32_t first, std::array<uint8_t, 768>& pal) {
    for (size_t i = 0; i < rgb.size() / 3 && first + i < 256; ++i) {
        uint8_t* p = pal.data() + 3 * (first + i);
        p[0] = rgb[3 * i + 2];
        p[1] = rgb[3 * i + 1];
        p[2] = rgb[3 * i];
    }
}

// A key frame's strips code at most 766 bytes with the 12 bits of a BEST dictionary reference,
// the densest symbol of either codec.
constexpr Expansion KeyFrameExpansion(int32_t bypp) { return {int64_t{766} * 8, 12 * int64_t{bypp}}; }

struct StripInfo {
    uint32_t bytes = 0;
    uint32_t rows = 0;
    bool coded = false;
};

}  // namespace

void HAVFile::ImgLoad(Qimg& img, int32_t frame, int32_t /*flags*/, Qimg* /*alpha*/) {
    Monitored("FF_HAV.HAVImgLoad", [&] {
        if (frame < 0 || frame > hdr_.frames) SetError(MovieError::InvalidFormat);
        const int32_t target = frame == 0 ? position_ + 1 : frame;
        if (target > hdr_.frames) SetError(HavError::EndReached);
        DecodeTo_(target);
        _imgalloc_(img, hdr_.width, hdr_.height, 8 * hdr_.bypp, 3110, "FF_HAV.HAVImgLoad.img");
        std::memcpy(img.data, frame_.data(), static_cast<size_t>(frameSize_));
        if (hdr_.bypp == 1) std::copy(framePal_.begin(), framePal_.end(), img.pal);
        position_ = target;
    });
}

// Decodes forward from the frame held when no key frame lies between it and the target, else from
// the target's key frame with the palette in force before it.
void HAVFile::DecodeTo_(int32_t frame) {
    if (decoded_ == frame) return;
    if (frame_.empty()) {
        // The file holds a key frame after its header and page table.
        FFCheckSizes(hdr_.width, hdr_.height, hdr_.bypp, 1, fileSize_ - kHeaderBytes - kPageTableBytes,
                     KeyFrameExpansion(hdr_.bypp), MovieError::InvalidFormat);
        frame_.Allocate(frameSize_, 3111, "FF_HAV.HAVImgLoad.frame");
        frame_.Zero();
        readBuf_.Allocate(frameSize_ + kReadSlack, 3112, "FF_HAV.HAVImgLoadNext.buf");
        if (prediction_) {
            predict_.Allocate(frameSize_, 3113, "FF_HAV.HAVImgLoad.PredictImg");
            predict_.Zero();
        }
    }
    const int32_t key = NearestKeyFrame_(frame);
    int32_t next = decoded_ + 1;
    if (decoded_ < key - 1 || decoded_ > frame) {
        framePal_.fill(0);
        if (hdr_.bypp == 1 && key > 1) FindPalette_(1, key - 1);
        next = key;
    }
    decoded_ = 0;  // until the frames decode without fault
    for (int32_t f = next; f < frame; ++f) DecodeFrame_(f);
    DecodeFrame_(frame);
    decoded_ = frame;
}

void HAVFile::DecodeFrame_(int32_t frame) {
    Monitored("FF_HAV.HAVImgLoadNext", [&] {
        const Entry e = EntryOf_(frame);
        if (e.firstRead < kChunkBytes || e.firstRead > readBuf_.size()) SetError(MovieError::CannotDecompress);
        file_.Seek(e.offset);
        file_.Read(readBuf_.span().first(e.firstRead));
        ByteReader r(readBuf_.span().first(e.firstRead), MovieError::CannotDecompress);
        if (r.U32LE() != chunk::kFrame) SetError(MovieError::CannotDecompress);
        const uint32_t headerSize = r.U32LE();
        const uint32_t chunks = r.U32LE();
        r.Seek(headerSize);
        for (uint32_t c = 0; c < chunks; ++c) {
            const uint32_t type = r.U32LE();
            r.Skip(4);
            const uint32_t a = r.U32LE();
            const uint32_t b = r.U32LE();
            if (type == chunk::kPalette) {
                ReadPalette(r.Bytes(size_t{a} * 3), b, framePal_);
            } else {
                // The strips after the first read overwrite the buffer: nothing is read after them.
                if (type == chunk::kVideo) DecodeVideo_(r, a, b, int64_t{e.offset} + e.firstRead);
                break;
            }
        }
    });
}

void HAVFile::DecodeVideo_(ByteReader& r, uint32_t strips, uint32_t inFirstRead, int64_t filePos) {
    if (strips > kMaxStrips || inFirstRead > strips) SetError(MovieError::CannotDecompress);
    std::array<StripInfo, kMaxStrips> table{};
    for (uint32_t i = 0; i < strips; ++i) {
        r.Skip(8);  // type and entry size
        table[i].bytes = r.U32LE();
        table[i].rows = r.U32LE();
        table[i].coded = r.U32LE() != 0;
    }
    int64_t row = 0;
    int64_t batchPos = 0;
    int64_t batchEnd = 0;
    for (uint32_t i = 0; i < strips; ++i) {
        const int64_t bytes = table[i].bytes;
        if (i < inFirstRead) {
            DecodeStrip_(r.Bytes(static_cast<size_t>(bytes)), row, table[i].rows, table[i].coded);
        } else {
            if (batchPos + bytes > batchEnd) {
                // A batch: this strip and those after it while they stay within a frame's size.
                int64_t batch = bytes;
                for (uint32_t j = i + 1; j < strips && batch + table[j].bytes <= frameSize_; ++j)
                    batch += table[j].bytes;
                if (batch > readBuf_.size()) SetError(MovieError::CannotDecompress);
                file_.Seek(filePos);
                file_.Read(readBuf_.span().first(static_cast<size_t>(batch)));
                filePos += batch;
                batchPos = 0;
                batchEnd = batch;
            }
            DecodeStrip_(readBuf_.span().subspan(static_cast<size_t>(batchPos), static_cast<size_t>(bytes)), row,
                         table[i].rows, table[i].coded);
            batchPos += bytes;
        }
        row += table[i].rows;
    }
}

void HAVFile::DecodeStrip_(std::span<const uint8_t> data, int64_t row, int64_t rows, bool coded) {
    if (row + rows > hdr_.height) SetError(MovieError::CannotDecompress);
    const int64_t rowBytes = int64_t{hdr_.width} * hdr_.bypp;
    const auto offset = static_cast<size_t>(row * rowBytes);
    const int64_t bytes = rows * rowBytes;
    std::span<uint8_t> pixels = frame_.span().subspan(offset, static_cast<size_t>(bytes));
    if (!coded) {
        if (static_cast<int64_t>(data.size()) != bytes) SetError(MovieError::CannotDecompress);
        std::copy(data.begin(), data.end(), pixels.begin());
        if (prediction_) HAVPredict_(bytes, hdr_.bypp, predict_.data() + offset, pixels.data());
        return;
    }
    // A BEST-P strip decodes into the difference image, the reference of the next delta frame.
    const std::span<uint8_t> target = prediction_ ? predict_.span().subspan(offset, pixels.size()) : pixels;
    const auto rowCount = static_cast<int32_t>(rows);
    const bool ok = (hdr_.codec & codec::kFast) != 0 ? HVDUFast(data, target, hdr_.width, rowCount, hdr_.bypp)
                                                     : HVDUBest(data, target, hdr_.width, rowCount, hdr_.bypp);
    if (!ok) SetError(MovieError::CannotDecompress);
    if (prediction_) HAVUnpredict_(bytes, hdr_.bypp, pixels.data(), target.data());
}

// The palette chunk of the latest frame from `to` down to `from` that carries one becomes the
// palette in force; without one it stays.
void HAVFile::FindPalette_(int32_t from, int32_t to) {
    Monitored("FF_HAV.HAVGetPal", [&] {
        std::array<uint8_t, kChunkBytes + kPaletteChunkBytes> bytes{};
        for (int32_t f = std::min(to, hdr_.frames); f >= std::max(from, 1); --f) {
            const Entry& e = EntryOf_(f);
            // A palette chunk of fewer entries is shorter; the first read holds it whole.
            const std::span<uint8_t> head = std::span(bytes).first(std::min<size_t>(e.firstRead, bytes.size()));
            if ((e.flags & kEntryPalette) == 0 || head.size() < 2 * kChunkBytes) continue;
            file_.Seek(e.offset);
            file_.Read(head);
            ByteReader r(head, MovieError::CannotDecompress);
            r.Seek(kChunkBytes);
            if (r.U32LE() != chunk::kPalette) continue;
            r.Skip(4);
            const uint32_t count = std::min<uint32_t>(r.U32LE(), 256);
            const uint32_t first = r.U32LE();
            ReadPalette(r.Bytes(size_t{count} * 3), first, framePal_);
            return;
        }
    });
}

void HAVFile::StartVideo_(const Qimg& src) {
    hdr_.width = src.width;
    hdr_.height = src.height;
    hdr_.bypp = src.bypp;
    const int32_t method = HAVSetMethod(K_AUTO);
    hdr_.codec = static_cast<uint32_t>(method) + (method == kHavBest && src.bypp == 3 ? codec::kPredict : 0);
    prediction_ = (hdr_.codec & codec::kPredict) != 0;
    frameSize_ = int64_t{src.width} * src.height * src.bypp;
    hdr_.smallFrame = frameSize_ <= kSmallFrame ? 1 : 0;
    out_.Allocate(frameSize_ + kFrameOverhead + kHavCodeSlack, 3114, "FF_HAV.HAVImgSave.buf");
    if (hdr_.keyEvery != 1) prev_.Allocate(frameSize_, 3115, "FF_HAV.HAVImgSave.PrevImg");
    if (prediction_) predict_.Allocate(frameSize_, 3116, "FF_HAV.HAVImgSave.PredictImg");
    // Sound saved before the first frame moves up behind the page table and index page 0.
    if (hdr_.firstAudio != 0) MoveAudio_(kPageTableBytes + kPageBytes);
    WriteHeader_();
    Buffer<uint8_t> zeros(kPageTableBytes + kPageBytes, 3117, "FF_HAV.HAVImgSave.index");
    zeros.Zero();
    file_.Write(zeros.span());
    pages_[0] = static_cast<uint32_t>(kHeaderBytes + kPageTableBytes);
    loadedPage_ = 0;
    headerWritten_ = true;
}

// BEST-P stays on only when the differences of the first frame's top half code strictly smaller
// than its pixels.
void HAVFile::DecidePrediction_(const Qimg& src) {
    const int64_t rows = hdr_.height / 2 > 0 ? hdr_.height / 2 : hdr_.height;
    const int64_t bytes = rows * hdr_.width * hdr_.bypp;
    const std::span<uint8_t> out = out_.span();
    auto size = [&](std::span<const uint8_t> source) {
        const int32_t n = Code_(source, out, nullptr, rows, false);
        return n == 0 ? frameSize_ : n;
    };
    const int64_t plain = size({src.data, static_cast<size_t>(bytes)});
    HAVPredict_(bytes, hdr_.bypp, predict_.data(), src.data);
    const int64_t predicted = size(predict_.span().first(static_cast<size_t>(bytes)));
    if (predicted < plain) return;
    predict_.Free();
    prediction_ = false;
    hdr_.codec = kHavBest;
}

int32_t HAVFile::Code_(std::span<const uint8_t> source, std::span<uint8_t> out, const uint8_t* reference, int64_t rows,
                       bool delta) const {
    const auto rowCount = static_cast<int32_t>(rows);
    const int32_t n = MonitoredProtected("FF_HAV.HAVImgSave.code", [&] {
        return (hdr_.codec & codec::kFast) != 0
                   ? HVDCFast(source, out, reference, hdr_.width, rowCount, hdr_.bypp, delta)
                   : HVDCBest(source, out, reference, hdr_.width, rowCount, hdr_.bypp, delta);
    });
    if (!NoError()) SetError(MovieError::CannotCompress);
    return n;
}

void HAVFile::ImgSave(const Qimg& img) {
    Monitored("FF_HAV.HAVImgSave", [&] {
        FFWriteInfo prepared;
        FFInit(format_id::kHav, prepared, img, 1);
        const Qimg& src = prepared.image();
        if (!headerWritten_)
            StartVideo_(src);
        else if (src.width != hdr_.width || src.height != hdr_.height || src.bypp != hdr_.bypp)
            SetError(MovieError::CannotWrite);
        if (position_ >= kMaxFrameCount) SetError(MovieError::CannotWrite);
        if (position_ == 0 && prediction_) DecidePrediction_(src);

        const bool palette =
            src.bypp == 1 && (position_ == 0 || !std::equal(lastPal_.begin(), lastPal_.end(), src.pal));
        const bool delta =
            position_ > 0 && hdr_.keyEvery != 1 && (hdr_.keyEvery == 0 || position_ % hdr_.keyEvery != 0);
        const uint8_t* source = src.data;
        if (prediction_) {
            HAVPredict_(frameSize_, hdr_.bypp, predict_.data(), src.data);
            source = predict_.data();
        }
        const std::span<uint8_t> out = out_.span();
        const int64_t video = kChunkBytes + (palette ? kPaletteChunkBytes : 0);
        const int64_t data = video + kVideoHeadBytes;
        int64_t coded = Code_({source, static_cast<size_t>(frameSize_)}, out.subspan(static_cast<size_t>(data)),
                              delta ? prev_.data() : nullptr, hdr_.height, delta);
        const bool isCoded = coded != 0;
        if (!isCoded) {
            std::memcpy(out.data() + data, src.data, static_cast<size_t>(frameSize_));
            coded = frameSize_;
        }
        const int64_t total = data + coded;
        const int64_t firstReadLimit = hdr_.smallFrame != 0 ? kSmallFrame : frameSize_ + kReadSlack;
        const bool inFirstRead = total <= firstReadLimit;

        const uint32_t words[] = {chunk::kFrame, kChunkBytes, palette ? 2U : 1U, static_cast<uint32_t>(total)};
        for (size_t i = 0; i < 4; ++i) StoreU32(out, 4 * i, words[i]);
        if (palette) {
            const uint32_t pal[] = {chunk::kPalette, kChunkBytes, 256, 0};
            for (size_t i = 0; i < 4; ++i) StoreU32(out, kChunkBytes + 4 * i, pal[i]);
            for (size_t i = 0; i < 256; ++i)
                for (size_t c = 0; c < 3; ++c) out[2 * kChunkBytes + 3 * i + c] = src.pal[3 * i + 2 - c];
        }
        const uint32_t head[] = {chunk::kVideo,
                                 kChunkBytes,
                                 1,
                                 inFirstRead ? 1U : 0U,
                                 chunk::kStrip,
                                 kStripEntryBytes,
                                 static_cast<uint32_t>(coded),
                                 static_cast<uint32_t>(hdr_.height),
                                 isCoded ? 1U : 0U};
        for (size_t i = 0; i < 9; ++i) StoreU32(out, static_cast<size_t>(video) + 4 * i, head[i]);

        // Index upkeep: a frame that opens a new index page appends the page first.
        const int32_t pageNo = position_ / kPageEntries;
        const bool newPage = pageNo != loadedPage_;
        int64_t at = file_.Size();
        if (at + (newPage ? kPageBytes : 0) + total > kMaxOffset) SetError(MovieError::CannotWrite);
        if (newPage) {
            WritePage_();
            page_ = {};
            pages_[static_cast<size_t>(pageNo)] = static_cast<uint32_t>(at);
            loadedPage_ = pageNo;
            WritePage_();
            at += kPageBytes;
        }
        file_.Seek(at);
        file_.Write(out.first(static_cast<size_t>(total)));
        page_[static_cast<size_t>(position_ % kPageEntries)] = {
            static_cast<uint32_t>(at), static_cast<uint32_t>(inFirstRead ? total : data), palette ? kEntryPalette : 0};
        if (palette) std::copy_n(src.pal, 768, lastPal_.begin());
        if (!prev_.empty()) std::memcpy(prev_.data(), source, static_cast<size_t>(frameSize_));
        ++position_;
        hdr_.frames = std::max(hdr_.frames, position_);
        FFDone(prepared);
    });
}

}  // namespace kiv::hav
