/*
 * Exercises the file layer on real files in a temporary folder, both through the functions that
 * take an integer handle and through OpenFile, which holds one. The fixture builds its input files
 * with the same layer. Where a failure is expected, Fails runs the routine and tells whether it
 * failed, and the test then reads the recorded code or text. The number of open files is shared by
 * the whole process, so a handle left open in one test would upset the others that compare
 * FileCount with a fixed number.
 */
#include "foundation/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "frame_util.h"
#include "test_util.h"

namespace {

using namespace kiv;

using kiv_test::Fails;

class Files : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::string& content) {
        OpenFile file;
        file.Open(name, file_flags::kCreate);
        file.Write({reinterpret_cast<const uint8_t*>(content.data()), content.size()});
        // Closed by hand because buffered data may be lost only at this point, and Close raises an
        // error when it is.
        file.Close();
    }
    kiv_test::TempDir dir;
};

TEST_F(Files, OpeningAMissingFileNamesIt) {
    const std::string name = dir / "missing.bmp";
    int32_t handle = 0;
    EXPECT_TRUE(Fails([&] { FOpen(handle, name, file_flags::kRead); }));
    // A failed open overwrites the handle: it held 0 before and holds kAutoHandle now.
    EXPECT_EQ(handle, kAutoHandle);
    EXPECT_EQ(GetErrorText(), "Cannot open file: " + name);
    EXPECT_FALSE(Fails([&] {
        FOpen(handle, name, file_flags::kCreate);
        FClose(handle);
    }));
}

TEST_F(Files, The65thOpenFileIsRefused) {
    std::vector<OpenFile> open(kMaxOpenFiles);
    // Fills every place in the table. The files stay open until the vector is destroyed, so the
    // count below is still at the limit after the refusal.
    for (size_t i = 0; i < open.size(); ++i) open[i].Open(dir / std::to_string(i), file_flags::kCreate);
    OpenFile more;
    EXPECT_TRUE(Fails([&] { more.Open(dir / "more", file_flags::kCreate); }));
    EXPECT_EQ(GetErrorCode(), 11);
    EXPECT_EQ(FileCount(), kMaxOpenFiles);
}

TEST_F(Files, ReadingPastTheEnd) {
    Write(dir / "ten", "0123456789");
    OpenFile file;
    file.Open(dir / "ten", file_flags::kRead);
    EXPECT_EQ(file.Size(), 10);
    file.Seek(6);
    std::vector<uint8_t> buffer(10);
    int64_t actual = -1;
    // From position 6 of 10 only 4 bytes are left for a buffer of 10. ReadEx returns false and
    // reports the 4; Read treats the same short read as an error.
    EXPECT_FALSE(file.ReadEx(buffer, actual));
    EXPECT_EQ(actual, 4);
    file.Seek(6);
    EXPECT_TRUE(Fails([&] { file.Read(buffer); }));
    EXPECT_EQ(GetErrorText(), "Cannot read from file.");
}

TEST_F(Files, HandlesStayValidWhenOthersClose) {
    Write(dir / "a", "a");
    Write(dir / "b", "b");
    Write(dir / "c", "c");
    int32_t a = 0, b = 0, c = 0;
    FOpen(a, dir / "a", file_flags::kRead);
    FOpen(b, dir / "b", file_flags::kRead);
    FOpen(c, dir / "c", file_flags::kRead);
    FClose(b);
    uint8_t byte = 0;
    FRead(c, {&byte, 1});
    EXPECT_EQ(byte, 'c');
    // Closing b does not shift the other handles, so c still reads its own file. Asking for the
    // size of the closed one gives kAutoHandle.
    EXPECT_EQ(FSize(b), kAutoHandle);
    FClose(a);
    FClose(c);
    EXPECT_EQ(FileCount(), 0);
}

TEST_F(Files, DataLostAtCloseIsAWriteError) {
    OpenFile full;
    // On Linux this device can be opened for writing but fails each write with "no space left",
    // which stands for a full disk.
    full.Open("/dev/full", file_flags::kWrite);
    const std::vector<uint8_t> data(100, 1);
    full.Write(data);  // buffered: the loss shows only when it is flushed
    EXPECT_TRUE(Fails([&] { full.Close(); }));
    EXPECT_EQ(GetErrorText(), "Cannot write to file.");
    // The file leaves the table even though closing it failed, so a failed Close does not use up a
    // place.
    EXPECT_EQ(FileCount(), 0);
}

