// Numbered image sequences: files whose names differ only in a running number. Item i (from 1) is
// named prefix + the number first + i - 1, zero-padded to the digit count, + suffix.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

struct SeqBlock {
    std::string prefix;  // the folder and the part of the name before the number
    std::string suffix;  // the part after the number, extension included
    int32_t first = 0;   // the number of the file that was examined
    int32_t count = 0;   // files in the sequence
    int32_t digits = 0;  // zero padding of the number
};

// Splits a name around its running number: the last digits before the extension, read as a
// number of at most 31 bits, with a "-" directly before them as its sign when allowMinus. False,
// with prefix and suffix around the extension, when the name holds no such number.
bool SeqSplit(std::string_view fileName, bool allowMinus, SeqBlock& seq);
// The name of item (from 1).
std::string SeqName(const SeqBlock& seq, int64_t item);
// The size of the file with a number; true when it exists and is not empty.
bool SeqFileSize(const SeqBlock& seq, int64_t number, double& size);

enum class UniKind : int32_t { None = 0, Single = 1, Sequence = 2, Movie = 3 };

// The kind of file a format and frame count make.
UniKind FFKind(int32_t formatId, int32_t frames);

}  // namespace kiv
