// File lists through the built library, over files that ImageMagick, sox and ffmpeg wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api_util.h"
#include "kiv.h"

namespace {

using kiv_test::Last;
using kiv_test::Shell;

// Two folders of media and things that are not media.
class ListTest : public ::testing::Test {
protected:
    // Three BMPs go into stills; two PNGs, a WAV, a GIF, a text file and a folder go into more.
    // The counts in the tests (3, 5 and 7 files) rest on exactly this set, so a file added here
    // changes them. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        std::filesystem::create_directories(stills);
        std::filesystem::create_directories(more);
        ASSERT_TRUE(Shell("convert -size 40x30 xc:red '" + stills + "/b.bmp'"));
        // The upper-case name checks both the sort order and that patterns such as *.bmp match
        // without regard to case.
        ASSERT_TRUE(Shell("convert -size 20x10 xc:blue '" + stills + "/A.BMP'"));
        ASSERT_TRUE(Shell("convert -size 8x8 xc:green '" + stills + "/c.bmp'"));
        ASSERT_TRUE(
            Shell("convert -size 64x16 xc:'rgba(0,255,0,0.5)' -define png:color-type=6 '" + more + "/wide.png'"));
        ASSERT_TRUE(Shell("convert -size 10x10 xc:white '" + more + "/small.png'"));
        // 48000 Hz for 0.5 s gives 24000 samples per channel. Rate and channel count both lie
        // above what the list reports as its maxima.
        ASSERT_TRUE(Shell("sox -n -r 48000 -c 4 -b 16 '" + more + "/tone.wav' synth 0.5 sine 440"));
        // 25 frames a second for 0.4 s give the 10 frames that the frame count test expects.
        ASSERT_TRUE(Shell("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=32x24:rate=25:duration=0.4 '" + more +
                          "/clip.gif'"));
        std::ofstream(more + "/notes.txt") << "not a picture\n";
        // A folder whose name matches *.png, so that a listing by name alone has something to
        // skip.
        std::filesystem::create_directory(more + "/folder.png");
    }

    // Reads the names back through one reused buffer. Each name is built from c_str() because it
    // must end at the terminator; copying the buffer itself would give strings of KIV_MAX_TEXT
    // characters that equal no expected name.
    std::vector<std::string> NamesOf(KivListRec* list) {
        std::vector<std::string> names;
        std::string buffer(KIV_MAX_TEXT, '\0');
        for (int32_t i = 0; i < KivListGetFileCount(list); ++i) {
            EXPECT_TRUE(KivListGetName(list, i, buffer.data()));
            names.emplace_back(buffer.c_str());
        }
        return names;
    }

    // Adds one pattern string to a fresh list, so the returned number must equal the list's file
    // count. The names are copies and outlive KivListFree; their folders are cut off afterwards to
    // keep the expectations short.
    std::vector<std::string> Listed(const std::string& pattern, int32_t fileType) {
        KivListRec* list = KivListAlloc();
        const int32_t added = KivListAdd(list, pattern.c_str(), fileType, nullptr, 0);
        std::vector<std::string> names = NamesOf(list);
        EXPECT_EQ(added, static_cast<int32_t>(names.size()));
        KivListFree(list);
        for (std::string& name : names) name = std::filesystem::path(name).filename().string();
        return names;
    }

    // Must stay ahead of stills and more: members are initialized in the order of their
    // declaration, and both paths are built from dir.
    kiv_test::TempDir dir;
    const std::string stills = dir / "stills";
    const std::string more = dir / "more";
};

using Names = std::vector<std::string>;

