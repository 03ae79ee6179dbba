// The universal file handle: sequence names, examination with sniffing and sequence detection,
// reading by frame number, and outputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/img_dispatch.h"
#include "formats/sequence.h"
#include "formats/uni_output.h"
#include "formats/uni_source.h"
#include "foundation/files.h"
#include "foundation/memory.h"
#include "image_check.h"
#include "media/sound.h"
#include "read_order.h"
#include "test_util.h"

namespace {

using namespace kiv;
using namespace kiv_test;

// SeqSplit cuts a name into prefix, number and suffix, and SeqName builds names back from those
// parts. The last digit run before the extension counts: "img12x34y" runs on 34, while digits in a
// folder or extension are ignored. The 14-digit run exceeds int32_t and stays in the prefix.
TEST(Sequence, NamesSplitAroundTheirRunningNumber) {
    const struct {
        const char* name;
        // Whether a '-' before the digits is a sign. With it, "shot-5" is -5 and is followed by
        // "shot-4"; without it, the '-' belongs to the prefix and "shot-6" follows. A zero takes
        // no sign, so "a-0" keeps its '-' in the prefix.
        bool minus;
        bool found;
        const char *prefix, *suffix;
        // digits is the width to pad to, not a limit: -10 with three digits is followed by "-009",
        // and 99 with two digits by "100".
        int32_t first, digits;
        const char* second;
    } cases[] = {
        {"d/img0007.tga", false, true, "d/img", ".tga", 7, 4, "d/img0008.tga"},
        {"shot-5.tga", true, true, "shot", ".tga", -5, 1, "shot-4.tga"},
        {"shot-5.tga", false, true, "shot-", ".tga", 5, 1, "shot-6.tga"},
        {"d/0001.bmp", false, true, "d/", ".bmp", 1, 4, "d/0002.bmp"},
        {"a-0.tga", true, true, "a-", ".tga", 0, 1, "a-1.tga"},
        {"a-b7.tga", true, true, "a-b", ".tga", 7, 1, "a-b8.tga"},
        {"img12x34y.tga", false, true, "img12x", "y.tga", 34, 2, "img12x35y.tga"},
        {"frame-010.png", true, true, "frame", ".png", -10, 3, "frame-009.png"},
        {"pic.im1", false, false, "pic", ".im1", 0, 0, nullptr},
        {"d9/pic.tga", false, false, "d9/pic", ".tga", 0, 0, nullptr},
        {"shot20261229123456.bmp", false, false, "shot20261229123456", ".bmp", 0, 0, nullptr},
        {"v99", false, true, "v", "", 99, 2, "v100"},
    };
    for (const auto& c : cases) {
        SeqBlock seq;
        EXPECT_EQ(SeqSplit(c.name, c.minus, seq), c.found) << c.name;
        EXPECT_EQ(seq.prefix, c.prefix) << c.name;
        EXPECT_EQ(seq.suffix, c.suffix) << c.name;
        // Names without a number have a null second, which must not reach the string comparison
        // below.
        if (!c.found) continue;
        EXPECT_EQ(seq.first, c.first) << c.name;
        EXPECT_EQ(seq.digits, c.digits) << c.name;
        // Positions count from 1, so the first must give back the very name that was split.
        EXPECT_EQ(SeqName(seq, 1), c.name);
        EXPECT_EQ(SeqName(seq, 2), c.second);
    }
    // The kind depends on the format and the count together: format 4 is a single image at 1 and a
    // movie at 2, while format 3 with 5 is a sequence.
    EXPECT_EQ(FFKind(4, 1), UniKind::Single);
    EXPECT_EQ(FFKind(4, 2), UniKind::Movie);
    EXPECT_EQ(FFKind(3, 5), UniKind::Sequence);
    EXPECT_EQ(FFKind(12, 0), UniKind::Movie);
    EXPECT_EQ(FFKind(K_AUTO, 1), UniKind::None);
}

// Each test gets a fresh folder. TearDown runs after the locals of the test body are destroyed, so
// a memory block or file still counted there was leaked.
class Uni : public ::testing::Test {
protected:
    // Tests rely on the default size of 5 by 4 at 24 bits. The ASSERT leaves only this helper, so
    // the calling test goes on after a failed save.
    void Save(const std::string& name, int32_t w = 5, int32_t h = 4, int32_t bpp = 24, uint32_t seed = 1) {
        Image img;
        MakeTestImage(img, w, h, bpp, seed);
        ImgSave(dir / name, *img, K_AUTO);
        ASSERT_TRUE(NoError());
    }
    void TearDown() override {
        EXPECT_EQ(MemCount(), 0);
        EXPECT_EQ(FileCount(), 0);
    }
    TempDir dir;
};

// The callback is a plain function without captures, so its results are kept in globals, and a
// test has to clear them before scanning.
std::vector<UniProgressRec> calls;
std::vector<std::string> callNames;
// The index at which Scan asks for an abort; -1 matches none.
int32_t abortAt = -1;
void Scan(UniProgressRec* p) {
    calls.push_back(*p);
    // The name is copied into a string, so it stays usable however long the pointer in the record
    // is valid.
    callNames.emplace_back(p->fileName);
    if (p->index == abortAt && p->done == 0) p->abort = KIV_TRUE;
}

TEST_F(Uni, SequencesAreCountedWithTheScanCallback) {
    for (int i = 7; i <= 9; ++i) Save("img000" + std::to_string(i) + ".tga", 5, 4, 24, static_cast<uint32_t>(i));
    // With 10 absent and 11 empty, the sequence from 7 has to end at 9, although 12 is a good
    // image.
    WriteBytes(dir / "img0011.tga", {});
    Save("img0012.tga");
    QUniInfo info;
    calls.clear();
    callNames.clear();
    ASSERT_TRUE(UniInfo(dir / "img0007.tga", info, 1000, false, {Scan, 42}));
    EXPECT_EQ(info.kind, UniKind::Sequence);
    EXPECT_EQ(info.seq.count, 3);
    EXPECT_EQ(info.video.frames, 3);
    EXPECT_EQ(info.seq.prefix, dir / "img");
    EXPECT_EQ(info.fileSize, 3 * GetFileSize64(dir / "img0007.tga"));
    // One call for each of the three files, with index 0 to 2, and a closing one with done set.
    // The total is -1, as the length is not known in advance.
    ASSERT_EQ(calls.size(), 4U);
    EXPECT_EQ(callNames[1], dir / "img0008.tga");
    EXPECT_EQ(calls[2].index, 2);
    EXPECT_EQ(calls[3].done, KIV_TRUE);
    EXPECT_EQ(calls[0].userData, 42);
    EXPECT_EQ(calls[0].total, -1);
    EXPECT_EQ(info.video.rawBytes, 3.0 * 5 * 4 * 3);

    // The third argument caps the count: 2 stops the scan early, and 1 turns the result into a
    // single image.
    ASSERT_TRUE(UniInfo(dir / "img0007.tga", info, 2, false, {}));
    EXPECT_EQ(info.seq.count, 2);
    ASSERT_TRUE(UniInfo(dir / "img0007.tga", info, 1, false, {}));
    EXPECT_EQ(info.kind, UniKind::Single);
    // The empty file ends the sequence that starts at 10.
    Save("img0010.tga");
    // From 9, the files 9 and 10 count and the scan stops at the empty 11.
    ASSERT_TRUE(UniInfo(dir / "img0009.tga", info, 1000, false, {}));
    EXPECT_EQ(info.seq.count, 2);
    abortAt = 0;
    // An abort at the first file is no failure: UniInfo succeeds with the one image it has.
    // abortAt is reset straight afterwards so that later scans run through.
    ASSERT_TRUE(UniInfo(dir / "img0007.tga", info, 1000, false, {Scan, 0}));
    abortAt = -1;
    EXPECT_EQ(info.kind, UniKind::Single);
    EXPECT_EQ(info.seq.count, 1);
    ExpectReadOrdersAgree(dir / "img0007.tga");
}

TEST_F(Uni, ContentDecidesWhenTheExtensionLies) {
    Save("p.pcx");
    // The bytes stay PCX while the name says TGA; format 2 below shows that the content won.
    std::filesystem::rename(dir / "p.pcx", dir / "x.tga");
    QUniInfo info;
    ASSERT_TRUE(UniInfo(dir / "x.tga", info, 1, false, {}));
    EXPECT_EQ(info.formatId, 2);
    EXPECT_EQ(info.displayName, "PCX, Zsoft Paintbrush");
    EXPECT_EQ(info.video.width, 5);
    UniRec uni;
    UniOpen(uni, info);
    Image img;
    UniImgLoad(uni, *img, 1, 0);
    EXPECT_EQ(img->height, 4);
    UniClose(uni);

    WriteBytes(dir / "x.xyz", {1, 2, 3});
    EXPECT_FALSE(UniInfo(dir / "x.xyz", info, 1, false, {}));
    // An unknown file is reported as a warning, 6 and 9, and leaves the error state clear.
    EXPECT_TRUE(NoError());
    EXPECT_EQ(GetWarningGroup(), 6);
    EXPECT_EQ(GetWarningCode(), 9);
    WriteBytes(dir / "y.bmp", {1, 2, 3});
    EXPECT_FALSE(UniInfo(dir / "y.bmp", info, 1, false, {}));
    EXPECT_FALSE(UniInfo(dir / "missing.bmp", info, 1, false, {}));
}

TEST_F(Uni, FramesAreReadByNumber) {
    for (int i = 1; i <= 3; ++i) Save("f" + std::to_string(i) + ".bmp", 3, 2, 32, static_cast<uint32_t>(i));
    QUniInfo info;
    ASSERT_TRUE(UniInfo(dir / "f1.bmp", info, 1000, false, {}));
    UniRec uni;
    UniOpen(uni, info);
    Image img;
    SndRec snd{};
    EXPECT_EQ(ErrorOf([&] { UniSndLoad(uni, snd, 0, 10, 0); }), std::make_pair(12, 5));
    // The sequence has three frames, so asking for a fourth fails with 12, 7.
    EXPECT_EQ(ErrorOf([&] { UniImgLoad(uni, *img, 4, 0); }), std::make_pair(12, 7));
    // Frame number 0 means the next one. After the position is set to 3, the first such load gives
    // frame 3, and the second runs past the end.
    UniImgSetPos(uni, 3);
    UniImgLoad(uni, *img, 0, 0);
    EXPECT_EQ(uni.currentFrame, 3);
    EXPECT_EQ(ErrorOf([&] { UniImgLoad(uni, *img, 0, 0); }), std::make_pair(12, 7));
    UniClose(uni);
    ExpectReadOrdersAgree(dir / "f1.bmp");
    ExpectReadOrdersAgree(dir / "f2.bmp", 1);
    UniRec none;
    EXPECT_EQ(ErrorOf([&] { UniImgLoad(none, *img, 0, 0); }), std::make_pair(12, 5));
    // Setting the flag by hand gets past the readable check and brings out the error behind it,
    // 16, 1, for a handle that was never opened.
    none.video.readable = true;
    EXPECT_EQ(ErrorOf([&] { UniImgLoad(none, *img, 0, 0); }), std::make_pair(16, 1));
}

TEST_F(Uni, OutputsNameTheirFiles) {
    const struct {
        const char* name;
        // Several frames need numbered names. A name without a number gets one from zero, wide
        // enough for the last: 12 frames run from many00 to many11. A name with a number counts on
        // from it, so pic0100 leads to pic0102.
        int32_t frames;
        std::vector<std::string> files;
    } cases[] = {
        {"out.bmp", 1, {"out.bmp"}},
        {"many.bmp", 12, {"many00.bmp", "many01.bmp", "many11.bmp"}},
        {"out5.bmp", 1, {"out5.bmp"}},
        {"pic0100.tga", 3, {"pic0100.tga", "pic0101.tga", "pic0102.tga"}},
    };
    Image img;
    MakeTestImage(img, 4, 3, 24);
    for (const auto& c : cases) {
        UniRec uni;
        UniCreate(uni, dir / c.name);
        // The frame count has to be known before the first save, because the number of digits in
        // the first name depends on it.
        UniSetFrames(uni, c.frames);
        for (int32_t i = 0; i < c.frames; ++i) UniImgSave(uni, *img);
        ASSERT_TRUE(NoError()) << c.name;
        EXPECT_EQ(uni.currentFrame, c.frames);
        UniClose(uni);
        for (const std::string& f : c.files) EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "many12.bmp"));
    UniRec uni;
    // No file appears until an image is saved, so creating and closing leaves nothing behind.
    UniCreate(uni, dir / "never.bmp");
    UniClose(uni);
    EXPECT_FALSE(std::filesystem::exists(dir / "never.bmp"));
    UniCreate(uni, dir / "sound.bmp");
    SndRec snd{};
    snd.format = KivWaveFormat{1, 1, 8000, 8000, 1, 8, 0};
    EXPECT_EQ(ErrorOf([&] { UniSndSave(uni, snd); }), std::make_pair(12, 5));
    UniClose(uni);
    UniCreate(uni, dir / "out.xyz");
    // The unknown extension shows up as an error at the save.
    EXPECT_EQ(ErrorOf([&] { UniImgSave(uni, *img); }), std::make_pair(16, 1));
    UniClose(uni);
}

