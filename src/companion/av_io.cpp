/*
 * Lets libavformat read, write and seek through a descriptor that the caller has opened. The
 * opaque pointer is the address of that int, which must stay valid as long as the callbacks can
 * run.
 */
#include "companion/av_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace kiv {
int ReadFd(void* opaque, uint8_t* buffer, int size) {
    const ssize_t n = ::read(*static_cast<int*>(opaque), buffer, static_cast<size_t>(size));
    if (n < 0) return AVERROR(errno);
    // A read of 0 bytes means the end of the file, which libavformat expects as AVERROR_EOF.
    return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

int64_t SeekFd(void* opaque, int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
    }
    // AVSEEK_FORCE is a flag of libavformat that lseek does not know, so it is masked out.
    return ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
}

int WriteFd(void* opaque, uint8_t* buffer, int size) {
    return WriteAll(*static_cast<int*>(opaque), buffer, size) ? size : AVERROR(EIO);
}

bool WriteAll(int fd, const uint8_t* data, int64_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        // An interrupted write took nothing, so the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

}  // namespace kiv