TEST_F(ListTest, PatternsAddTheirFilesInNameOrderOnePatternAfterTheOther) {
    KivListRec* list = KivListAlloc();
    // The leading space, the blanks around the separators, the empty piece between the two
    // semicolons and the trailing tab must neither spoil a match nor add a file.
    const std::string pattern = " " + stills + "/*.bmp ;; " + more + "/*.png\t";
    EXPECT_EQ(KivListAdd(list, pattern.c_str(), 0, nullptr, 0), 5);
    EXPECT_EQ(Last().result, KIV_RESULT_OK);
    EXPECT_EQ(NamesOf(list), (Names{stills + "/A.BMP", stills + "/b.bmp", stills + "/c.bmp", more + "/small.png",
                                    more + "/wide.png"}));
    EXPECT_EQ(KivListGetFrameCount(list), 5);
    int32_t x = 0, y = 0, bpp = 0;
    // The size comes from one picture, chosen by area: 40 x 30 is 1200 pixels and 64 x 16 is 1024.
    // Taking the largest width and height separately would give 64 x 30.
    KivListGetMaxRes(list, &x, &y, &bpp);
    EXPECT_EQ(x, 40) << "40 x 30 is the largest area, not 64 x 16";
    EXPECT_EQ(y, 30);
    EXPECT_EQ(bpp, 24) << "a 32-bit picture raises the depth to 24 only";
    EXPECT_EQ(KivListGetSampleCount(list), 0);
    KivListFree(list);
}

TEST_F(ListTest, SelectorsChooseByContentOrByExtension) {
    const std::string all = more + "/*";
    // Selector 0 takes pictures and sound, so notes.txt drops out here and appears only under
    // KIV_FILE_ANY. The folder appears in none of the listings.
    EXPECT_EQ(Listed(all, 0), (Names{"clip.gif", "small.png", "tone.wav", "wide.png"}));
    EXPECT_EQ(Listed(all, KIV_FILE_IMAGES), (Names{"clip.gif", "small.png", "wide.png"}));
    EXPECT_EQ(Listed(all, KIV_FILE_AUDIO), (Names{"tone.wav"}));
    EXPECT_EQ(Listed(all, KIV_FILE_STILL), (Names{"clip.gif", "small.png", "wide.png"})) << "GIF is a still format";
    EXPECT_EQ(Listed(all, KIV_FILE_ANY), (Names{"clip.gif", "notes.txt", "small.png", "tone.wav", "wide.png"}));
    EXPECT_EQ(Listed(all, KIV_FILE_BY_EXTENSION), (Names{"clip.gif", "small.png", "tone.wav", "wide.png"}));
    EXPECT_EQ(Listed(all, KIV_FILE_BY_EXTENSION | KIV_FILE_SOUND_ONLY), (Names{"tone.wav"}));
}

TEST_F(ListTest, OnlyExaminedFilesCountAndTheMaximaAreClamped) {
    KivListRec* list = KivListAlloc();
    // KIV_FILE_ANY lists the files without examining them, so the frame count stays 0 although
    // clip.gif is among them.
    EXPECT_EQ(KivListAdd(list, (more + "/*").c_str(), KIV_FILE_ANY, nullptr, 0), 5);
    EXPECT_EQ(KivListGetFrameCount(list), 0);
    // The return value counts what this call added, 2, and not the 7 files that the list now
    // holds.
    EXPECT_EQ(KivListAdd(list, (more + "/*.wav;" + more + "/*.gif").c_str(), 0, nullptr, 0), 2);
    EXPECT_EQ(KivListGetFrameCount(list), 10);
    // Samples are counted per channel and at the file's own rate: 48000 x 0.5, neither multiplied
    // by four channels nor converted to the clamped 44100 Hz.
    EXPECT_EQ(KivListGetSampleCount(list), 24000);
    int32_t rate = 0, channels = 0, bits = 0;
    KivListGetAudioFormat(list, &rate, &channels, &bits);
    EXPECT_EQ(rate, 44100) << "48000 Hz is clamped";
    EXPECT_EQ(channels, 2) << "four channels are clamped";
    EXPECT_EQ(bits, 16);
    int32_t x = 0, y = 0, bpp = 0;
    // wide.png, with 1024 pixels against the GIF's 768, is in the list too, but came in unexamined
    // and so does not raise the maximum.
    KivListGetMaxRes(list, &x, &y, &bpp);
    EXPECT_EQ(x, 32);
    EXPECT_EQ(y, 24);
    KivListFree(list);
}

