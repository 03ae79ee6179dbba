#include "companion/av_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace kiv {
namespace {

std::string lastLibraryMessage;

void KeepMessage(void*, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    lastLibraryMessage = text;
    while (!lastLibraryMessage.empty() && lastLibraryMessage.back() == '\n') lastLibraryMessage.pop_back();
}

}  // namespace

void KeepLibraryMessages() { av_log_set_callback(KeepMessage); }
const std::string& LastLibraryMessage() { return lastLibraryMessage; }

int ReadFd(void* opaque, uint8_t* buffer, int size) {
    const ssize_t n = ::read(*static_cast<int*>(opaque), buffer, static_cast<size_t>(size));
    if (n < 0) return AVERROR(errno);
    return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

int64_t SeekFd(void* opaque, int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
    }
    return ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
}

int WriteFd(void* opaque, uint8_t* buffer, int size) {
    return WriteAll(*static_cast<int*>(opaque), buffer, size) ? size : AVERROR(EIO);
}

bool WriteAll(int fd, const uint8_t* data, int64_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

}  // namespace kiv
