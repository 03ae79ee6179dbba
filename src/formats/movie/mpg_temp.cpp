/*
 * Creates, hands over and removes the temporary files of MPEG output. Create tries names built
 * from a per-kind prefix and counter, and the object then owns the file until Remove, Release or a
 * move clears its name. An empty name means that nothing is owned.
 */
#include "formats/movie/mpg_temp.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace kiv {
namespace {

constexpr int kAttempts = 10000;

struct Pattern {
    const char* prefix;
    uint32_t counter;  // never reset while the library is loaded
};

// Indexed by MpgTempKind, so the entries must keep the order of its enumerators.
std::array<Pattern, 3> patterns{{{"mpv-", 0}, {"mpa-", 0}, {"mplex-", 0}}};

}  // namespace

MpgTempFile& MpgTempFile::operator=(MpgTempFile&& other) noexcept {
    if (this != &other) {
        Remove();
        name_ = std::move(other.name_);
        other.name_.clear();
    }
    return *this;
}

bool MpgTempFile::Create(const std::string& folder, MpgTempKind kind) {
    Remove();
    Pattern& pattern = patterns[static_cast<size_t>(kind)];
    const std::string stem = folder + pattern.prefix + std::to_string(::gettid());
    // The streams stay private; the multiplexed file becomes the output.
    const mode_t mode = kind == MpgTempKind::Multiplex ? 0666 : 0600;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // The parts can run together: thread 12 with number 34 and thread 123 with number 4 both
        // give 1234, and O_EXCL then sends the later one to its next number.
        std::string name = stem + std::to_string(pattern.counter++) + ".$$$";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::close(fd);
            name_ = std::move(name);
            return true;
        }
        // Another number helps only when the name is taken; other errors end the search.
        if (errno != EEXIST) return false;
    }
    return false;
}

void MpgTempFile::Remove() noexcept {
    if (!name_.empty()) ::unlink(name_.c_str());
    name_.clear();
}

std::string MpgFolderOf(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string("./") : name.substr(0, slash + 1);
}

}  // namespace kiv