TEST_F(ListTest, AnEmptyListKeepsItsInitialMaxima) {
    KivListRec* list = KivListAlloc();
    EXPECT_EQ(KivListAdd(list, (more + "/*.tga").c_str(), 0, nullptr, 0), 0);
    EXPECT_EQ(KivListAdd(list, nullptr, 0, nullptr, 0), 0);
    // The six values start as zeros, so each expected number must have been written by the two
    // calls: 1 x 1 at 8 bits, then 8000 Hz, one channel, 8 bits.
    int32_t v[6] = {};
    KivListGetMaxRes(list, &v[0], &v[1], &v[2]);
    KivListGetAudioFormat(list, &v[3], &v[4], &v[5]);
    EXPECT_EQ(std::vector<int32_t>(v, v + 6), (std::vector<int32_t>{1, 1, 8, 8000, 1, 8}));
    // Filled with x so that the terminator found below proves that the failing call emptied the
    // text.
    std::string buffer(KIV_MAX_TEXT, 'x');
    EXPECT_FALSE(KivListGetName(list, 0, buffer.data()));
    EXPECT_EQ(buffer[0], '\0');
    KivListFree(list);
}

TEST_F(ListTest, PatternsIgnoreCaseAndListEveryFileOfTheFolder) {
    // Needs a file system that tells a.bmp from A.BMP; on another one this would replace the
    // existing file.
    ASSERT_TRUE(Shell("convert -size 4x4 xc:red '" + stills + "/a.bmp'"));
    std::filesystem::copy_file(stills + "/c.bmp", stills + "/noextension");
    EXPECT_EQ(Listed(stills + "/*.Bmp", 0), (Names{"A.BMP", "a.bmp", "b.bmp", "c.bmp"}))
        << "two names that differ only in case are both listed";
    EXPECT_EQ(Listed(stills + "/?.bmp", KIV_FILE_ANY), (Names{"A.BMP", "a.bmp", "b.bmp", "c.bmp"}));
    // As in Windows patterns, *.* also takes names without a dot, which a literal match would
    // miss.
    EXPECT_EQ(Listed(stills + "/*.*", KIV_FILE_ANY), (Names{"A.BMP", "a.bmp", "b.bmp", "c.bmp", "noextension"}));
    EXPECT_EQ(Listed(more + "/*.png", KIV_FILE_ANY), (Names{"small.png", "wide.png"})) << "folders are skipped";
    EXPECT_EQ(Listed(dir / "nowhere/*", KIV_FILE_ANY), Names{});
}

TEST_F(ListTest, ThePatternRelativeToTheCurrentFolder) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(more);
    KivListRec* list = KivListAlloc();
    // The names come back as full paths with the .. step resolved, so they stay usable after the
    // current folder changes.
    EXPECT_EQ(KivListAdd(list, "../more/*.png", 0, nullptr, 0), 2);
    EXPECT_EQ(NamesOf(list).front(), more + "/small.png");
    KivListFree(list);
    // The current folder belongs to the whole process. The checks above are EXPECTs, which do not
    // leave the test early, so this line is reached even when one fails.
    std::filesystem::current_path(previous);
}

TEST_F(ListTest, TheSamePatternTwiceListsItsFilesTwice) {
    const std::string pattern = stills + "/c.bmp";
    EXPECT_EQ(Listed(pattern + ";" + pattern, 0), (Names{"c.bmp", "c.bmp"}));
}

TEST_F(ListTest, AnEarlierErrorRejectsNoFile) {
    KivListRec* list = KivListAlloc();
    std::filesystem::copy_file(stills + "/c.bmp", stills + "/broken.bmp");
    // A BMP's file header alone takes 14 bytes, so 20 bytes end inside the header that follows it.
    std::filesystem::resize_file(stills + "/broken.bmp", 20);
    // Asks an empty list for a name to leave an error behind. The add that follows must judge each
    // file by its own outcome and not by this older error.
    EXPECT_FALSE(KivListGetName(list, 0, nullptr));
    kiv_test::ExpectRefused();
    EXPECT_EQ(KivListAdd(list, (stills + "/*.bmp").c_str(), KIV_FILE_IMAGES, nullptr, 0), 3)
        << "the broken file alone is left out";
    EXPECT_EQ(Last().result, KIV_RESULT_OK);
    KivListFree(list);
}

