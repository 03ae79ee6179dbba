// Error groups and their codes. An error is a (group, code) pair; each group below has one enum
// whose values are the group's codes, so that raising an error names both at once.
#pragma once

#include <cstdint>

namespace kiv {

// The code of an error that has only a detail text.
inline constexpr int32_t kTextOnlyCode = 0x7FFFFFFF;

namespace group {
inline constexpr int32_t kDetail = 1;      // detail text set by a codec library's message hook
inline constexpr int32_t kDetail2 = 2;     // detail text, no raiser
inline constexpr int32_t kUnexpected = 3;  // an exception that no routine expected
inline constexpr int32_t kGeneral = 4;
inline constexpr int32_t kMemory = 5;
inline constexpr int32_t kFile = 6;
inline constexpr int32_t kImage = 7;
inline constexpr int32_t kAudio = 8;
inline constexpr int32_t kAvi = 9;
inline constexpr int32_t kAviPlatform = 10;  // the code is a result value of the AVI layer
inline constexpr int32_t kVideoPlatform = 11;
inline constexpr int32_t kMovie = 12;
inline constexpr int32_t kWav = 13;
inline constexpr int32_t kFormat = 14;  // shares the movie group's texts
inline constexpr int32_t kHav = 15;
inline constexpr int32_t kUni = 16;
inline constexpr int32_t kFlic = 17;
inline constexpr int32_t kAudioPlatform = 19;  // the code is a result value of the audio layer
inline constexpr int32_t kMmPlatform = 20;
}  // namespace group

enum class GeneralError : int32_t { OutOfRange = 1, NotSupported = 2, InvalidVariableType = 3 };
enum class MemoryError : int32_t {
    AllocationFault = 1,
    ManagerFault = 2,
    ReallocationFault = 3,
    NotDeallocated = 4,
    InvalidRequest = 5,
    FatalManagerError = 6,
};
enum class FileError : int32_t {
    CannotOpen = 1,
    CannotCreate = 2,
    CannotRead = 3,
    CannotWrite = 4,
    CannotSeek = 5,
    CannotDelete = 6,
    CannotAppend = 7,
    CannotClose = 8,
    NotExist = 9,
    RenameFailed = 10,
    FatalManagerFault = 11,
};
enum class ImageError : int32_t {
    NotSupported = 1,
    InvalidFormat = 2,
    CannotDecompress = 3,
    HeaderInvalid = 4,
    CannotCompress = 5,
    CannotInitFunction = 6,
    CannotInitCompression = 7,
    CannotOpen = 8,
    DataCorrupted = 9,
    CannotRealizePalette = 10,
    CannotCreate = 11,
};
enum class AudioError : int32_t { Conversion = 1, ConversionAcm = 2, ConversionWave = 3, InvalidFormat = 4 };
enum class AviError : int32_t {
    CannotRead = 1,
    CannotWrite = 2,
    CannotReadAudio = 3,
    CannotWriteAudio = 4,
    CannotOpen = 5,
    CannotCreate = 6,
    CannotInitCodec = 7,
    AudioStreamInvalid = 8,
};
enum class MovieError : int32_t {
    InvalidFormat = 1,
    CannotWrite = 2,
    CannotDecompress = 3,
    CannotCompress = 4,
    NotSupported = 5,
    CannotOpen = 6,
    EndReached = 7,
    CannotCreate = 8,
};
enum class WavError : int32_t { CannotOpen = 1, CannotCreate = 2, CannotRead = 3, CannotWrite = 4, CannotSeek = 5 };
enum class FormatError : int32_t { Init = 1, Info = 2 };
enum class HavError : int32_t { EndReached = 1 };
enum class UniError : int32_t { Protocol = 1 };
enum class FlicError : int32_t { EndReached = 1 };

template <class E>
struct GroupOf;
template <>
struct GroupOf<GeneralError> : std::integral_constant<int32_t, group::kGeneral> {};
template <>
struct GroupOf<MemoryError> : std::integral_constant<int32_t, group::kMemory> {};
template <>
struct GroupOf<FileError> : std::integral_constant<int32_t, group::kFile> {};
template <>
struct GroupOf<ImageError> : std::integral_constant<int32_t, group::kImage> {};
template <>
struct GroupOf<AudioError> : std::integral_constant<int32_t, group::kAudio> {};
template <>
struct GroupOf<AviError> : std::integral_constant<int32_t, group::kAvi> {};
template <>
struct GroupOf<MovieError> : std::integral_constant<int32_t, group::kMovie> {};
template <>
struct GroupOf<WavError> : std::integral_constant<int32_t, group::kWav> {};
template <>
struct GroupOf<FormatError> : std::integral_constant<int32_t, group::kFormat> {};
template <>
struct GroupOf<HavError> : std::integral_constant<int32_t, group::kHav> {};
template <>
struct GroupOf<UniError> : std::integral_constant<int32_t, group::kUni> {};
template <>
struct GroupOf<FlicError> : std::integral_constant<int32_t, group::kFlic> {};

template <class E>
concept ErrorEnum = requires {
    GroupOf<E>::value;
};

// Where an error was raised: a routine's fixed location number, or else the source line (as a
// default argument, __builtin_LINE() gives the line of the call).
struct Location {
    int32_t value;
    constexpr Location(int32_t line = __builtin_LINE()) : value(line) {}  // NOLINT(google-explicit-constructor)
};

}  // namespace kiv
