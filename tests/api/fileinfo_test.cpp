// File information through the built library, on files that sox and ImageMagick wrote.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "api_util.h"
#include "image_util.h"
#include "kiv.h"

namespace {

// Calls KivGetFileInfo on files made by sox or ImageMagick, or written byte by byte, and compares
// the filled structure with what is known of each file. The call returns a result code and no
// handle, so there is nothing to close. A file of unknown kind is still a success with empty
// fields; an error is left for missing arguments. The scan callback counts into a variable of this
// file, which the sequence test reads between its two calls.
class FileInfoTest : public ::testing::Test {
protected:
    kiv_test::TempDir dir;
};

TEST_F(FileInfoTest, AWaveFileHasSoundAndNoPictures) {
    const std::string wav = dir / "tone.wav";
    ASSERT_TRUE(kiv_test::Shell("sox -n -r 22050 -c 2 -b 16 '" + wav + "' synth 0.5 sine 440"));
    FileInfo info;
    std::memset(&info, 0x55, sizeof info);
    EXPECT_EQ(KivGetFileInfo(wav.c_str(), KIV_SEQ_DETECT, &info, nullptr, 0), KIV_RESULT_OK);
    EXPECT_EQ(std::string(info.formatName), "WAV, Windows Wave Sound");
    EXPECT_EQ(info.hasVideo, KIV_FALSE);
    EXPECT_EQ(info.hasAudio, KIV_TRUE);
    EXPECT_EQ(info.audioReadable, KIV_TRUE);
    EXPECT_EQ(info.sampleRate, 22050.0);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bits, 16);
    // One sample frame is 2 channels x 2 bytes = 4 bytes, and 0.5 seconds at 22050 Hz give 11025
    // frames.
    EXPECT_EQ(info.blockAlign, 4);
    EXPECT_EQ(info.sampleFrames, 11025);
    EXPECT_DOUBLE_EQ(info.audioSeconds, 0.5);
    EXPECT_EQ(info.fileSize, static_cast<double>(std::filesystem::file_size(wav)));
}

constexpr intptr_t kUserData = 77;
// Never reset: the sequence test relies on finding 0 after its first call.
int scanCalls = 0;
// A call counts only if the host's value arrives unchanged, so a lost userData shows as a count
// that is too low.
void CountCalls(UniProgressRec* progress) { scanCalls += progress->userData == kUserData ? 1 : 0; }

TEST_F(FileInfoTest, ANumberedImageCountsItsSequenceWhenAsked) {
    for (const char* name : {"shot007.png", "shot008.png", "shot009.png"}) {
        ASSERT_TRUE(kiv_test::Magick("-size 6x4 xc:blue " + dir / name));
    }
    const std::string first = dir / "shot007.png";
    FileInfo info;
    // The callback is passed here too, but without sequence detection it must not be called.
    EXPECT_EQ(KivGetFileInfo(first.c_str(), KIV_SEQ_NONE, &info, CountCalls, kUserData), KIV_RESULT_OK);
    EXPECT_EQ(info.frames, 1);
    EXPECT_EQ(scanCalls, 0);
    EXPECT_EQ(KivGetFileInfo(first.c_str(), KIV_SEQ_DETECT, &info, CountCalls, kUserData), KIV_RESULT_OK);
    EXPECT_EQ(info.frames, 3);
    // A lower bound: each of the three files has to be reported, and further calls, such as one
    // for the end, are allowed.
    EXPECT_GE(scanCalls, 3);
    EXPECT_EQ(info.width, 6);
    EXPECT_EQ(std::string(info.formatName), "PNG, Portable Network Graphics");
}

