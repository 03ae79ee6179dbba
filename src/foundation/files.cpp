/*
 * Keeps stdio streams in one table and reaches them through integer handles. Open adds an entry,
 * the reading, writing, seeking and position routines look theirs up with Find, and Close takes it
 * out before flushing and closing the stream. To these routines a handle without an entry is no
 * error: they do nothing and return 0, false or kAutoHandle. Failures pass through Report to
 * SetError, which may leave by exception, so the table has to be in order before Report is called.
 */
#include "foundation/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "foundation/errors.h"

namespace kiv {
namespace {

enum class FileKind : int32_t { Binary = 0, Text = -1 };

struct FileEntry {
    int32_t handle;
    FileKind kind;
    std::string name;
    std::FILE* file;
};

struct FileTable {
    // Unordered, because Remove fills a gap with the last entry; a handle is therefore searched
    // for and never used as an index.
    std::vector<FileEntry> entries;
    int32_t lastHandle = 0;
    std::string currentName;
};

// The low priority number has the table built before the Unload object of memory.cpp (102) and
// destroyed after it, so the report at unload can still read it.
[[gnu::init_priority(101)]] FileTable files;

constexpr size_t kStreamBuffer = 1 << 16;

// The pointer is good only until the next push_back or Remove, both of which move entries.
FileEntry* Find(int32_t handle) {
    for (FileEntry& entry : files.entries)
        if (entry.handle == handle) return &entry;
    return nullptr;
}

// Removes an entry; the last one moves into its place.
void Remove(FileEntry* entry) {
    *entry = std::move(files.entries.back());
    files.entries.pop_back();
}

// The return value matters only when SetError comes back; inside a frame the error is raised and
// the lines after the call do not run.
int32_t Report(FileError error, int32_t location) {
    SetError(error, location);
    return static_cast<int32_t>(error);
}

std::FILE* OpenStream(const std::string& name, int flags, const char* mode) {
    // O_CLOEXEC keeps the descriptor from leaking into programs started later; the process umask
    // narrows the 0666.
    const int fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    // Unlike fopen, fdopen with "w" does not truncate. Only O_TRUNC in the open flags empties a
    // file, so opening with kWrite keeps the existing bytes.
    std::FILE* file = ::fdopen(fd, mode);
    if (file == nullptr) {
        ::close(fd);
        return nullptr;
    }
    // Has to come before the first read, write or seek on the stream.
    std::setvbuf(file, nullptr, _IOFBF, kStreamBuffer);
    return file;
}

// Opens a file of either kind; the error comes from the step that failed.
int32_t Open(int32_t& handle, std::string_view name, int32_t flags, FileKind kind, int32_t location) {
    // Set before anything can fail, so that the error text names this file; the handle below
    // likewise means "no file" on every failing path.
    files.currentName = name;
    handle = kAutoHandle;
    if (files.entries.size() >= kMaxOpenFiles) return Report(FileError::FatalManagerFault, location);
    const std::string path(name);
    std::FILE* file = nullptr;
    FileError failure = FileError::CannotOpen;
    // The first matching flag wins: 12 (create and append) creates, and 3 (read and write) opens a
    // binary file read-only. Without create or append a text file is opened for reading whatever
    // the flags say, and a binary file with none of the flags is opened for reading and writing.
    if ((flags & file_flags::kCreate) != 0) {
        file = OpenStream(path, O_RDWR | O_CREAT | O_TRUNC, "w+");
        failure = FileError::CannotCreate;
    } else if ((flags & file_flags::kAppend) != 0) {
        // With O_APPEND each write to a text file lands at its end. A binary file is only
        // positioned there, so a later FSeek can go back and overwrite.
        file = OpenStream(path, kind == FileKind::Text ? O_WRONLY | O_APPEND : O_RDWR,
                          kind == FileKind::Text ? "a" : "r+");
        failure = FileError::CannotAppend;
        if (file != nullptr && std::fseek(file, 0, SEEK_END) != 0) {
            // The stream is not in the table yet, so nothing else would close it.
            std::fclose(file);
            return Report(FileError::CannotSeek, location);
        }
    } else if (kind == FileKind::Text || (flags & file_flags::kRead) != 0) {
        file = OpenStream(path, O_RDONLY, "r");
    } else if ((flags & file_flags::kWrite) != 0) {
        file = OpenStream(path, O_WRONLY, "w");
    } else {
        file = OpenStream(path, O_RDWR, "r+");
    }
    if (file == nullptr) return Report(failure, location);
    // Counts successful opens only, and the first handle is 1.
    handle = ++files.lastHandle;
    files.entries.push_back(FileEntry{handle, kind, path, file});
    return 0;
}

// Closes and unregisters. Buffered data that cannot be written is an error; a failing close that
// lost nothing is a warning. Under the error lock (a trace line being written, files released on
// the way out of a failing routine) the last warning stays: housekeeping must not erase it.
int32_t Close(int32_t& handle, int32_t location) {
    if (!ErrLocked()) ClearWarning();
    // Looked up before handle is reset, since handle is the caller's own variable.
    FileEntry* entry = Find(handle);
    handle = kAutoHandle;
    if (entry == nullptr) return 0;
    std::FILE* file = entry->file;
    // The entry goes first: Report below may raise, and a stream still listed would then be closed
    // a second time by FileLeakReport. From here on entry points to another file or past the end,
    // hence the copy in file.
    Remove(entry);
    // ferror also catches a loss from an earlier flush whose result was ignored, as in FSize.
    const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
    // fclose releases the stream even when it fails, so it runs after a failed flush too and is
    // not repeated.
    const bool closed = std::fclose(file) == 0;
    if (!flushed) return Report(FileError::CannotWrite, location);
    if (!closed) SetWarning(FileError::CannotClose, location);
    return 0;
}

}  // namespace

int32_t FOpen(int32_t& handle, std::string_view name, int32_t flags) {
    TraceEnter("Basic.FOpen");
    const int32_t result = Open(handle, name, flags, FileKind::Binary, 855);
    TraceLeave();
    return result;
}

int32_t TXTOpen(int32_t& handle, std::string_view name, int32_t flags) {
    TraceEnter("Basic.TXTOpen");
    const int32_t result = Open(handle, name, flags, FileKind::Text, 1053);
    TraceLeave();
    return result;
}

// A short read is an error, also at the end of the file; the bytes that were there are already in
// buffer. A handle that is not open returns 0 and leaves buffer untouched.
int32_t FRead(int32_t handle, std::span<uint8_t> buffer) {
    TraceEnter("Basic.FRead");
    int32_t result = 0;
    FileEntry* entry = Find(handle);
    if (entry != nullptr && !buffer.empty() &&
        std::fread(buffer.data(), 1, buffer.size(), entry->file) != buffer.size())
        result = Report(FileError::CannotRead, 872);
    TraceLeave();
    return result;
}

bool FReadEx(int32_t handle, std::span<uint8_t> buffer, int64_t& actual) {
    FileEntry* entry = Find(handle);
    if (entry == nullptr || buffer.empty()) return false;
    // With 3 bytes left and a buffer of 10, actual becomes 3 and the result is false, where FRead
    // would report CannotRead.
    actual = static_cast<int64_t>(std::fread(buffer.data(), 1, buffer.size(), entry->file));
    return actual == static_cast<int64_t>(buffer.size());
}

int32_t FWrite(int32_t handle, std::span<const uint8_t> data) {
    TraceEnter("Basic.FWrite");
    int32_t result = 0;
    FileEntry* entry = Find(handle);
    if (entry != nullptr && !data.empty() &&
        (std::fwrite(data.data(), 1, data.size(), entry->file) != data.size() || std::ferror(entry->file) != 0))
        result = Report(FileError::CannotWrite, 900);
    TraceLeave();
    return result;
}

int32_t FSeek(int32_t handle, int64_t position) {
    TraceEnter("Basic.FSeek");
    int32_t result = 0;
    if (FileEntry* entry = Find(handle)) {
        // Flushed separately so that lost data is reported as CannotWrite; fseeko would flush by
        // itself and the loss would look like a failed seek.
        if (std::fflush(entry->file) != 0 || std::ferror(entry->file) != 0)
            result = Report(FileError::CannotWrite, 917);
        else if (position < 0 || ::fseeko(entry->file, position, SEEK_SET) != 0)
            result = Report(FileError::CannotSeek, 917);
    }
    TraceLeave();
    return result;
}

int32_t FClose(int32_t& handle) {
    TraceEnter("Basic.FClose");
    const int32_t result = Close(handle, 931);
    TraceLeave();
    return result;
}

int32_t TXTClose(int32_t& handle) {
    TraceEnter("Basic.TXTClose");
    const int32_t result = Close(handle, 1101);
    TraceLeave();
    return result;
}

int32_t TXTWrite(int32_t handle, std::string_view line) {
    TraceEnter("Basic.TXTWrite");
    int32_t result = 0;
    if (FileEntry* entry = Find(handle)) {
        // An empty line passes the size test as 0 == 0 and writes the newline alone.
        const bool written = std::fwrite(line.data(), 1, line.size(), entry->file) == line.size() &&
                             std::fputc('\n', entry->file) != EOF;
        if (!written) result = Report(FileError::CannotWrite, 1087);
    }
    TraceLeave();
    return result;
}

int64_t FSize(int32_t handle) {
    FileEntry* entry = Find(handle);
    if (entry == nullptr) return static_cast<int64_t>(kAutoHandle);
    // fstat sees only what has reached the system; without the flush, bytes still in the buffer
    // would be missing from the size.
    std::fflush(entry->file);
    struct stat info {};
    return ::fstat(::fileno(entry->file), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

int64_t FPos(int32_t handle) {
    FileEntry* entry = Find(handle);
    return entry == nullptr ? static_cast<int64_t>(kAutoHandle) : static_cast<int64_t>(::ftello(entry->file));
}

int32_t FDelete(std::string_view name) {
    TraceEnter("Basic.FDelete");
    files.currentName = name;
    int32_t result = 0;
    // A file that is already gone counts as deleted.
    if (::unlink(files.currentName.c_str()) != 0 && errno != ENOENT) result = Report(FileError::CannotDelete, 791);
    TraceLeave();
    return result;
}

namespace {

// An empty name or a failing stat gives the default stamp, whose exists is false.
FileWriteGuard::Stamp StampOf(const std::string& name) {
    struct stat s {};
    if (name.empty() || ::stat(name.c_str(), &s) != 0) return {};
    const auto ns = [](const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
    return {true, s.st_dev, s.st_ino, s.st_size, ns(s.st_mtim), ns(s.st_ctim)};
}

}  // namespace

// before_ is computed from name_, which works because name_ is declared ahead of it in the class.
FileWriteGuard::FileWriteGuard(std::string name, Scope scope)
    : name_(std::move(name)), scope_(scope), before_(StampOf(name_)) {}

FileWriteGuard::~FileWriteGuard() {
    if (kept_) return;
    const Stamp now = StampOf(name_);
    // A file created since differs in exists and is deleted; one that the write never touched has
    // an equal stamp and stays.
    if (now.exists && (scope_ == Scope::Any || now != before_)) ::unlink(name_.c_str());
}

bool FSameFile(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (a.empty() || b.empty()) return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    // Compares the files themselves, so hard links match too; it fails when a name does not exist,
    // and the resolved paths decide instead.
    if (fs::equivalent(fs::path(a), fs::path(b), ec)) return true;
    // A file that does not exist yet is named by its folder, which may exist, and its own name.
    const auto resolved = [&ec](std::string_view name) { return fs::weakly_canonical(fs::absolute(name, ec), ec); };
    const fs::path first = resolved(a);
    if (ec) return false;
    const fs::path second = resolved(b);
    return !ec && first == second;
}

int32_t FRename(std::string_view oldName, std::string_view newName) {
    TraceEnter("Basic.FRename");
    ClearError();
    files.currentName = oldName;
    int32_t result = 0;
    // An existing file under the new name is replaced, as POSIX rename does.
    if (std::rename(files.currentName.c_str(), std::string(newName).c_str()) != 0)
        result = Report(FileError::RenameFailed, 988);
    TraceLeave();
    return result;
}

double GetFileSize64(std::string_view name) {
    struct stat info {};
    return ::stat(std::string(name).c_str(), &info) == 0 ? static_cast<double>(info.st_size) : 0.0;
}

int32_t FileCount() { return static_cast<int32_t>(files.entries.size()); }
const std::string& CurrentFileName() { return files.currentName; }
void SetCurrentFileName(std::string name) { files.currentName = std::move(name); }

std::string FileLeakReport() {
    if (files.entries.empty()) return {};
    std::string text = "Files not closed: " + NumToStr(static_cast<uint32_t>(files.entries.size()), 100) + "\n";
    const MonQuiet quiet;
    while (!files.entries.empty()) {
        // A copy, because Close resets its argument and removes the entry; the name is likewise
        // read before the call. Close removes the entry before any step that can fail, so the loop
        // ends.
        int32_t handle = files.entries.back().handle;
        text += "  " + files.entries.back().name + "\n";
        Close(handle, 0);
    }
    return text;
}

OpenFile::~OpenFile() {
    if (handle_ == kAutoHandle) return;
    const MonQuiet quiet;
    FClose(handle_);
}

OpenFile::OpenFile(OpenFile&& other) noexcept : handle_(std::exchange(other.handle_, kAutoHandle)) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
    // Without this test a self-assignment would close the file it is meant to keep.
    if (this != &other) {
        if (handle_ != kAutoHandle) {
            const MonQuiet quiet;
            FClose(handle_);
        }
        handle_ = std::exchange(other.handle_, kAutoHandle);
    }
    return *this;
}

}  // namespace kiv
