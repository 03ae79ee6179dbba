// libavformat reads and writes the files that these routines open themselves, through file
// descriptors: it never sees a name.
#pragma once

#include <cstdint>

namespace kiv {

// The callbacks of an AVIOContext whose opaque value points at the descriptor.
int ReadFd(void* opaque, uint8_t* buffer, int size);
int WriteFd(void* opaque, uint8_t* buffer, int size);
int64_t SeekFd(void* opaque, int64_t offset, int whence);
// Writes all bytes; false when the file took fewer.
bool WriteAll(int fd, const uint8_t* data, int64_t size);

}  // namespace kiv