TEST_F(FileInfoTest, AFileThatNoReaderKnowsStillSucceeds) {
    const std::string junk = dir / "junk.xyz";
    kiv_test::WriteBytes(junk, std::vector<uint8_t>(300, 7));
    FileInfo info;
    std::memset(&info, 0x55, sizeof info);
    EXPECT_EQ(KivGetFileInfo(junk.c_str(), KIV_SEQ_NONE, &info, nullptr, 0), KIV_RESULT_OK);
    EXPECT_EQ(info.hasVideo, KIV_FALSE);
    EXPECT_EQ(info.hasAudio, KIV_FALSE);
    EXPECT_EQ(info.frames, 0);
    // Without a structure to fill the call has no purpose and is refused, unlike KivFileOpen,
    // where the structure is optional.
    EXPECT_EQ(KivGetFileInfo(junk.c_str(), KIV_SEQ_NONE, nullptr, nullptr, 0), KIV_RESULT_ERROR);
    kiv_test::ExpectRefused();
    EXPECT_EQ(KivGetFileInfo(nullptr, KIV_SEQ_NONE, &info, nullptr, 0), KIV_RESULT_ERROR);
    kiv_test::ExpectRefused();
}

// File names are the system's, of any length: a long path is examined whole, and only its copy
// in the structure is cut.
TEST_F(FileInfoTest, ALongPathIsExaminedWhole) {
    std::string folder = dir.path();
    // Four folders of 81 characters with their slash make 324, past the 300 checked below, while
    // each single name stays short enough for the usual limit of 255 bytes.
    for (int i = 0; i < 4; ++i) folder += "/" + std::string(80, static_cast<char>('a' + i));
    std::filesystem::create_directories(folder);
    const std::string png = folder + "/picture.png";
    ASSERT_GT(png.size(), 300U);
    ASSERT_TRUE(kiv_test::Magick("-size 5x3 xc:red " + png));
    FileInfo info;
    EXPECT_EQ(KivGetFileInfo(png.c_str(), KIV_SEQ_NONE, &info, nullptr, 0), KIV_RESULT_OK);
    EXPECT_EQ(info.hasVideo, KIV_TRUE);
    EXPECT_EQ(info.width, 5);
    // The copy is cut one short of the field to leave room for the terminating zero.
    EXPECT_EQ(std::string(info.fileName), png.substr(0, sizeof info.fileName - 1));
}

// A header reader reads the header: a 3 GiB anymap (sparse on disk) and a 256 MiB file of
// another kind that the content sniffing offers to every reader are described without being read.
TEST_F(FileInfoTest, ExaminingAFileReadsItsHeaderOnly) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the peak of the process and never falls, so only its growth from here on says
    // something about the calls below.
    const int64_t before = usage.ru_maxrss;
    const std::string big = dir / "big.ppm";
    kiv_test::WriteBytes(big, {'P', '6', '\n', '4', ' ', '3', '\n', '2', '5', '5', '\n'});
    // Growing a file this way adds a hole that reads as zeros.
    std::filesystem::resize_file(big, uintmax_t{3} << 30);
    FileInfo info;
    EXPECT_EQ(KivGetFileInfo(big.c_str(), KIV_SEQ_NONE, &info, nullptr, 0), KIV_RESULT_OK);
    // Width 4 and height 3 in one number: 4 x 10 + 3.
    EXPECT_EQ(info.width * 10 + info.height, 43);
    EXPECT_EQ(info.videoReadable, KIV_TRUE);
    const std::string misnamed = dir / "clip.avi";
    kiv_test::WriteBytes(misnamed, {0, 0, 1, 0xBA});
    std::filesystem::resize_file(misnamed, uintmax_t{256} << 20);
    // The result is not looked at; this call matters only for the memory it takes.
    KivGetFileInfo(misnamed.c_str(), KIV_SEQ_NONE, &info, nullptr, 0);
    ::getrusage(RUSAGE_SELF, &usage);
    // 64 MiB of growth is allowed, a quarter of the smaller file, so holding either file in memory
    // would exceed it.
    EXPECT_LT(usage.ru_maxrss - before, 64 * 1024) << "kilobytes";
}

}  // namespace
