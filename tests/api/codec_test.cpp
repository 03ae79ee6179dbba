// Codec queries and the codec options of a conversion record, through the built library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "api_util.h"
#include "image_util.h"
#include "kiv.h"

namespace {

using kiv_test::ExpectRefused;
using kiv_test::Last;

// Fills the record with 0x55 before the query, so that a number the library leaves unwritten reads
// 0x55555555 and an untouched description starts with 'U'. An expected 0 or empty text therefore
// proves that the library wrote it. The codec number counts from 1.
CodecInfo Info(int32_t format, int32_t codecNum) {
    CodecInfo info;
    std::memset(&info, 0x55, sizeof info);
    KivCodecsGetInfo(format, &info, codecNum);
    return info;
}

TEST(Codec, EachFormatOffersItsCodecs) {
    // The index is the format id and the value the number of codecs it must offer at 320 x 240 in
    // 24 bits: id 10 must offer 8, ids 0, 3, 16 and 20 none. The -1 at id 6 leaves that format out
    // of the check.
    const std::vector<int32_t> counts{0, 2, 1, 0, 1, 1, -1, 2, 1, 1, 8, 2, 1, 2, 2, 2, 0, 1, 1, 1, 0};
    for (int32_t id = 0; id < static_cast<int32_t>(counts.size()); ++id) {
        if (counts[id] >= 0) {
            EXPECT_EQ(KivCodecsInit(id, 320, 240, 24), counts[id]) << "format " << id;
        }
    }
    // K_AUTO is also what KivGetFileFmtID gives for an unknown name, so that answer can be passed
    // on here and yields no codecs.
    EXPECT_EQ(KivCodecsInit(K_AUTO, 320, 240, 24), 0);
}

TEST(Codec, MpegTwoAddsItsTypes) {
    // This has to run before KivEnableMPEG2: until then MPEG offers two codecs and number 3 lies
    // beyond them, with an empty description. Afterwards the count is 5 and number 4 is a real
    // entry.
    EXPECT_EQ(Info(KIV_FORMAT_MPEG, 3).description[0], '\0');
    KivEnableMPEG2();
    EXPECT_EQ(KivCodecsInit(KIV_FORMAT_MPEG, 320, 240, 24), 5);
    const CodecInfo svcd = Info(KIV_FORMAT_MPEG, 4);
    EXPECT_EQ(std::string(svcd.description), "MPEG-SVCD format");
    EXPECT_EQ(svcd.codec, KIV_MPEG_SVCD);
    EXPECT_EQ(svcd.bitRate, 2376);
}

TEST(Codec, TheRateGroupsDescribeOneSetting) {
    const CodecInfo mpeg = Info(KIV_FORMAT_MPEG, 1);
    EXPECT_EQ(std::string(mpeg.description), "MPEG-1 format");
    EXPECT_EQ(mpeg.bitRateSettable, KIV_TRUE);
    // Bit rate and byte rate are one setting in two units, the byte rate being an eighth rounded
    // down: 1700 / 8 gives 212 and 104857 / 8 gives 13107. The MP2 figures below divide evenly:
    // 224, 32 and 384 become 28, 4 and 48.
    EXPECT_EQ(std::vector<int32_t>({mpeg.bitRate, mpeg.bitRateMin, mpeg.bitRateMax}),
              std::vector<int32_t>({1700, 0, 104857}));
    EXPECT_EQ(mpeg.byteRateSettable, KIV_TRUE);
    EXPECT_EQ(std::vector<int32_t>({mpeg.byteRate, mpeg.byteRateMin, mpeg.byteRateMax}),
              std::vector<int32_t>({212, 0, 13107}));
    EXPECT_EQ(std::vector<int32_t>({mpeg.qualitySettable, mpeg.quality, mpeg.qualityMax}),
              std::vector<int32_t>({KIV_TRUE, 0, 1}));
    const CodecInfo mp2 = Info(KIV_FORMAT_MPEG_AUDIO, 1);
    EXPECT_EQ(std::vector<int32_t>(
                  {mp2.bitRate, mp2.bitRateMin, mp2.bitRateMax, mp2.byteRate, mp2.byteRateMin, mp2.byteRateMax}),
              std::vector<int32_t>({224, 32, 384, 28, 4, 48}));
    // An ASSERT, because the checks after it mean nothing when there is no first AVI compressor to
    // describe.
    ASSERT_GE(KivCodecsInit(KIV_FORMAT_AVI, 320, 240, 24), 1);
    const CodecInfo avi = Info(KIV_FORMAT_AVI, 1);
    EXPECT_EQ(avi.codecFlag, KIV_TRUE);
    EXPECT_NE(avi.description[0], '\0');
    // The largest byte rate is the last one whose eightfold still fits an int32_t: 268435455 * 8
    // is 2147483640, while one more would give 2147483648 and overflow.
    EXPECT_EQ(std::vector<int32_t>(
                  {avi.byteRate, avi.byteRateMin, avi.byteRateMax, avi.bitRate, avi.bitRateMin, avi.bitRateMax}),
              std::vector<int32_t>({300, 0, 268435455, 2400, 0, 268435455 * 8}));
    // Every compressor shows its quality and key-frame values with their ranges, settable or not.
    for (int32_t i = 1; i <= KivCodecsInit(KIV_FORMAT_AVI, 320, 240, 24); ++i) {
        const CodecInfo c = Info(KIV_FORMAT_AVI, i);
        EXPECT_EQ(std::vector<int32_t>({c.qualityMin, c.qualityMax, c.keyFrameRateMin, c.keyFrameRateMax}),
                  std::vector<int32_t>({0, 100, 0, 2147483647}))
            << c.description;
        EXPECT_GE(c.keyFrameRate, 0) << c.description;
    }
}

TEST(Codec, CodecValuesAndDescriptions) {
    // codecNum is the position in the format's list, counted from 1, and codec the value stored in
    // the record. The two are not interchangeable: TIFF's number 6 has the value 32773, and HAV's
    // number 1 has the value 1 while its number 2 has 0.
    struct Case {
        int32_t format, codecNum, codec;
        const char* description;
        KivBool flag;
    };
    // The last two rows ask for a number beyond the count. The description is then empty, but
    // codec is still the number less one (3 gives 2) and the flag is still that of the format,
    // FALSE for MPEG and TRUE for TGA.
    for (const Case& c : {Case{KIV_FORMAT_TIFF, 5, 7, "JPEG DCT compression", KIV_FALSE},
                          Case{KIV_FORMAT_TIFF, 1, 1, "Uncompressed, full frames", KIV_FALSE},
                          Case{KIV_FORMAT_TIFF, 8, 5, "Variable-Length-Code LZW", KIV_FALSE},
                          Case{KIV_FORMAT_TIFF, 2, 2, "CCITT modified Huffman RLE", KIV_FALSE},
                          Case{KIV_FORMAT_TIFF, 3, 3, "CCITT Group 3 fax encoding", KIV_FALSE},
                          Case{KIV_FORMAT_TIFF, 4, 4, "CCITT Group 4 fax encoding", KIV_FALSE},
                          Case{KIV_FORMAT_TIFF, 6, 32773, "PackBits (Macintosh RLE)", KIV_FALSE},
                          Case{KIV_FORMAT_TIFF, 7, 32946, "Deflate compression (ZIP)", KIV_FALSE},
                          Case{KIV_FORMAT_GIF, 1, 0, "Variable-Length-Code LZW (Lempel-Ziv & Welch)", KIV_FALSE},
                          Case{KIV_FORMAT_FLIC, 1, 0, "RLE + pixel difference from previous frame", KIV_FALSE},
                          Case{KIV_FORMAT_JPEG, 1, 0, "ISO/IEC IS 10918-1, ITU-T T.81", KIV_FALSE},
                          Case{KIV_FORMAT_MPEG, 1, 0, "MPEG-1 format", KIV_FALSE},
                          Case{KIV_FORMAT_MPEG_AUDIO, 1, 0, "MPEG audio compression", KIV_FALSE},
                          Case{KIV_FORMAT_PNM, 1, 0, "Binary encoded", KIV_TRUE},
                          Case{KIV_FORMAT_SGI, 2, 1, "Run length encoded (RLE)", KIV_TRUE},
                          Case{KIV_FORMAT_XPM, 1, 0, "Uncompressed, full frames", KIV_FALSE},
                          Case{KIV_FORMAT_TGA, 2, 1, "Run length encoded (RLE)", KIV_TRUE},
                          Case{KIV_FORMAT_SUN, 1, 0, "Uncompressed, full frames", KIV_TRUE},
                          Case{KIV_FORMAT_HAV, 1, 1, "HAV-FAST compression", KIV_TRUE},
                          Case{KIV_FORMAT_HAV, 2, 0, "HAV-BEST compression", KIV_TRUE},
                          Case{KIV_FORMAT_PNM, 2, 1, "ASCII encoded", KIV_TRUE},
                          Case{KIV_FORMAT_PNG, 1, 0, "Deflate compression (modified LZ77)", KIV_TRUE},
                          Case{KIV_FORMAT_PCX, 1, 0, "Run length encoded (RLE)", KIV_FALSE},
                          Case{KIV_FORMAT_WAV, 1, 0, "PCM, uncompressed", KIV_FALSE},
                          Case{KIV_FORMAT_OGG, 1, 0, "Ogg Vorbis audio compression", KIV_FALSE},
                          Case{KIV_FORMAT_MPEG, 2, 1, "MPEG-VCD format", KIV_FALSE},
                          Case{KIV_FORMAT_MPEG, 3, 2, "", KIV_FALSE},
                          Case{KIV_FORMAT_TGA, 3, 2, "", KIV_TRUE}}) {
        const CodecInfo info = Info(c.format, c.codecNum);
        EXPECT_EQ(info.formatId, c.format);
        EXPECT_EQ(info.codec, c.codec) << c.format << "/" << c.codecNum;
        EXPECT_EQ(std::string(info.description), c.description) << c.format << "/" << c.codecNum;
        EXPECT_EQ(info.codecFlag, c.flag) << c.format;
    }
    EXPECT_EQ(Info(KIV_FORMAT_PNG, 1).codecMax, 9);
    const CodecInfo ogg = Info(KIV_FORMAT_OGG, 1);
    EXPECT_EQ(std::vector<int32_t>({ogg.qualitySettable, ogg.quality, ogg.qualityMin, ogg.qualityMax}),
              std::vector<int32_t>({KIV_TRUE, 4, 0, 10}));
    const CodecInfo hav = Info(KIV_FORMAT_HAV, 2);
    EXPECT_EQ(std::vector<int32_t>({hav.keyFrameRateSettable, hav.keyFrameRate, hav.keyFrameRateMax}),
              std::vector<int32_t>({KIV_TRUE, 25, 2147483647}));
    const CodecInfo outside = Info(KIV_FORMAT_MPEG, 3);
    EXPECT_EQ(outside.bitRateSettable, KIV_FALSE) << "a number beyond the count has no ranges";
    EXPECT_EQ(outside.bitRateMax, 0);
}

// The extension alone decides, in either case of letters. An unknown extension and a null name
// both give K_AUTO.
TEST(Codec, ReadFormatsByExtension) {
    EXPECT_EQ(KivGetFileFmtID("/some/where/x.PNG"), KIV_FORMAT_PNG);
    EXPECT_EQ(KivGetFileFmtID("clip.gif"), KIV_FORMAT_GIF);
    EXPECT_EQ(KivGetFileFmtID("notes.txt"), K_AUTO);
    EXPECT_EQ(KivGetFileFmtID(nullptr), K_AUTO);
}

// The tables below fill this by position, and the four members have one type, so a change of their
// order would compile and quietly compare the wrong values.
struct Format {
    int32_t codec = 0, quality = 0, byteRate = 0, keyFrameRate = 0;
};

// Starts from zeros and does not look at the call's result; a caller that cares reads Last()
// before it makes another library call.
Format VideoFormat(KivRec* rec, int32_t format, int32_t x, int32_t y, int32_t bpp) {
    Format f;
    KivGetVideoFormat(rec, format, x, y, bpp, &f.codec, &f.quality, &f.byteRate, &f.keyFrameRate);
    return f;
}

TEST(Codec, TheSettersReachWhatTheOutputWillBe) {
    KivRec* rec = KivAlloc();
    Format hav = VideoFormat(rec, KIV_FORMAT_HAV, 64, 48, 24);
    EXPECT_EQ(std::vector<int32_t>({hav.codec, hav.quality, hav.byteRate, hav.keyFrameRate}),
              std::vector<int32_t>({1, K_AUTO, K_AUTO, 25}));
    // The setter takes the codec's value, not its number in the list: 0 selects HAV-BEST, which is
    // number 2, in place of the default 1.
    KivSetCodec(rec, KIV_FORMAT_HAV, 0);
    KivSetKeyFrameRate(rec, KIV_FORMAT_HAV, 7);
    hav = VideoFormat(rec, KIV_FORMAT_HAV, 64, 48, 24);
    EXPECT_EQ(hav.codec, 0);
    EXPECT_EQ(hav.keyFrameRate, 7);
    KivSetQuality(rec, KIV_FORMAT_JPEG, 90);
    EXPECT_EQ(VideoFormat(rec, KIV_FORMAT_JPEG, 64, 48, 24).quality, 90);
    KivSetByteRate(rec, KIV_FORMAT_MPEG, 100, K_AUTO, K_AUTO, KIV_FALSE);
    EXPECT_EQ(VideoFormat(rec, KIV_FORMAT_MPEG, 321, 247, 24).byteRate, 100);
    // Replaces the byte rate of 100 set just before, since both setters reach the same setting:
    // 2000 / 8 gives the 250 expected below.
    KivSetBitRate(rec, KIV_FORMAT_MPEG, 2000, 3000, 1000, KIV_TRUE);
    EXPECT_EQ(VideoFormat(rec, KIV_FORMAT_MPEG, 321, 247, 24).byteRate, 250);
    // The first letter sits in the lowest byte: 0x63 is 'c', 0x76 'v', 0x69 'i' and 0x64 'd'.
    KivSetCodec(rec, KIV_FORMAT_AVI, 0x64697663);  // "cvid"
    const Format avi = VideoFormat(rec, KIV_FORMAT_AVI, 320, 240, 24);
    EXPECT_EQ(Last().result, KIV_RESULT_OK);
    EXPECT_EQ(avi.codec, 0x64697663);
    EXPECT_NE(avi.keyFrameRate, K_AUTO);
    EXPECT_EQ(KivHasCodecDlg(rec, KIV_FORMAT_WAV), KIV_FALSE);
    EXPECT_EQ(KivHasCodecDlg(rec, KIV_FORMAT_JPEG), KIV_TRUE);
    EXPECT_EQ(KivHasCodecDlg(rec, KIV_FORMAT_OGG), KIV_TRUE);
    KivFree(rec);
}

// Options that a format's writer does not take are K_AUTO, whatever an earlier format left.
TEST(Codec, TheVideoFormatGivesOnlyWhatTheFormatTakes) {
    // All three options are set on one record before any format is asked, so a value that crosses
    // over would show. MPEG must give quality 0, not JPEG's 90, and no key-frame rate although
    // HAV's is 7; HAV must not show MPEG's byte rate of 100.
    KivRec* rec = KivAlloc();
    KivSetQuality(rec, KIV_FORMAT_JPEG, 90);
    KivSetKeyFrameRate(rec, KIV_FORMAT_HAV, 7);
    KivSetByteRate(rec, KIV_FORMAT_MPEG, 100, K_AUTO, K_AUTO, KIV_FALSE);
    struct Case {
        int32_t format;
        Format expected;
    };
    for (const Case& c :
         {Case{KIV_FORMAT_JPEG, {K_AUTO, 90, K_AUTO, K_AUTO}}, Case{KIV_FORMAT_PNG, {7, K_AUTO, K_AUTO, K_AUTO}},
          Case{KIV_FORMAT_BMP, {K_AUTO, K_AUTO, K_AUTO, K_AUTO}}, Case{KIV_FORMAT_HAV, {1, K_AUTO, K_AUTO, 7}},
          Case{KIV_FORMAT_MPEG, {0, 0, 100, K_AUTO}}, Case{KIV_FORMAT_FLIC, {K_AUTO, K_AUTO, K_AUTO, K_AUTO}}}) {
        const Format f = VideoFormat(rec, c.format, 64, 48, 24);
        EXPECT_EQ(
            std::vector<int32_t>({f.codec, f.quality, f.byteRate, f.keyFrameRate}),
            std::vector<int32_t>({c.expected.codec, c.expected.quality, c.expected.byteRate, c.expected.keyFrameRate}))
            << "format " << c.format;
    }
    KivSetQuality(rec, KIV_FORMAT_MPEG, 1);
    EXPECT_EQ(VideoFormat(rec, KIV_FORMAT_MPEG, 64, 48, 24).quality, 1) << "the high-quality flag";
    KivFree(rec);
}

TEST(Codec, TheVideoFormatTracesItsArgumentsThenWhatItGives) {
    KivRec* rec = KivAlloc();
    // The record is made before the trace and freed after it, so the traced work is the one query.
    const std::vector<std::string> lines = kiv_test::TraceOf([&] { VideoFormat(rec, KIV_FORMAT_HAV, 64, 48, 24); });
    KivFree(rec);
    const std::vector<std::string> expected{
        "#KivGetVideoFormat", "#  mData=" + std::to_string(reinterpret_cast<uintptr_t>(rec)),
        "#  fileFmtID=7",     "#  resX=64",
        "#  resY=48",         "#  bpp=24",
        "#  codec=1",         "#  quality=K_AUTO",
        "#  byteRate=K_AUTO", "#  keyFrameRate=25"};
    // The expected lines must stand together and in this order, arguments first and results after
    // them; other lines may come before or behind. An automatic value is traced by its name, the
    // others as numbers.
    EXPECT_NE(std::search(lines.begin(), lines.end(), expected.begin(), expected.end()), lines.end());
}

TEST(Codec, RefusedHandlesAndPointers) {
    // No record may be allocated between this KivFree and the end of the loop: a new one could get
    // the same address and turn the freed handle into a valid one. That is why the live record for
    // the last check is made only after the loop.
    KivRec* freed = KivAlloc();
    KivFree(freed);
    for (KivRec* rec : {static_cast<KivRec*>(nullptr), freed}) {
        KivSetCodec(rec, KIV_FORMAT_TGA, 0);
        ExpectRefused();
        KivSetQuality(rec, KIV_FORMAT_JPEG, 1);
        ExpectRefused();
        KivSetBitRate(rec, KIV_FORMAT_MPEG, 1, 1, 1, KIV_FALSE);
        ExpectRefused();
        KivSetByteRate(rec, KIV_FORMAT_MPEG, 1, 1, 1, KIV_FALSE);
        ExpectRefused();
        KivSetKeyFrameRate(rec, KIV_FORMAT_HAV, 1);
        ExpectRefused();
        // A live record answers TRUE for JPEG, so FALSE here comes from the refusal.
        EXPECT_EQ(KivHasCodecDlg(rec, KIV_FORMAT_JPEG), KIV_FALSE);
        ExpectRefused();
        // Distinct starting values show whether a refused call writes its results: codec and
        // keyFrameRate must keep 1 and 4, which add up to 5.
        Format f{1, 2, 3, 4};
        KivGetVideoFormat(rec, KIV_FORMAT_HAV, 8, 8, 24, &f.codec, &f.quality, &f.byteRate, &f.keyFrameRate);
        ExpectRefused();
        EXPECT_EQ(f.codec + f.keyFrameRate, 5);
    }
    KivCodecsGetInfo(KIV_FORMAT_TGA, nullptr, 1);
    ExpectRefused();
    KivRec* rec = KivAlloc();
    int32_t v = 0;
    // One null result pointer is enough to refuse the whole call, even with a live record. The
    // other three can share v because no value is read from it.
    KivGetVideoFormat(rec, KIV_FORMAT_HAV, 8, 8, 24, &v, nullptr, &v, &v);
    ExpectRefused();
    KivFree(rec);
}

TEST(Codec, NothingIsLeftAllocated) {
    // Runs in a child process because the report is written when the process ends. Every AVI
    // compressor on offer is queried, selected and asked for its format, so a block kept by just
    // one of them is noticed.
    kiv_test::ExpectNoLeak([] {
        KivRec* rec = KivAlloc();
        for (int32_t i = 1; i <= KivCodecsInit(KIV_FORMAT_AVI, 64, 48, 24); ++i) {
            const CodecInfo info = Info(KIV_FORMAT_AVI, i);
            // Passes on the value from the record, as the loop's i is only a position in the list.
            KivSetCodec(rec, KIV_FORMAT_AVI, info.codec);
            int32_t v[4];
            KivGetVideoFormat(rec, KIV_FORMAT_AVI, 64, 48, 24, &v[0], &v[1], &v[2], &v[3]);
        }
        // Has to happen inside the work: the child exits right after it, and the report then
        // covers whatever is still held.
        KivFree(rec);
    });
}

}  // namespace
