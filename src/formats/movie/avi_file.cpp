/*
 * Reads AVI files into a table of streams with a chunk index, and writes new ones in a single RIFF
 * form. On the reading side, Open walks the RIFF forms, gathers stream headers and indexes, and
 * Complete then fits each index to the file and numbers its samples; Read and ReadChunk work from
 * that index alone. On the writing side, streams and formats are set first, the first Write fixes
 * the size of a reserve at the front of the file, chunks follow it, and Close adds the index and
 * fills the reserve with the headers. Failures come back as AviResult values.
 */
#include "formats/movie/avi_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "formats/riff.h"
#include "foundation/errors.h"

namespace kiv {
namespace {

constexpr uint32_t kAviForm = FFMakeFourCC('A', 'V', 'I', ' ');
constexpr uint32_t kAvixForm = FFMakeFourCC('A', 'V', 'I', 'X');
constexpr uint32_t kHdrl = FFMakeFourCC('h', 'd', 'r', 'l');
constexpr uint32_t kStrl = FFMakeFourCC('s', 't', 'r', 'l');
constexpr uint32_t kMovi = FFMakeFourCC('m', 'o', 'v', 'i');
constexpr uint32_t kAvih = FFMakeFourCC('a', 'v', 'i', 'h');
constexpr uint32_t kStrh = FFMakeFourCC('s', 't', 'r', 'h');
constexpr uint32_t kStrf = FFMakeFourCC('s', 't', 'r', 'f');
constexpr uint32_t kIndx = FFMakeFourCC('i', 'n', 'd', 'x');
constexpr uint32_t kIdx1 = FFMakeFourCC('i', 'd', 'x', '1');
constexpr uint32_t kJunk = FFMakeFourCC('J', 'U', 'N', 'K');
constexpr uint32_t kInfo = FFMakeFourCC('I', 'N', 'F', 'O');
constexpr uint32_t kKeyFrame = 0x10;      // idx1 flag
constexpr uint32_t kHasIndex = 0x10;      // avih flag
constexpr uint32_t kNotKey = 0x80000000;  // OpenDML index: the size's top bit
constexpr uint8_t kIndexOfIndexes = 0;
constexpr uint8_t kIndexOfChunks = 1;
constexpr size_t kMaxHeaderChunk = 1 << 20;  // larger header chunks are no headers
// Caps the entries of one stream's OpenDML index and of an idx1 chunk, so that a damaged count or
// size cannot ask for unbounded memory.
constexpr size_t kMaxIndexEntries = size_t{1} << 26;
constexpr uint32_t kMaxIndexChunk = 1 << 26;  // bytes of one ix## chunk
constexpr int32_t kMaxWriterStreams = 2;
constexpr int64_t kMaxLateFormat = 40 + 1024;  // a stream created after the first data
// A chunk header is the id and a 32-bit size; a list header adds the four bytes of the form type,
// which the list's size field counts as data.
constexpr int64_t kChunkHeader = 8;
constexpr int64_t kListHeader = 12;

// Bytes past the end read as 0. The header parsers rely on this: they take fields at fixed offsets
// from chunks that may be shorter than the full structure.
uint16_t Le16(std::span<const uint8_t> p, size_t at) {
    return at + 2 <= p.size() ? static_cast<uint16_t>(p[at] | p[at + 1] << 8) : 0;
}
uint32_t Le32(std::span<const uint8_t> p, size_t at) {
    return at + 4 <= p.size() ? static_cast<uint32_t>(Le16(p, at) | static_cast<uint32_t>(Le16(p, at + 2)) << 16) : 0;
}
uint64_t Le64(std::span<const uint8_t> p, size_t at) {
    return Le32(p, at) | static_cast<uint64_t>(Le32(p, at + 4)) << 32;
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
// The size field holds the unpadded length, while the zero byte after odd data keeps the next
// chunk on an even offset. Three bytes of data give a size of 3 and take 12 bytes in all. For a
// list, the data must begin with the form type.
void PutChunk(std::vector<uint8_t>& out, uint32_t id, std::span<const uint8_t> data) {
    Put32(out, id);
    Put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if ((data.size() & 1) != 0) out.push_back(0);
}
// The two digits of a stream number in a chunk id ("00dc"), or -1.
int32_t StreamOf(uint32_t id) {
    // The first character of a FourCC is its lowest byte, so "01wb" gives hi 0 and lo 1, which is
    // stream 1. An id such as "rec " has no digits and gives -1.
    const auto digit = [](uint32_t c) { return c >= '0' && c <= '9' ? static_cast<int32_t>(c - '0') : -1; };
    const int32_t hi = digit(id & 0xFF), lo = digit((id >> 8) & 0xFF);
    return hi < 0 || lo < 0 ? -1 : hi * 10 + lo;
}
// The inverse of StreamOf, for stream numbers 0 to 99. Audio in stream 1 becomes "01wb"; video in
// stream 0 becomes "00dc" when compressed and "00db" when not.
uint32_t ChunkId(int32_t stream, uint32_t type, bool compressed) {
    const char a = static_cast<char>('0' + stream / 10), b = static_cast<char>('0' + stream % 10);
    if (type == avi_type::kAudio) return FFMakeFourCC(a, b, 'w', 'b');
    return FFMakeFourCC(a, b, 'd', compressed ? 'c' : 'b');
}

// Field offsets follow the strh layout and must match the order in which PutStreamHeader writes
// them. The frame rectangle starts at byte 48, so a 48-byte header is accepted by ReadHeaders and
// gets a rectangle of zeros.
AviStreamHeader ParseStreamHeader(std::span<const uint8_t> p) {
    AviStreamHeader h;
    h.type = Le32(p, 0);
    h.handler = Le32(p, 4);
    h.flags = Le32(p, 8);
    h.priority = Le16(p, 12);
    h.language = Le16(p, 14);
    h.initialFrames = Le32(p, 16);
    h.scale = Le32(p, 20);
    h.rate = Le32(p, 24);
    h.start = Le32(p, 28);
    h.length = Le32(p, 32);
    h.suggestedBufferSize = Le32(p, 36);
    h.quality = static_cast<int32_t>(Le32(p, 40));
    h.sampleSize = Le32(p, 44);
    for (size_t i = 0; i < 4; ++i) h.frame[i] = static_cast<int16_t>(Le16(p, 48 + 2 * i));
    return h;
}

void PutStreamHeader(std::vector<uint8_t>& out, const AviStreamHeader& h) {
    for (const uint32_t v : {h.type, h.handler, h.flags}) Put32(out, v);
    Put16(out, h.priority);
    Put16(out, h.language);
    for (const uint32_t v : {h.initialFrames, h.scale, h.rate, h.start, h.length, h.suggestedBufferSize,
                             static_cast<uint32_t>(h.quality), h.sampleSize})
        Put32(out, v);
    for (const int16_t v : h.frame) Put16(out, static_cast<uint16_t>(v));
}

}  // namespace

// ---- Reading ----

bool AviReader::ReadBytes(int64_t offset, std::span<uint8_t> out) const {
    // A range that runs past the end of the file is refused before seeking, so callers get the
    // whole range or a failure and never a short read reported as success.
    if (offset < 0 || offset + static_cast<int64_t>(out.size()) > file_.Size()) return false;
    if (out.empty()) return true;
    file_.Seek(offset);
    int64_t got = 0;
    return file_.ReadEx(out, got);
}

AviResult AviReader::Open(const std::string& name) {
    MonitoredProtected("FF_AVI.AVIFileOpen", [&] { file_.Open(name, file_flags::kRead); });
    if (!NoError()) {
        // The error state is cleared because the failure is reported through the result; left set,
        // it would make the next NoError test fail for the wrong reason.
        ClearError();
        return AviResult::CannotOpen;
    }
    RiffChunk riff;
    if (RiffDescend(file_, riff, nullptr, RiffFind::Next) != RiffResult::Ok || riff.id != riff_id::kRiff ||
        riff.formType != kAviForm)
        return AviResult::NotAvi;
    // The idx1 chunk is only noted during the walk. Reading it needs the stream list and the movi
    // offset, and it is not needed at all when the streams all have an OpenDML index.
    bool headers = false, index1 = false;
    RiffChunk idx1;
    // The first pass covers the 'AVI ' form and later passes the 'AVIX' forms that OpenDML files
    // append to grow past the limits of one form. The loop ends at the first thing that is not
    // such a form.
    for (RiffChunk form = riff;;) {
        RiffChunk chunk;
        while (RiffDescend(file_, chunk, &form, RiffFind::Next) == RiffResult::Ok) {
            if (chunk.id == riff_id::kList && chunk.formType == kHdrl && !headers) {
                if (const AviResult r = ReadHeaders(chunk); r != AviResult::Ok) return r;
                headers = true;
            } else if (chunk.id == riff_id::kList && chunk.formType == kMovi) {
                // Only the first movi list is kept, since idx1 offsets count from that one. Zero
                // means not found yet, which works because no list can have its data at offset 0.
                if (moviOffset_ == 0) moviOffset_ = chunk.dataOffset;
            } else if (chunk.id == kIdx1 && form.formType == kAviForm && !index1) {
                idx1 = chunk;
                index1 = true;
            } else if (chunk.id != kJunk) {
                // Only the position is stored; ReadData fetches the bytes on request.
                extras_.push_back(Extra{chunk.id, chunk.formType, chunk.dataOffset, chunk.size});
            }
            RiffAscend(file_, chunk);
        }
        // A file cut short ends its last form early; the next form follows the padded end.
        file_.Seek(std::min(form.End() + (form.End() & 1), file_.Size()));
        if (RiffDescend(file_, form, nullptr, RiffFind::Next) != RiffResult::Ok || form.id != riff_id::kRiff ||
            form.formType != kAvixForm)
            break;
    }
    if (!headers || moviOffset_ == 0) return AviResult::NotAvi;
    // One stream without an OpenDML index is enough to make idx1 necessary. ReadIndex1 then fills
    // just the streams that lack one.
    bool indexed = std::all_of(superIndexed_.begin(), superIndexed_.end(), [](bool b) { return b; });
    if (!indexed && index1) {
        if (const AviResult r = ReadIndex1(idx1); r != AviResult::Ok) return r;
        indexed = true;
    }
    if (!indexed) return AviResult::NoIndex;
    for (AviStream& s : streams_) Complete(s);
    return AviResult::Ok;
}

AviResult AviReader::ReadHeaders(const RiffChunk& hdrl) {
    // Reads from the current file position, so it has to run right after the descent into the
    // chunk, before anything else seeks. An empty chunk succeeds with empty bytes.
    const auto read = [&](const RiffChunk& c, std::vector<uint8_t>& out) {
        if (c.size > kMaxHeaderChunk) return false;
        out.resize(c.size);
        int64_t got = 0;
        return out.empty() || file_.ReadEx(out, got);
    };
    RiffChunk chunk;
    std::vector<uint8_t> bytes;
    while (RiffDescend(file_, chunk, &hdrl, RiffFind::Next) == RiffResult::Ok) {
        if (chunk.id == kAvih) {
            if (!read(chunk, bytes)) return AviResult::NotAvi;
            maxBytesPerSec_ = Le32(bytes, 4);
        } else if (chunk.id == riff_id::kList && chunk.formType == kStrl) {
            AviStream stream;
            bool super = false, hasHeader = false;
            RiffChunk part;
            while (RiffDescend(file_, part, &chunk, RiffFind::Next) == RiffResult::Ok) {
                if (!read(part, bytes)) return AviResult::NotAvi;
                if (part.id == kStrh && bytes.size() >= 48) {
                    stream.header = ParseStreamHeader(bytes);
                    hasHeader = true;
                } else if (part.id == kStrf) {
                    stream.format = bytes;
                } else if (part.id == kIndx) {
                    super = ReadSuperIndex(stream, bytes) == AviResult::Ok;
                }
                RiffAscend(file_, part);
            }
            // A stream list without a usable strh rejects the file. Skipping the list instead
            // would shift the numbers of later streams, and the digits in the chunk ids would then
            // point at the wrong ones.
            if (!hasHeader) return AviResult::NotAvi;
            streams_.push_back(std::move(stream));
            // superIndexed_ runs parallel to streams_ and must grow with it, because ReadIndex1
            // looks up both with the same stream number.
            superIndexed_.push_back(super);
        }
        RiffAscend(file_, chunk);
    }
    return AviResult::Ok;
}

// An OpenDML index: of indexes (each an ix## chunk elsewhere in the file) or of chunks.
AviResult AviReader::ReadSuperIndex(AviStream& stream, std::span<const uint8_t> indx) {
    // Every chunk has its header in the file: more entries than that are no index.
    const size_t most = std::min<size_t>(kMaxIndexEntries, static_cast<size_t>(file_.Size() / kChunkHeader) + 1);
    // Decodes an index of chunks. The entry width is given in 32-bit words at offset 0; taking at
    // least two keeps the step from being zero, and wider entries have their extra words skipped.
    // The count is followed only as far as the bytes reach.
    const auto standard = [&](std::span<const uint8_t> p) {
        const size_t step = 4 * static_cast<size_t>(std::max<uint16_t>(Le16(p, 0), 2));
        const uint32_t count = Le32(p, 4);
        const uint64_t base = Le64(p, 12);
        for (size_t i = 0, at = 24; i < count && at + 8 <= p.size(); ++i, at += step) {
            const uint32_t size = Le32(p, at + 4);
            if (stream.index.size() >= most) return false;
            // OpenDML offsets point at the chunk's data, so no header size is added here, unlike
            // in ReadIndex1. A size word of 0x80000400 means 1024 bytes that are not a key frame.
            stream.index.push_back(
                AviChunkRef{static_cast<int64_t>(base + Le32(p, at)), size & ~kNotKey, (size & kNotKey) == 0});
        }
        return true;
    };
    if (indx.size() < 24) return AviResult::BadIndex;
    const uint8_t type = indx[3];
    if (type == kIndexOfChunks) return standard(indx) ? AviResult::Ok : AviResult::BadIndex;
    if (type != kIndexOfIndexes) return AviResult::BadIndex;
    const uint32_t count = Le32(indx, 4);
    std::vector<uint8_t> ix;
    // Entries of the top-level index are 16 bytes: a 64-bit file offset of an ix## chunk, its size
    // and its duration, which is not used here. The chunks are appended in this order, so it is
    // also the order of the stream's samples.
    for (size_t i = 0, at = 24; i < count && at + 16 <= indx.size(); ++i, at += 16) {
        const auto offset = static_cast<int64_t>(Le64(indx, at));
        const uint32_t size = Le32(indx, at + 8);
        // The entry's size counts the ix## chunk's header.
        if (size < kChunkHeader + 24 || size > kMaxIndexChunk) return AviResult::BadIndex;
        ix.resize(size - kChunkHeader);
        if (!ReadBytes(offset + kChunkHeader, ix) || !standard(ix)) return AviResult::BadIndex;
    }
    return AviResult::Ok;
}

AviResult AviReader::ReadIndex1(const RiffChunk& idx1) {
    if (idx1.size / 16 > kMaxIndexEntries) return AviResult::BadIndex;
    // Rounds down to whole 16-byte entries: an idx1 of 40 bytes yields 32, and the 8 left over are
    // ignored.
    std::vector<uint8_t> bytes(size_t{idx1.size} / 16 * 16);
    if (!ReadBytes(idx1.dataOffset, bytes)) bytes.resize(0);
    // Offsets count from the 'movi' form type, or in some files from the start of the file.
    int64_t base = moviOffset_;
    if (bytes.size() >= 16) {
        std::array<uint8_t, 4> id{};
        const int64_t first = Le32(bytes, 8);
        // The first entry settles the base for the whole index: if the chunk id found at that
        // place differs from the id in the entry, offsets are taken as absolute.
        if (!ReadBytes(base + first, id) || Le32(id, 0) != Le32(bytes, 0)) base = 0;
    }
    for (size_t at = 0; at + 16 <= bytes.size(); at += 16) {
        const int32_t s = StreamOf(Le32(bytes, at));
        // Skips entries whose id has no stream number, such as "rec " lists, or names a stream
        // that does not exist. Streams with an OpenDML index are skipped too, or their chunks
        // would be listed twice.
        if (s < 0 || static_cast<size_t>(s) >= streams_.size() || superIndexed_[static_cast<size_t>(s)]) continue;
        streams_[static_cast<size_t>(s)].index.push_back(AviChunkRef{
            base + Le32(bytes, at + 8) + kChunkHeader, Le32(bytes, at + 12), (Le32(bytes, at + 4) & kKeyFrame) != 0});
    }
    return AviResult::Ok;
}

// Entries whose data the file does not hold end the stream: the file was cut short.
void AviReader::Complete(AviStream& stream) const {
    const int64_t end = file_.Size();
    const auto bad = std::find_if(stream.index.begin(), stream.index.end(), [&](const AviChunkRef& c) {
        return c.offset < 0 || c.offset + static_cast<int64_t>(c.size) > end;
    });
    // Everything after the first bad entry goes as well, even if it would fit, so that the
    // remaining chunks keep their sample numbers without a gap.
    stream.index.erase(bad, stream.index.end());
    const bool audio = stream.header.type == avi_type::kAudio;
    // PCM is a stream of blocks also where the header gives no sample size.
    if (audio && stream.header.sampleSize == 0 && Le16(stream.format, 0) == 1)
        stream.header.sampleSize = Le16(stream.format, 12);
    const int64_t sampleSize = audio ? stream.header.sampleSize : 0;
    // Audio of a fixed sample size is a stream of bytes: its whole samples, across chunks.
    stream.firstSample.assign(1, 0);
    int64_t bytes = 0;
    for (const AviChunkRef& c : stream.index) {
        bytes += c.size;
        stream.firstSample.push_back(sampleSize > 0 ? bytes / sampleSize : stream.firstSample.back() + 1);
    }
}

const AviStream* AviReader::Stream(uint32_t type) const {
    for (const AviStream& s : streams_)
        if (s.header.type == type) return &s;
    return nullptr;
}

AviResult AviReader::ReadChunk(const AviStream& stream, int64_t i, std::vector<uint8_t>& data) const {
    if (i < 0 || i >= static_cast<int64_t>(stream.index.size())) return AviResult::BadIndex;
    data.resize(stream.index[static_cast<size_t>(i)].size);
    // The buffer was sized from the index entry, so the exact size check in the span overload
    // passes.
    return ReadChunk(stream, i, std::span(data));
}

AviResult AviReader::ReadChunk(const AviStream& stream, int64_t i, std::span<uint8_t> out) const {
    if (i < 0 || i >= static_cast<int64_t>(stream.index.size())) return AviResult::BadIndex;
    const AviChunkRef& c = stream.index[static_cast<size_t>(i)];
    if (out.size() != c.size) return AviResult::CannotRead;
    return ReadBytes(c.offset, out) ? AviResult::Ok : AviResult::CannotRead;
}

// A negative count means as many samples as capacity allows. For streams of whole chunks a sample
// is a chunk; for audio with a sample size it is one block, and the data may span several chunks.
AviResult AviReader::Read(const AviStream& stream, int64_t start, int64_t count, int64_t capacity,
                          std::vector<uint8_t>& data, int64_t& samples) const {
    data.clear();
    samples = 0;
    if (start < 0 || start >= stream.Length()) return AviResult::BadIndex;
    const int64_t sampleSize = stream.header.sampleSize;
    const auto& first = stream.firstSample;
    // The chunk that holds the sample.
    auto chunk = static_cast<size_t>(std::upper_bound(first.begin(), first.end(), start) - first.begin() - 1);
    if (sampleSize <= 0 || stream.header.type != avi_type::kAudio) {
        std::vector<uint8_t> piece;
        for (; chunk < stream.index.size() && (count < 0 || samples < count); ++chunk) {
            // Capacity is not applied to the first chunk, so a frame larger than capacity is still
            // returned whole instead of leaving the caller with no progress.
            if (samples > 0 && static_cast<int64_t>(data.size() + stream.index[chunk].size) > capacity) break;
            if (const AviResult r = ReadChunk(stream, static_cast<int64_t>(chunk), piece); r != AviResult::Ok) return r;
            data.insert(data.end(), piece.begin(), piece.end());
            ++samples;
        }
        return AviResult::Ok;
    }
    // Only whole samples are returned. A capacity of 10 with 4-byte samples gives 2 samples, and a
    // capacity below one sample gives none, with an Ok result.
    int64_t want = std::min(capacity / sampleSize, stream.Length() - start);
    if (count >= 0) want = std::min(want, count);
    data.resize(static_cast<size_t>(want * sampleSize));
    // Byte position of the sample within its chunk.
    int64_t before = 0;
    for (size_t i = 0; i < chunk; ++i) before += stream.index[i].size;
    int64_t skip = start * sampleSize - before;
    size_t at = 0;
    // skip applies to the first chunk only; later chunks are read from their start until the
    // buffer is full.
    for (; at < data.size() && chunk < stream.index.size(); ++chunk, skip = 0) {
        const AviChunkRef& c = stream.index[chunk];
        const auto take = static_cast<size_t>(std::min<int64_t>(c.size - skip, static_cast<int64_t>(data.size() - at)));
        if (!ReadBytes(c.offset + skip, std::span(data).subspan(at, take))) return AviResult::CannotRead;
        at += take;
    }
    samples = want;
    return AviResult::Ok;
}

AviResult AviReader::ReadData(uint32_t id, std::vector<uint8_t>& data) const {
    data.clear();
    for (const Extra& e : extras_) {
        // Many lists share the LIST id, so for that id only the INFO list counts. The first match
        // decides the result.
        if (e.id != id || (id == riff_id::kList && e.form != kInfo)) continue;
        if (e.size > kMaxHeaderChunk) return AviResult::CannotRead;
        // A chunk cut off by the end of the file yields the part that is there.
        data.resize(std::min<int64_t>(e.size, file_.Size() - e.offset));
        return ReadBytes(e.offset, data) ? AviResult::Ok : AviResult::CannotRead;
    }
    return AviResult::NoData;
}

// ---- Writing ----

AviResult AviWriter::Create(const std::string& name) {
    MonitoredProtected("FF_AVI.AVIFileOpen", [&] { file_.Open(name, file_flags::kCreate); });
    if (!NoError()) {
        ClearError();
        return AviResult::CannotOpen;
    }
    return AviResult::Ok;
}

AviResult AviWriter::CreateStream(const AviStreamHeader& header, int32_t& stream) {
    if (static_cast<int32_t>(streams_.size()) >= kMaxWriterStreams) return AviResult::BadFormat;
    // The position in streams_ is the number that goes into the chunk ids, so streams must not be
    // reordered or removed afterwards.
    streams_.push_back(Stream{header, {}, 0, 0});
    stream = static_cast<int32_t>(streams_.size()) - 1;
    return AviResult::Ok;
}

AviResult AviWriter::SetFormat(int32_t stream, std::span<const uint8_t> format) {
    if (stream < 0 || stream >= static_cast<int32_t>(streams_.size())) return AviResult::NoStream;
    // Once the data has begun, the reserve before it holds a late stream's format only.
    if (started_ &&
        (static_cast<int64_t>(format.size()) > kMaxLateFormat || !streams_[static_cast<size_t>(stream)].format.empty()))
        return AviResult::BadFormat;
    streams_[static_cast<size_t>(stream)].format.assign(format.begin(), format.end());
    return AviResult::Ok;
}

AviResult AviWriter::WriteData(uint32_t id, std::span<const uint8_t> data) {
    // The data must start with the INFO form type. It is kept in memory and goes to the file only
    // in Close, so a later call replaces the list as a whole.
    if (id != riff_id::kList || data.size() < 4 || Le32(data, 0) != kInfo) return AviResult::BadFormat;
    if (started_ && static_cast<int64_t>(data.size()) > std::max(static_cast<int64_t>(info_.size()), reserveData_))
        return AviResult::TooLarge;
    info_.assign(data.begin(), data.end());
    return AviResult::Ok;
}

// Must count exactly what Headers builds for the same state, padding included, because StartMovie
// sizes the reserve from it before the final headers exist.
int64_t AviWriter::HeaderBytes() const {
    int64_t bytes = kListHeader + kChunkHeader + 56;  // hdrl, avih
    for (const Stream& s : streams_)
        bytes += kListHeader + kChunkHeader + kAviStreamHeaderBytes + kChunkHeader +
                 static_cast<int64_t>((s.format.size() + 1) / 2 * 2);
    if (!info_.empty()) bytes += kChunkHeader + static_cast<int64_t>((info_.size() + 1) / 2 * 2);
    return bytes;
}

// The RIFF header, the headers and a JUNK chunk up to the movi list.
AviResult AviWriter::StartMovie() {
    // Streams may still be created after the data begins, so each free slot gets room for a list
    // header, two chunk headers, a 56-byte strh and the largest late format: 12 + 16 + 56 + 1064 =
    // 1148 bytes.
    const auto late = static_cast<int64_t>(kMaxWriterStreams - static_cast<int32_t>(streams_.size()));
    const int64_t data = info_.empty() && reserveData_ > 0 ? kChunkHeader + (reserveData_ + 1) / 2 * 2 : 0;
    reserve_ = kListHeader + HeaderBytes() + late * (kListHeader + 2 * kChunkHeader + 56 + kMaxLateFormat) + data +
               kChunkHeader;
    // moviStart_ is the position of the 'movi' form type, past the list's id and size. Index
    // offsets count from there, so the first chunk, at reserve_ + 12, gets offset 4.
    moviStart_ = reserve_ + 8;
    pos_ = reserve_ + kListHeader;
    if (pos_ + kChunkHeader > limit_) return AviResult::TooLarge;
    started_ = true;
    return AviResult::Ok;
}

// Appends one chunk and its index entry. The first call fixes the layout through StartMovie.
// samples is the caller's count for the chunk and feeds the stream length and, for video, the
// frame count.
AviResult AviWriter::Write(int32_t stream, std::span<const uint8_t> data, int64_t samples, bool key) {
    if (stream < 0 || stream >= static_cast<int32_t>(streams_.size())) return AviResult::NoStream;
    if (!started_)
        if (const AviResult r = StartMovie(); r != AviResult::Ok) return r;
    const auto size = static_cast<int64_t>(data.size());
    const int64_t end = pos_ + kChunkHeader + size + (size & 1);
    // Room stays for the index with this entry.
    if (end + kChunkHeader + 16 * static_cast<int64_t>(index_.size() + 1) > limit_) return AviResult::TooLarge;
    Stream& s = streams_[static_cast<size_t>(stream)];
    // A video stream with no handler, or with the handler 'DIB ', holds uncompressed frames and
    // gets the "db" suffix.
    const uint32_t id = ChunkId(stream, s.header.type,
                                s.header.handler != 0 && s.header.type == avi_type::kVideo &&
                                    s.header.handler != FFMakeFourCC('D', 'I', 'B', ' '));
    // Header, data and pad byte are written one after the other: the data is not copied first.
    std::vector<uint8_t> head;
    Put32(head, id);
    Put32(head, static_cast<uint32_t>(size));
    file_.Seek(pos_);
    file_.Write(head);
    file_.Write(data);
    if ((size & 1) != 0) file_.Write(std::array<uint8_t, 1>{0});
    // The recorded size leaves out the pad byte, as the chunk header does, while pos_ moves past
    // it.
    index_.push_back(
        Entry{id, key ? kKeyFrame : 0, static_cast<uint32_t>(pos_ - moviStart_), static_cast<uint32_t>(size)});
    pos_ = end;
    s.samples += samples;
    s.largest = std::max(s.largest, static_cast<uint32_t>(size));
    return AviResult::Ok;
}

// Builds the hdrl list and the INFO list from the totals gathered so far, so it gives final values
// only once the last chunk is written. The first video stream supplies the frame rate, frame count
// and dimensions; without one these are 0.
std::vector<uint8_t> AviWriter::Headers() const {
    const Stream* video = nullptr;
    uint32_t largest = 0;
    for (const Stream& s : streams_) {
        if (s.header.type == avi_type::kVideo && video == nullptr) video = &s;
        largest = std::max(largest, s.largest);
    }
    std::vector<uint8_t> avih;
    // A scale of 1 and a rate of 25 give 40000 microseconds per frame, and 50 frames then last 2
    // seconds. The tests for a zero rate and zero duration avoid a division by zero.
    const double usPerFrame =
        video != nullptr && video->header.rate > 0 ? 1e6 * video->header.scale / video->header.rate : 0;
    // The data rate: the movie's bytes over its duration.
    const double seconds = usPerFrame * (video != nullptr ? static_cast<double>(video->samples) : 0) / 1e6;
    const double rate = seconds > 0 ? static_cast<double>(pos_ - moviStart_) / seconds : 0;
    Put32(avih, static_cast<uint32_t>(std::lround(usPerFrame)));
    // long{} matches the return type of std::lround, which std::min needs to deduce a single type.
    Put32(avih, static_cast<uint32_t>(std::min(std::lround(rate), long{0x7FFFFFFF})));
    Put32(avih, 0);
    Put32(avih, kHasIndex);
    Put32(avih, video != nullptr ? static_cast<uint32_t>(video->samples) : 0);
    Put32(avih, 0);
    Put32(avih, static_cast<uint32_t>(streams_.size()));
    Put32(avih, largest);
    // The right and bottom edges of the rectangle serve as width and height, so the stream's frame
    // has to start at 0, 0.
    Put32(avih, video != nullptr ? static_cast<uint32_t>(video->header.frame[2]) : 0);
    Put32(avih, video != nullptr ? static_cast<uint32_t>(video->header.frame[3]) : 0);
    for (int i = 0; i < 4; ++i) Put32(avih, 0);

    std::vector<uint8_t> hdrl;
    Put32(hdrl, kHdrl);
    PutChunk(hdrl, kAvih, avih);
    for (const Stream& s : streams_) {
        AviStreamHeader h = s.header;
        // The length passed to CreateStream is replaced by the samples actually written, and the
        // buffer size is raised to the largest chunk if the caller suggested less.
        h.length = static_cast<uint32_t>(s.samples);
        h.suggestedBufferSize = std::max(h.suggestedBufferSize, s.largest);
        std::vector<uint8_t> strl, strh;
        Put32(strl, kStrl);
        PutStreamHeader(strh, h);
        PutChunk(strl, kStrh, strh);
        PutChunk(strl, kStrf, s.format);
        PutChunk(hdrl, riff_id::kList, strl);
    }
    std::vector<uint8_t> out;
    PutChunk(out, riff_id::kList, hdrl);
    if (!info_.empty()) PutChunk(out, riff_id::kList, info_);
    return out;
}

AviResult AviWriter::Close() {
    // Closing a file that is not open succeeds, so a second Close does nothing.
    if (!file_.IsOpen()) return AviResult::Ok;
    if (!started_)
        if (const AviResult r = StartMovie(); r != AviResult::Ok) return r;
    std::vector<uint8_t> idx1;
    for (const Entry& e : index_) {
        for (const uint32_t v : {e.id, e.flags, e.offset, e.size}) Put32(idx1, v);
    }
    std::vector<uint8_t> tail;
    PutChunk(tail, kIdx1, idx1);
    file_.Seek(pos_);
    file_.Write(tail);
    // The index goes behind the last chunk first, because the RIFF size in the header needs the
    // final length. That size leaves out the 8 bytes of the RIFF id and the size field itself.
    const int64_t total = pos_ + static_cast<int64_t>(tail.size());

    std::vector<uint8_t> head;
    Put32(head, riff_id::kRiff);
    Put32(head, static_cast<uint32_t>(total - 8));
    Put32(head, kAviForm);
    // The reserve holds the largest headers that the streams and the INFO list can still take.
    const std::vector<uint8_t> headers = Headers();
    head.insert(head.end(), headers.begin(), headers.end());
    // JUNK takes up what the headers leave of the reserve, less its own 8-byte header, so that the
    // movi list starts exactly at reserve_, where the chunk positions were counted from.
    const int64_t junk = reserve_ - static_cast<int64_t>(head.size()) - kChunkHeader;
    Put32(head, kJunk);
    Put32(head, static_cast<uint32_t>(junk));
    head.resize(static_cast<size_t>(reserve_), 0);
    Put32(head, riff_id::kList);
    // The list size counts the form type and the chunks. For an empty movie pos_ is reserve_ + 12,
    // so the size is 4.
    Put32(head, static_cast<uint32_t>(pos_ - (reserve_ + kChunkHeader)));
    Put32(head, kMovi);
    // This write ends at reserve_ + 12, where the first chunk begins, so it must not grow by a
    // single byte or it would overwrite data.
    file_.Seek(0);
    file_.Write(head);
    file_.Close();
    return AviResult::Ok;
}

}  // namespace kiv
