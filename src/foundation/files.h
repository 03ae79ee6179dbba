// The file table: every file that the library reads or writes itself is opened here, under an id
// that is never reused. The routines raise their group 6 errors through the caller's frame and
// return 0; outside every frame they record the error and return its code.
//
// Data that cannot be written is (6, 4), also when it shows only as buffered data is flushed by a
// seek or at close; (6, 8) is the warning for a close that lost nothing. Data lost where nothing
// can be raised (the flush of FSize) is reported by the next write, seek or close.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kiv.h"

namespace kiv {

inline constexpr int32_t kAutoHandle = K_AUTO;  // no file
inline constexpr int32_t kMaxOpenFiles = 64;

namespace file_flags {
inline constexpr int32_t kRead = 1;    // open an existing file read-only
inline constexpr int32_t kWrite = 2;   // open an existing file write-only
inline constexpr int32_t kCreate = 4;  // create or truncate, read and write
inline constexpr int32_t kAppend = 8;  // open an existing file at its end
}  // namespace file_flags

int32_t FOpen(int32_t& handle, std::string_view name, int32_t flags);
int32_t FRead(int32_t handle, std::span<uint8_t> buffer);
// Reads without any error or trace; true when the whole buffer was filled. A handle that is not
// open or an empty buffer leaves actual as it was.
bool FReadEx(int32_t handle, std::span<uint8_t> buffer, int64_t& actual);
int32_t FWrite(int32_t handle, std::span<const uint8_t> data);
int32_t FSeek(int32_t handle, int64_t position);
int32_t FClose(int32_t& handle);
int64_t FSize(int32_t handle);  // K_AUTO for a handle that is not open
int64_t FPos(int32_t handle);   // K_AUTO for a handle that is not open
int32_t FDelete(std::string_view name);
int32_t FRename(std::string_view oldName, std::string_view newName);
double GetFileSize64(std::string_view name);  // 0 when the file cannot be examined; no error
// True when both names reach one file, whether it exists yet or not: "f.avi", "./f.avi", its
// absolute path and a name through a linked folder are the same file.
bool FSameFile(std::string_view a, std::string_view b);

int32_t TXTOpen(int32_t& handle, std::string_view name, int32_t flags);
int32_t TXTWrite(int32_t handle, std::string_view line);
int32_t TXTClose(int32_t& handle);

int32_t FileCount();
// The name that the last FOpen, TXTOpen, FDelete or FRename was given; group 6 texts name it.
const std::string& CurrentFileName();
void SetCurrentFileName(std::string name);

// The file table's part of the report at unload: files still open, each closed.
std::string FileLeakReport();

// What a failed write leaves under a name is deleted when the guard goes without Keep(): a file
// that was not there when the guard was made, or that the write replaced or changed since; with
// Scope::Any any file under the name. Deleting writes no trace and raises nothing.
class FileWriteGuard {
public:
    enum class Scope { Changed, Any };
    explicit FileWriteGuard(std::string name, Scope scope = Scope::Changed);
    ~FileWriteGuard();
    FileWriteGuard(const FileWriteGuard&) = delete;
    FileWriteGuard& operator=(const FileWriteGuard&) = delete;
    void Keep() { kept_ = true; }

    // What tells one state of a file from another.
    struct Stamp {
        bool exists = false;
        uint64_t device = 0, inode = 0;
        int64_t size = 0, modified = 0, changed = 0;  // nanoseconds
        bool operator==(const Stamp&) const = default;
    };

private:
    std::string name_;
    Scope scope_;
    bool kept_ = false;
    Stamp before_;
};

// Owns one binary file of the table and closes it, without raising, when it goes out of scope
// without Close(). A writer calls Close() so that a lost write is reported.
class OpenFile {
public:
    OpenFile() = default;
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    OpenFile(OpenFile&& other) noexcept;
    OpenFile& operator=(OpenFile&& other) noexcept;

    void Open(std::string_view name, int32_t flags) { FOpen(handle_, name, flags); }
    void Read(std::span<uint8_t> buffer) const { FRead(handle_, buffer); }
    bool ReadEx(std::span<uint8_t> buffer, int64_t& actual) const { return FReadEx(handle_, buffer, actual); }
    void Write(std::span<const uint8_t> data) const { FWrite(handle_, data); }
    void Seek(int64_t position) const { FSeek(handle_, position); }
    int64_t Size() const { return FSize(handle_); }
    int64_t Pos() const { return FPos(handle_); }
    void Close() { FClose(handle_); }
    bool IsOpen() const { return handle_ != kAutoHandle; }

private:
    int32_t handle_ = kAutoHandle;
};

}  // namespace kiv