TEST_F(Files, AppendDeleteAndRename) {
    const std::string name = dir / "log";
    Write(name, "ab");
    int32_t handle = 0;
    FOpen(handle, name, file_flags::kAppend);
    EXPECT_EQ(FPos(handle), 2);
    FClose(handle);
    // A file that is not there counts as deleted, while a folder, tried at the end, is an error
    // that names it.
    EXPECT_FALSE(Fails([&] { FDelete(dir / "never-there"); }));
    EXPECT_FALSE(Fails([&] { FRename(name, dir / "renamed"); }));
    EXPECT_EQ(GetFileSize64(dir / "renamed"), 2.0);
    EXPECT_TRUE(Fails([&] { FRename(name, dir / "again"); }));
    EXPECT_EQ(GetErrorCode(), 10);
    EXPECT_FALSE(Fails([&] { FDelete(dir / "renamed"); }));
    // A missing file has size 0.0 and raises nothing, so a caller cannot use the size to tell a
    // missing file from an empty one.
    EXPECT_EQ(GetFileSize64(dir / "renamed"), 0.0);
    EXPECT_TRUE(Fails([&] { FDelete(dir.path()); }));
    EXPECT_EQ(GetErrorText(), "Cannot delete file: " + dir.path());
}

TEST_F(Files, WriteOnlyOpensTheFileAsItIs) {
    const std::string name = dir / "data";
    Write(name, "abcd");
    int32_t handle = 0;
    // Opening for writing does not cut the file: two bytes written at the start of "abcd" leave
    // "XYcd". Such a handle cannot be read from.
    FOpen(handle, name, file_flags::kWrite);
    const uint8_t xy[] = {'X', 'Y'};
    FWrite(handle, xy);
    uint8_t byte[1];
    EXPECT_TRUE(Fails([&] { FRead(handle, byte); }));
    EXPECT_EQ(GetErrorCode(), 3);
    FClose(handle);
    std::ifstream in(name);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "XYcd");
}

TEST_F(Files, LongNamesAreKeptWhole) {
    // Each part stays under the 255 bytes that common Linux file systems allow for a name, while
    // the whole path passes 400 characters.
    const std::string name = dir / (std::string(200, 'a') + "/" + std::string(200, 'b'));
    std::filesystem::create_directory(dir / std::string(200, 'a'));
    Write(name, "x");
    EXPECT_EQ(GetFileSize64(name), 1.0);
    EXPECT_EQ(CurrentFileName(), name);
}

}  // namespace

// A guard deletes what a write left only when the write made or changed the file.
TEST_F(Files, AWriteGuardDropsOnlyWhatTheWriteLeft) {
    const std::string old = dir / "old.bin";
    Write(old, "before");
    { const FileWriteGuard untouched(old); }
    EXPECT_TRUE(std::filesystem::exists(old)) << "a write that failed before touching it";
    {
        // The file is deleted and written anew while the guard lives, so what stands there at the
        // end of the block is the write's own half result, and the guard removes it.
        const FileWriteGuard replaced(old);
        FDelete(old);
        Write(old, "half");
    }
    EXPECT_FALSE(std::filesystem::exists(old));
    const std::string made = dir / "made.bin";
    {
        FileWriteGuard kept(made);
        Write(made, "whole");
        // Without this call the guard would delete the finished file at the end of the block.
        kept.Keep();
    }
    EXPECT_TRUE(std::filesystem::exists(made));
    { const FileWriteGuard any(made, FileWriteGuard::Scope::Any); }
    // Scope::Any deletes the file although nothing touched it while that guard lived.
    EXPECT_FALSE(std::filesystem::exists(made));
    { const FileWriteGuard nothing(dir / "never.bin"); }
}

TEST_F(Files, OneFileByManyNames) {
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_directory_symlink(dir / "sub", dir / "link");
    const std::string file = dir / "sub/f.avi";
    // The first round runs before the file exists, so the names must be matched through their
    // folder and not through the file itself.
    for (const bool exists : {false, true}) {
        if (exists) Write(file, "x");
        for (const std::string& other :
             {dir / "sub/./f.avi", dir / "sub//f.avi", dir / "link/f.avi", dir / "sub/../sub/f.avi"})
            EXPECT_TRUE(FSameFile(file, other)) << other << (exists ? " existing" : " new");
        for (const std::string& other : {dir / "sub/F.avi", dir / "sub/f.avi2", dir / "f.avi", std::string()})
            EXPECT_FALSE(FSameFile(file, other)) << other << (exists ? " existing" : " new");
    }
}
