// The temporary files of MPEG output: a folder, a prefix, the thread id and a running number
// without a separator, and ".$$$". Each is created exclusively, so that no file of another
// process and no planted link is written through; a name that is taken moves on to the next
// number.
#pragma once

#include <string>

namespace kiv {

enum class MpgTempKind {
    Video,      // "mpv-", in the temporary folder
    Audio,      // "mpa-", in the temporary folder
    Multiplex,  // "mplex-", in the output's folder
};

// Owns one temporary file and removes it when it goes, unless it was released.
class MpgTempFile {
public:
    MpgTempFile() = default;
    ~MpgTempFile() { Remove(); }
    MpgTempFile(const MpgTempFile&) = delete;
    MpgTempFile& operator=(const MpgTempFile&) = delete;
    MpgTempFile(MpgTempFile&& other) noexcept : name_(std::move(other.name_)) { other.name_.clear(); }
    MpgTempFile& operator=(MpgTempFile&& other) noexcept;

    // Creates an empty file in folder (with its trailing "/"); false when none can be made there.
    bool Create(const std::string& folder, MpgTempKind kind);
    const std::string& name() const { return name_; }
    void Remove() noexcept;
    // The file has taken another name or is no longer temporary.
    void Release() noexcept { name_.clear(); }

private:
    std::string name_;
};

// The folder of a file name, with its trailing "/"; "./" for a bare name.
std::string MpgFolderOf(const std::string& name);

}  // namespace kiv