TEST_F(Uni, LaterImagesTakeTheGeometryAndDepthOfTheFirst) {
    UniRec uni;
    UniCreate(uni, dir / "s.bmp");
    UniSetFrames(uni, 2);
    Image first, second;
    MakeTestImage(first, 32, 24, 24);
    MakeTestImage(second, 64, 48, 8);
    // A copy of the pixels, to prove that fitting the second image to the first works on other
    // memory than the caller's.
    const std::vector<uint8_t> before(second->data, second->data + second->size);
    UniImgSave(uni, *first);
    UniImgSave(uni, *second);
    UniClose(uni);
    EXPECT_EQ(std::vector<uint8_t>(second->data, second->data + second->size), before);
    EXPECT_EQ(second->bpp, 8);
    Image back;
    ImgLoad(dir / "s1.bmp", *back, K_AUTO, nullptr);
    EXPECT_EQ(back->width, 32);
    EXPECT_EQ(back->height, 24);
    EXPECT_EQ(back->bpp, 24);
    // The second image is halved from 64 by 48 to 32 by 24, so pixel 1, 1 comes from 2, 2, taken
    // as it is without blending.
    EXPECT_EQ(PixelRgb(*back, 1, 1), PixelRgb(*second, 2, 2));
}

TEST_F(Uni, SettingsChooseTheWriterAndItsOptions) {
    Image img;
    MakeTestImage(img, 6, 2, 24);
    // The settings' format overrides the name's; their codec reaches the writer's option (the
    // other formats' options are tested with their codecs).
    const struct {
        const char* name;
        int32_t formatId;
        int32_t codec;
        // The place of a byte that gives the writer away: a PNG file has 'P' at 1, and a TGA file
        // has its image type at 2, which is 2 for plain and 10 for run-length data.
        size_t offset;
        uint8_t expected;
    } cases[] = {
        {"png.bmp", 9, 7, 1, 'P'}, {"pcx.bmp", 2, 0, 0, 10}, {"raw.tga", 1, 0, 2, 2}, {"rle.tga", 1, 1, 2, 10}};
    FFSaveRec settings;
    settings.valid = true;
    UniRec uni;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.formatId = c.formatId;
        settings.codec = c.codec;
        UniCreate(uni, dir / c.name);
        // Comes between UniCreate and the first save, in time for the writer to be chosen.
        UniSetSaveSettings(uni, settings);
        UniImgSave(uni, *img);
        UniClose(uni);
        EXPECT_EQ(ReadBytes(dir / c.name).at(c.offset), c.expected);
    }
    // Goes over three limits at once: the 17th entry is dropped, the tag is cut to four characters
    // and the text to 255.
    for (int i = 0; i < 17; ++i) UniAddCustomInfo(uni, "INAMEXTRA", std::string(300, 'x'));
    ASSERT_EQ(uni.tags.size(), 16U);
    EXPECT_EQ(uni.tags[0].tag, "INAM");
    EXPECT_EQ(uni.tags[0].text.size(), 255U);
}

}  // namespace