TEST(List, HandlesThatAreNotLiveListsAreRefused) {
    KivListRec* freed = KivListAlloc();
    KivListFree(freed);
    // Each call must turn down a null handle and the handle of a list already freed in the same
    // way.
    for (KivListRec* list : {static_cast<KivListRec*>(nullptr), freed}) {
        char name[KIV_MAX_TEXT] = "x";
        int32_t a = 7, b = 7, c = 7;
        EXPECT_EQ(KivListAdd(list, "*", KIV_FILE_ANY, nullptr, 0), 0);
        kiv_test::ExpectRefused();
        EXPECT_FALSE(KivListGetName(list, 0, name));
        kiv_test::ExpectRefused();
        EXPECT_EQ(KivListGetFileCount(list), 0);
        kiv_test::ExpectRefused();
        EXPECT_EQ(KivListGetFrameCount(list), 0);
        EXPECT_EQ(KivListGetSampleCount(list), 0);
        kiv_test::ExpectRefused();
        KivListGetMaxRes(list, &a, &b, &c);
        kiv_test::ExpectRefused();
        KivListGetAudioFormat(list, &a, &b, &c);
        kiv_test::ExpectRefused();
        // Refused calls leave their outputs alone: the name is still x and 7 + 7 + 7 is 21. This
        // differs from a bad index on a live list, where the name is emptied.
        EXPECT_EQ(std::string(name) + std::to_string(a + b + c), "x21");
    }
    KivListFree(freed);
    kiv_test::ExpectRefused();
    KivListRec* list = KivListAlloc();
    int32_t a = 0;
    // A live list with one null output is refused as well.
    KivListGetMaxRes(list, &a, nullptr, &a);
    kiv_test::ExpectRefused();
    KivListFree(list);
}

TEST_F(ListTest, TheArgumentTraceShowsWhatWasAdded) {
    const std::string trace = dir / "trace.txt";
    KivLogStart(trace.c_str());
    KivLogExtra(KIV_TRUE);
    KivListRec* list = KivListAlloc();
    // The trace shows the pattern as it was passed, blanks included, but the file's path without
    // them.
    const std::string pattern = " " + stills + "/c.bmp ";
    KivListAdd(list, pattern.c_str(), 0, nullptr, 0);
    KivListFree(list);
    KivLogStop();
    const auto lines = kiv_test::ReadLines(trace);
    // Each line is looked up by itself, so their order is not checked. c.bmp has neither a frame
    // rate nor sound; 30.00 and 8000 are the values recorded for such a file.
    for (const std::string& line :
         std::vector<std::string>{"#KivListAdd", "#  fileSpec=" + pattern, "#  fileType=0", "#  " + stills + "/c.bmp",
                                  "#    listString=" + stills + "/c.bmp", "#    frames=1", "#    resX=8",
                                  "#    fps=30.00", "#    audFreq=8000", "#  result=1"})
        EXPECT_TRUE(kiv_test::Contains(lines, line)) << line;
}

TEST_F(ListTest, NothingIsLeftAllocated) {
    kiv_test::ExpectNoLeak([&] {
        KivListRec* list = KivListAlloc();
        // A wildcard counts only in the last part of a path, so the first * names a folder that
        // does not exist.
        EXPECT_EQ(KivListAdd(list, (dir.path() + "/*/*").c_str(), 0, nullptr, 0), 0)
            << "folder patterns are taken literally";
        // Four media files from more and three from stills; notes.txt and the folder are left out.
        EXPECT_EQ(KivListAdd(list, (more + "/*;" + stills + "/*").c_str(), 0, nullptr, 0), 7);
        KivListFree(list);
    });
}

}  // namespace
