// File handles through the built library: opening and describing files that ImageMagick and
// ffmpeg wrote, creating outputs, their settings and the refusals.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api_util.h"
#include "kiv.h"

namespace {

using kiv_test::ExpectRefused;
using kiv_test::Last;
using kiv_test::Shell;

// Drives the file handle calls of the library from outside: each test makes or names files in its
// own temporary directory, passes them to KivFileOpen or KivFileCreate, and closes the handle
// again. Opening fills a FileInfo at once, whereas creating only prepares an output that the first
// save writes. Outcomes are checked twice, in the return value and in the record of the last
// result. That record is shared by the calls, so it is read straight after the call it belongs to.
class FileTest : public ::testing::Test {
protected:
    kiv_test::TempDir dir;
};

TEST_F(FileTest, OpeningDescribesTheFileAsImageMagickSeesIt) {
    const std::string gif = dir / "clip.gif";
    ASSERT_TRUE(Shell("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=48x32:rate=10:duration=0.7 '" + gif + "'"));
    FileInfo info;
    // The fill makes each field nonzero, so a field that is zero below was written by the call and
    // not left over.
    std::memset(&info, 0x55, sizeof info);
    KivFileRec* file = KivFileOpen(gif.c_str(), KIV_SEQ_NONE, &info, nullptr, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Last().result, KIV_RESULT_OK);
    EXPECT_EQ(std::string(info.fileName), gif);
    EXPECT_EQ(std::string(info.formatName), "GIF, Graphics Interchange Format");
    EXPECT_EQ(info.fileSize, static_cast<double>(std::filesystem::file_size(gif)));
    EXPECT_EQ(info.hasVideo, KIV_TRUE);
    EXPECT_EQ(info.videoReadable, KIV_TRUE);
    EXPECT_EQ(info.width, 48);
    EXPECT_EQ(info.height, 32);
    // 0.7 seconds at 10 frames a second are 7 frames.
    EXPECT_EQ(info.frames, 7) << "ImageMagick counts 7 frames too";
    // GIF keeps delays in hundredths of a second; a tenth is exactly 10 of them, so the rate comes
    // back without rounding.
    EXPECT_DOUBLE_EQ(info.fps, 10.0);
    EXPECT_EQ(info.hasAudio, KIV_FALSE);
    EXPECT_EQ(info.sampleFrames, 0);
    KivFileClose(file);
}

TEST_F(FileTest, AFileThatCannotBeReadIsDescribedAndRefused) {
    const std::string text = dir / "notes.txt";
    std::ofstream(text) << "no pictures here\n";
    FileInfo info;
    std::memset(&info, 0x55, sizeof info);
    // The handle is null, yet the structure is filled in: the zeros checked below replace the 0x55
    // bytes.
    EXPECT_EQ(KivFileOpen(text.c_str(), KIV_SEQ_DETECT, &info, nullptr, 0), nullptr);
    EXPECT_EQ(info.hasVideo, KIV_FALSE);
    EXPECT_EQ(info.hasAudio, KIV_FALSE);
    EXPECT_EQ(info.formatName[0], '\0');
    EXPECT_EQ(info.width, 0);
    // The structure is optional, so here the caller passes none.
    EXPECT_EQ(KivFileOpen((dir / "missing.bmp").c_str(), KIV_SEQ_NONE, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(KivFileOpen(nullptr, KIV_SEQ_NONE, &info, nullptr, 0), nullptr);
    ExpectRefused();
}

// The progress callback is a plain function without captures, so what it hears is gathered in this
// one object of the file. Nothing resets it: another test that uses Heard has to clear it first,
// or the names of both scans add up.
struct Scan {
    std::vector<std::string> names;
    bool done = false;
    intptr_t userData = 0;
} scan;

// A call with done set ends the scan and its file name is not collected; the other calls each
// append one name. The name is copied into a std::string, so the list does not depend on the
// progress record after the call returns.
void Heard(UniProgressRec* progress) {
    scan.userData = progress->userData;
    if (progress->done != 0)
        scan.done = true;
    else
        scan.names.emplace_back(progress->fileName);
}

TEST_F(FileTest, ANumberedSequenceIsCountedWhenAskedFor) {
    for (const char* name : {"shot07.bmp", "shot08.bmp", "shot09.bmp"})
        ASSERT_TRUE(Shell("convert -size 6x4 xc:red '" + dir / name + "'"));
    const std::string first = dir / "shot07.bmp";
    FileInfo info;
    KivFileRec* alone = KivFileOpen(first.c_str(), KIV_SEQ_NONE, &info, nullptr, 0);
    EXPECT_EQ(info.frames, 1);
    // The same structure is passed again, so the 3 below replaces the 1 of the first call. Both
    // handles are open on one file at the same time.
    KivFileRec* sequence = KivFileOpen(first.c_str(), KIV_SEQ_DETECT, &info, Heard, 42);
    EXPECT_EQ(info.frames, 3);
    // The scan reports the opened file itself too, and the names come in the order of their
    // numbers.
    EXPECT_EQ(scan.names, (std::vector<std::string>{first, dir / "shot08.bmp", dir / "shot09.bmp"}));
    EXPECT_TRUE(scan.done);
    EXPECT_EQ(scan.userData, 42);
    KivFileClose(alone);
    KivFileClose(sequence);
}

TEST_F(FileTest, ACreatedHandleClosedBeforeWritingLeavesNoFile) {
    const std::string name = dir / "never.avi";
    KivFileRec* file = KivFileCreate(name.c_str());
    ASSERT_NE(file, nullptr);
    // Formats and codec are only settings of the handle: none of these calls makes the file, as
    // the check after the close shows.
    KivFileSetVideoFormat(file, 64, 48, 16, 12.5);
    KivFileSetVideoCodec(file, K_AUTO, 80, 100, K_AUTO, K_AUTO, KIV_FALSE, K_AUTO);
    KivFileSetAudioFormat(file, K_AUTO, 1, K_AUTO, K_AUTO);
    EXPECT_EQ(Last().result, KIV_RESULT_OK);
    // This call on a null list is made to put a refusal into the record. If the close that follows
    // wrote a success there, ExpectRefused would notice.
    EXPECT_FALSE(KivListGetName(nullptr, 0, nullptr));
    KivFileClose(file);
    ExpectRefused();  // closing leaves the record alone
    EXPECT_FALSE(std::filesystem::exists(name));
    KivFileRec* unknown = KivFileCreate((dir / "nowriter.xyz").c_str());
    EXPECT_NE(unknown, nullptr) << "refused at the first write";
    KivFileClose(unknown);
    EXPECT_EQ(KivFileCreate(nullptr), nullptr);
    ExpectRefused();
}

// The pair of the last result.
std::vector<int32_t> LastPair() {
    const ApiResultRec rec = Last();
    return {rec.result, rec.errorGroup, rec.errorCode};
}

// A first write that fails leaves no file, whether the handle refuses what it is given or the
// writer fails; a handle is closed afterwards as the host would.
TEST_F(FileTest, AFailedFirstWriteLeavesNoFile) {
    Qimg* img = KivImgAlloc();
    KivImgRedim(img, 32, 24, 24);
    SndRec* snd = KivSndAlloc();
    const std::vector<int16_t> samples(800, 100);
    KivSndSetSamples(snd, 800, 8000, 1, 16, samples.data());
    const std::string wav = dir / "picture.wav";
    KivFileRec* file = KivFileCreate(wav.c_str());
    EXPECT_EQ(KivImgSave(img, file), KIV_RESULT_ERROR);
    EXPECT_EQ(LastPair(), std::vector<int32_t>({KIV_RESULT_ERROR, 12, 5}));
    // Checked before the close and again after it, because either the save or the close could
    // create the file.
    EXPECT_FALSE(std::filesystem::exists(wav)) << "refused before the file is made";
    KivFileClose(file);
    EXPECT_FALSE(std::filesystem::exists(wav));
    const std::string bmp = dir / "sound.bmp";
    file = KivFileCreate(bmp.c_str());
    // The sound handle is valid, so the error has to come from the output: a BMP takes no sound,
    // and the pair is the same as for a picture sent to a WAV.
    EXPECT_EQ(KivSndSave(snd, file), KIV_RESULT_ERROR);
    EXPECT_EQ(LastPair(), std::vector<int32_t>({KIV_RESULT_ERROR, 12, 5})) << "not a failed conversion of the sound";
    KivFileClose(file);
    EXPECT_FALSE(std::filesystem::exists(bmp));
    // The second write fails: the first frame stays written.
    const std::string avi = dir / "two.avi";
    file = KivFileCreate(avi.c_str());
    EXPECT_EQ(KivImgSave(img, file), KIV_RESULT_OK);
    EXPECT_EQ(KivSndSave(snd, file), KIV_RESULT_OK);
    KivFileClose(file);
    EXPECT_TRUE(std::filesystem::exists(avi));
    KivSndFree(snd);
    KivImgFree(img);
}

// A writer that fails part of the way leaves no part of a file; the file size limit makes the
// writes fail.
TEST_F(FileTest, AWriteThatFailsHalfWayLeavesNoPartOfAFile) {
    // The size limit and the ignored signal hold for a whole process, so they are set in a child
    // and the tests that run later keep their own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process at the first write past the limit. Ignored, it lets
        // the write fail with an error that the library can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // 4000 bytes are far below the data given: 160 x 120 x 3 = 57600 bytes of pixels and 8000
        // x 2 = 16000 bytes of sound.
        const rlimit limit{4000, 4000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Qimg* img = KivImgAlloc();
        const std::vector<uint8_t> noise = kiv_test::Noise(160 * 120 * 3, 5);
        KivImgSetPixels(img, 160, 120, 24, noise.data(), nullptr);
        SndRec* snd = KivSndAlloc();
        const std::vector<int16_t> samples(8000, 100);
        KivSndSetSamples(snd, 8000, 8000, 1, 16, samples.data());
        bool ok = true;
        for (const char* name : {"big.bmp", "big.tga", "big.png", "big.avi", "big.hav", "big.wav"}) {
            const std::string path = dir / name;
            KivFileRec* file = KivFileCreate(path.c_str());
            const int32_t result = std::string(name) == "big.wav" ? KivSndSave(snd, file) : KivImgSave(img, file);
            // Closing comes before the look at the disk, so a file left by the save or by the
            // close is found.
            KivFileClose(file);
            const bool left = std::filesystem::exists(path);
            if (result != KIV_RESULT_ERROR || left)
                std::fprintf(stderr, "%s: %d, %s\n", name, result, left ? "left" : "gone");
            // A failed expectation in the child would be recorded in its own memory only, so the
            // cases are joined in ok and reach the parent as the exit status.
            ok = ok && result == KIV_RESULT_ERROR && !left;
            ok =
                ok && KivImgSaveSingle(img, path.c_str(), K_AUTO) == KIV_RESULT_ERROR && !std::filesystem::exists(path);
        }
        KivSndFree(snd);
        KivImgFree(img);
        // _Exit runs no destructors and no exit handlers, so the child does not tear down the
        // fixture that the parent still uses.
        std::_Exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // WIFEXITED comes first because the exit status has a meaning only when the child was not
    // ended by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(FileTest, SettingsThatDoNotFitAreRefused) {
    KivFileRec* file = KivFileCreate((dir / "out.avi").c_str());
    struct Video {
        int32_t x, y, bpp;
        double fps;
    };
    // Each row breaks one argument and keeps the others valid: width, height, depth, then a zero
    // and a negative frame rate.
    for (const Video& v : {Video{0, 48, 24, 25}, Video{64, -2, 24, 25}, Video{64, 48, 12, 25}, Video{64, 48, 24, 0},
                           Video{64, 48, 24, -1}}) {
        KivFileSetVideoFormat(file, v.x, v.y, v.bpp, v.fps);
        ExpectRefused();
    }
    for (const int32_t bits : {0, 12, 40}) {
        KivFileSetAudioFormat(file, 22050, 2, bits, K_AUTO);
        ExpectRefused();
    }
    KivFileSetAudioFormat(file, 0, 2, 16, K_AUTO);
    ExpectRefused();
    KivFileClose(file);
}

TEST_F(FileTest, AnOpenFileTakesNoVideoSettings) {
    const std::string bmp = dir / "still.bmp";
    ASSERT_TRUE(Shell("convert -size 6x4 xc:red '" + bmp + "'"));
    const std::string trace = dir / "trace.txt";
    KivLogStart(trace.c_str());
    KivLogExtra(KIV_TRUE);
    KivFileRec* file = KivFileOpen(bmp.c_str(), KIV_SEQ_NONE, nullptr, nullptr, 0);
    KivFileSetVideoFormat(file, 10, 10, 24, 25.0);
    ExpectRefused();
    KivFileSetVideoCodec(file, 1, K_AUTO, K_AUTO, K_AUTO, K_AUTO, KIV_FALSE, K_AUTO);
    ExpectRefused();
    KivFileClose(file);
    // The trace file is opened as if it were a picture, which fails and adds the line about the
    // unsupported format. No handle comes back, so there is nothing to close.
    KivFileOpen(trace.c_str(), KIV_SEQ_NONE, nullptr, nullptr, 0);
    // The log is stopped before its file is read back.
    KivLogStop();
    const auto lines = kiv_test::ReadLines(trace);
    // Only the presence of each line is tested, not the order. The heading KivFileSetVideoParams
    // differs from the names of the setters called above.
    for (const std::string& line :
         std::vector<std::string>{"#KivFileOpen", "#  seqDetect=0", "#  resX=6", "#  resY=4", "#  bpp=24",
                                  "#  frames=1", "#KivFileSetVideoParams", "#  frameRate=25.00",
                                  "#  ERROR: file is already open", "#KivFileClose", "#  file format not supported"})
        EXPECT_TRUE(kiv_test::Contains(lines, line)) << line;
}

TEST(File, HandlesThatAreNotLiveFilesAreRefused) {
    // Nothing is written through this handle, so the relative name leaves no file in the working
    // directory.
    KivFileRec* freed = KivFileCreate("freed.avi");
    KivFileClose(freed);
    KivListRec* list = KivListAlloc();
    // The list is a live handle of another kind, so being live is not enough: the kind has to
    // match as well.
    for (KivFileRec* file : {static_cast<KivFileRec*>(nullptr), freed, reinterpret_cast<KivFileRec*>(list)}) {
        KivFileSetVideoFormat(file, 10, 10, 24, 25.0);
        ExpectRefused();
        KivFileSetVideoCodec(file, 1, 1, 1, 1, 1, KIV_FALSE, 1);
        ExpectRefused();
        KivFileSetAudioFormat(file, 8000, 1, 8, K_AUTO);
        ExpectRefused();
    }
    KivFileClose(freed);
    ExpectRefused();
    KivFileClose(nullptr);
    ExpectRefused();  // closing NULL does nothing, and leaves the record alone
    KivListFree(list);
}

TEST_F(FileTest, NothingIsLeftAllocatedOrOpen) {
    const std::string gif = dir / "clip.gif";
    ASSERT_TRUE(Shell("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=16x16:rate=10:duration=0.3 '" + gif + "'"));
    // ffmpeg runs before the measured block, so only the library's own work counts: a successful
    // open, an output that is never written, and an open that fails.
    kiv_test::ExpectNoLeak([&] {
        FileInfo info;
        KivFileClose(KivFileOpen(gif.c_str(), KIV_SEQ_DETECT, &info, nullptr, 0));
        KivFileRec* out = KivFileCreate((dir / "out.flc").c_str());
        KivFileSetVideoFormat(out, 32, 32, 8, 5.0);
        KivFileClose(out);
        EXPECT_EQ(KivFileOpen((dir / "none.gif").c_str(), KIV_SEQ_NONE, &info, nullptr, 0), nullptr);
    });
}

}  // namespace
