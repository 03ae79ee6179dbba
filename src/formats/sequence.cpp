/*
 * Takes a file name apart around its running number and builds the names of the other files from
 * the pieces. SeqSplit fills the SeqBlock that SeqName and SeqFileSize read; SeqName counts items
 * from 1, while SeqFileSize takes the number in the name itself. FFKind separately sorts formats
 * into single pictures, sequences and movies.
 */
#include "formats/sequence.h"

#include <limits>

#include "formats/ff_info.h"
#include "foundation/files.h"

namespace kiv {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The sign stands before the padding and is not counted in digits: -5 with 3 digits gives -005. A
// number longer than digits is not cut, so 1000 stays 1000.
std::string NumberText(int64_t n, int32_t digits) {
    std::string text = std::to_string(n < 0 ? -n : n);
    if (static_cast<int64_t>(text.size()) < digits) text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
    return n < 0 ? "-" + text : text;
}

}  // namespace

// With allowMinus, "a/shot-012b.tga" gives prefix "a/shot", suffix "b.tga", first -12 and digits
// 3. Item 1 then rebuilds the same name, and item 2 is "a/shot-011b.tga".
bool SeqSplit(std::string_view fileName, bool allowMinus, SeqBlock& seq) {
    const size_t slash = fileName.rfind('/');
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view folder = fileName.substr(0, nameStart);
    std::string_view stem = fileName.substr(nameStart);
    // Searched after the folder is cut off, so a point in a folder name is not taken for the
    // extension.
    const size_t point = stem.rfind('.');
    const std::string_view extension = point == std::string_view::npos ? std::string_view() : stem.substr(point);
    stem = stem.substr(0, stem.size() - extension.size());
    seq = SeqBlock{};
    // The number is the last run of digits of the name without its extension.
    size_t end = stem.size();
    while (end > 0 && !IsDigit(stem[end - 1])) --end;
    size_t begin = end;
    while (begin > 0 && IsDigit(stem[begin - 1])) --begin;
    const std::string_view digits = stem.substr(begin, end - begin);
    int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        // Stops before a long run of digits can overflow 64 bits. Leading zeros do no harm, since
        // the value is tested and not the length.
        if (value > std::numeric_limits<int32_t>::max()) break;
    }
    if (digits.empty() || value > std::numeric_limits<int32_t>::max()) {
        // Prefix and suffix still join to the full name here, while first, count and digits stay
        // 0.
        seq.prefix = std::string(folder) + std::string(stem);
        seq.suffix = extension;
        return false;
    }
    // A minus sign must not vanish from the name of the first file: "-0" keeps it in the prefix.
    const bool negative = allowMinus && begin > 0 && stem[begin - 1] == '-' && value > 0;
    seq.prefix = std::string(folder) + std::string(stem.substr(0, negative ? begin - 1 : begin));
    seq.suffix = std::string(stem.substr(end)) + std::string(extension);
    seq.first = static_cast<int32_t>(negative ? -value : value);
    seq.digits = static_cast<int32_t>(digits.size());
    seq.count = 1;
    return true;
}

std::string SeqName(const SeqBlock& seq, int64_t item) {
    // Added in 64 bits, so items past a first number near the 32-bit limit do not wrap.
    return seq.prefix + NumberText(int64_t{seq.first} + item - 1, seq.digits) + seq.suffix;
}

bool SeqFileSize(const SeqBlock& seq, int64_t number, double& size) {
    size = GetFileSize64(seq.prefix + NumberText(number, seq.digits) + seq.suffix);
    return size > 0;
}

UniKind FFKind(int32_t formatId, int32_t frames) {
    using namespace format_id;
    switch (formatId) {
        case kTga:
        case kPcx:
        case kBmp:
        case kJpeg:
        case kPng:
        case kTiff:
        case kSgi:
        case kSun:
        case kPnm:
        case kBay:
        case kXpm: return frames < 2 ? UniKind::Single : UniKind::Sequence;
        // A GIF keeps its frames in one file, so several of them make a movie and not a numbered
        // sequence.
        case kGif: return frames < 2 ? UniKind::Single : UniKind::Movie;
        case kFlic:
        case kAvi:
        case kHav:
        case kMpeg:
        case kWav:
        case kMpegAudio:
        case kOgg: return UniKind::Movie;
        default: return UniKind::None;
    }
}

}  // namespace kiv
