// HAV movies: lossless frames over widths, depths, codecs, key intervals and contents, the file's
// bytes, read orders, the audio chain, limits and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/ff_basic.h"
#include "formats/img_dispatch.h"
#include "formats/movie/ff_hav.h"
#include "formats/mvi_dispatch.h"
#include "foundation/files.h"
#include "foundation/memory.h"
#include "image_check.h"
#include "media/depth.h"
#include "media/sound.h"
#include "read_order.h"
#include "test_util.h"

namespace {

using namespace kiv;
using namespace kiv_test;
using Bytes = std::vector<uint8_t>;

// Little-endian, whatever the host: bytes 40 04 00 00 give 1088. The top byte is made unsigned
// before its shift, as 0x80 or more shifted by 24 would not fit a signed int. The caller must make
// sure that four bytes exist at the offset.
uint32_t U32At(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}
// The inverse of U32At. It overwrites four bytes in place and never grows the buffer.
void PutU32At(Bytes& b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Frame k of a movie: a fixed picture with a band that moves and changes with k, and for 8 bits a
// palette that changes at frame 6.
enum class Content { Mixed, Smooth, Rows };

// Calls with equal arguments are meant to give equal frames, so a test can rebuild a frame instead
// of keeping it. Rows frames ignore k except for the palette, so successive ones have the same
// pixels.
void MovieFrame(Image& img, int32_t w, int32_t h, int32_t bpp, int32_t k, Content content = Content::Mixed) {
    MakeTestImage(img, w, h, bpp, 1);
    const int32_t rowBytes = w * img->bypp;
    // Mixed keeps the test image and skips the loop. Smooth is a ramp that rises by 3 from pixel
    // to pixel in each channel; Rows repeats row 0 in all rows. Smooth with 5 pixels at 24 bits
    // has rows of 15 bytes, so byte 17 is x 0, y 1, channel 2 and gets 0 + 5 + 2 = 7.
    for (int32_t i = 0; content != Content::Mixed && i < img->size; ++i) {
        const int32_t x = i % rowBytes / img->bypp;
        const int32_t y = i / rowBytes;
        img->data[i] =
            content == Content::Smooth ? static_cast<uint8_t>(x * 3 + y * 5 + i % img->bypp) : img->data[i % rowBytes];
    }
    // The changed row moves down with k and wraps at the height. With 5 by 7 pixels at 8 bits,
    // frame 3 changes row 3 from byte 21 % 5 = 1 on, to 6, 9, 12, 15.
    uint8_t* row = img->data + static_cast<size_t>(k % h) * rowBytes;
    for (int32_t i = (k * 7) % rowBytes; content != Content::Rows && i < rowBytes; ++i)
        row[i] = static_cast<uint8_t>(i * k + 3);
    // A 15-bit pixel has no use for the top bit of its word, so it is cleared in each high byte
    // after the patterns above have filled it.
    if (bpp == 15)
        for (int32_t i = 1; i < img->size; i += 2) img->data[i] &= 0x7F;
    // Stays at 99 from frame 6 on, so the palette changes once and frame 7 has that of frame 6.
    if (k >= 6) img->pal[0] = 99;
}

class Hav : public ::testing::Test {
protected:
    // The method and the key interval are settings of the writer that outlast a test, so they are
    // put back here; otherwise a result would depend on which test ran before.
    void SetUp() override {
        HAVSetMethod(kHavFast);
        HAVSetKeyFrameEvery(25);
    }
    // Runs after the locals of the test body are gone, so a count above zero means that an image,
    // sound or movie kept memory or a file open, also on the error paths.
    void TearDown() override {
        EXPECT_EQ(MemCount(), 0);
        EXPECT_EQ(FileCount(), 0);
    }
    // Writes frames 1..count of MovieFrame and returns what the writer should store of each.
    std::vector<FrameCopy> Write(const std::string& name, int32_t w, int32_t h, int32_t bpp, int32_t count,
                                 Content content = Content::Mixed) {
        // Holds the frames at the depth that the format stores, which can differ from the depth
        // passed in: a 32-bit frame is stored with 24 bits. Comparing with the written image
        // itself would fail there.
        std::vector<FrameCopy> expected;
        MviRec rec;
        MviCreate(rec, name, 25.0, count);
        for (int32_t k = 1; k <= count; ++k) {
            Image img, stored;
            MovieFrame(img, w, h, bpp, k, content);
            MviImgSave(rec, *img);
            ImgConvBpp(*img, *stored, FFGetBpp(format_id::kHav, bpp));
            expected.push_back(CopyOf(*stored));
        }
        MviClose(rec);
        return expected;
    }
    TempDir dir;
};

// 150 files, each written over the last under the same name. Frames stop at 5, before the palette
// change of frame 6, and with a height of 7 each frame changes a different row.
TEST_F(Hav, FramesAreLosslessOverWidthsDepthsCodecsAndKeyIntervals) {
    for (const int32_t method : {kHavFast, kHavBest})
        for (const int32_t every : {0, 1, 3})
            for (const int32_t bpp : {8, 15, 16, 24, 32})
                for (const int32_t w : {1, 2, 5, 64, 333}) {
                    HAVSetMethod(method);
                    HAVSetKeyFrameEvery(every);
                    const std::string name = dir / "sweep.hav";
                    const auto expected = Write(name, w, 7, bpp, 5, w == 64 ? Content::Smooth : Content::Mixed);
                    // Checked before reading back, so that a failed write is reported as such and
                    // not as a difference between frames.
                    ASSERT_TRUE(NoError());
                    EXPECT_EQ(MovieFrames(name), expected) << method << " " << every << " " << bpp << " " << w;
                }
}

// In Smooth frames the left-neighbour differences are nearly constant, so the predicted form is
// expected; in Rows frames each row already repeats the one above, so the plain bytes are. The two
// wide cases have rows of 1921 * 3 = 5763 and 2731 * 3 = 8193 bytes.
TEST_F(Hav, BestPredictsWhereDifferencesCodeSmallerAndCodesWideRows) {
    HAVSetMethod(kHavBest);
    const struct {
        int32_t w, h;
        Content content;
        const char* codec;
    } cases[] = {{64, 16, Content::Smooth, "HAV BEST-P codec"},
                 {64, 16, Content::Rows, "HAV BEST codec"},
                 {1921, 4, Content::Smooth, "HAV BEST-P codec"},
                 {2731, 3, Content::Rows, "HAV BEST codec"}};
    for (const auto& c : cases) {
        const std::string name = dir / "best.hav";
        const auto expected = Write(name, c.w, c.h, 24, 4, c.content);
        EXPECT_EQ(MovieFrames(name), expected) << c.w;
        FFInfoRec info;
        // Reads the codec name back from the finished file, so it tells what was stored and not
        // which method was set.
        HAVInfo(name, info);
        EXPECT_EQ(info.videoCompression, c.codec) << c.w;
        EXPECT_EQ(info.frames, 4);
        EXPECT_EQ(info.bpp, 24);
    }
}

// Fixes the layout: a header of 64 bytes, a table of 256 page offsets up to 1088, then an index
// page of 256 entries of 12 bytes up to 4160, where the first frame starts. An entry holds the
// frame's offset, the size of its first read and whether it carries a palette.
TEST_F(Hav, HeaderIndexAndFramesAreTheDescribedBytes) {
    HAVSetKeyFrameEvery(2);
    const std::string name = dir / "bytes.hav";
    MviRec rec;
    MviCreate(rec, name, 12.5, 3);
    Image img;
    // 4 by 2 pixels at 8 bits are 8 bytes, small enough for the positions below to be worked out
    // by hand.
    _imgalloc_(*img, 4, 2, 8, 1, "Test.img");
    std::memset(img->data, 9, 8);
    for (int i = 0; i < 768; ++i) img->pal[i] = static_cast<uint8_t>(i);
    MviImgSave(rec, *img);
    MviImgSave(rec, *img);  // the same palette: no palette chunk
    // Byte 5 is the red of entry 1. One changed byte is enough to make frame 3 carry a palette
    // again.
    img->pal[5] = 200;
    MviImgSave(rec, *img);
    MviClose(rec);
    const Bytes b = ReadBytes(name);
    const Bytes magic = {'H', 'A', 'V', 0x1A};
    EXPECT_TRUE(std::equal(magic.begin(), magic.end(), b.begin()));
    const uint32_t header[] = {64, 97, 4, 2, 1, kHavFast, 3, 2};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(U32At(b, 4 + 4 * i), header[i]) << i;
    double fps = 0;
    // Copied and not read through a cast pointer, as offset 36 is no multiple of 8. 12.5 has an
    // exact binary form, so comparing for equality is right.
    std::memcpy(&fps, b.data() + 36, 8);
    EXPECT_EQ(fps, 12.5);
    EXPECT_EQ(U32At(b, 44), 0U);  // no audio
    EXPECT_EQ(U32At(b, 52), 0U);
    EXPECT_EQ(U32At(b, 56), 1U);  // small frames
    EXPECT_EQ(U32At(b, 64), 1088U);
    // The second page offset stays 0 because three frames fit the first page.
    EXPECT_EQ(U32At(b, 68), 0U);
    // Frame 1 at 4160: header, palette chunk (R, G, B), video chunk with one strip.
    EXPECT_EQ(U32At(b, 1088), 4160U);
    EXPECT_EQ(U32At(b, 1096), 1U);
    EXPECT_EQ(U32At(b, 4160), 1U);
    EXPECT_EQ(U32At(b, 4164), 16U);
    EXPECT_EQ(U32At(b, 4168), 2U);
    const uint32_t total = U32At(b, 4172);
    EXPECT_EQ(U32At(b, 1092), total);  // the whole frame is the first read
    EXPECT_EQ(U32At(b, 4176), 2U);
    EXPECT_EQ(U32At(b, 4184), 256U);
    EXPECT_EQ(U32At(b, 4188), 0U);
    EXPECT_EQ(b[4192], 2);  // entry 0 is B, G, R = 0, 1, 2 in the image
    EXPECT_EQ(b[4194], 0);
    // Skips the frame header of 16 bytes and the palette chunk of 784, which is its own 16 bytes
    // and 256 * 3 palette bytes.
    const size_t video = 4160 + 16 + 784;
    const uint32_t chunk[] = {4, 16, 1, 1, 5, 20};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(U32At(b, video + 4 * i), chunk[i]) << i;
    EXPECT_EQ(U32At(b, video + 28), 2U);                     // rows
    // The four parts must add up to the frame's total: frame header 16, palette chunk 784, chunk
    // header with one strip entry 16 + 20 = 36, and the strip's code.
    EXPECT_EQ(U32At(b, video + 24) + 16 + 784 + 36, total);  // strip bytes
    // Index entries are 12 bytes apart, so + 12 is the offset of frame 2, + 20 its palette mark, +
    // 32 the mark of frame 3 and + 36 the offset of a fourth frame.
    EXPECT_EQ(U32At(b, 1088 + 12), 4160 + total);            // frame 2 follows
    EXPECT_EQ(U32At(b, 1088 + 20), 0U);                      // without palette
    EXPECT_EQ(U32At(b, 4160 + total + 8), 1U);               // one chunk
    EXPECT_EQ(U32At(b, 1088 + 32), 1U);                      // frame 3 carries one
    EXPECT_EQ(U32At(b, 1088 + 36), 0U);                      // no frame 4
    EXPECT_EQ(MovieFrames(name).size(), 3U);
}

TEST_F(Hav, AnyReadOrderGivesTheFramesAndPalettesOfReadingFromTheStart) {
    // Key frames 1, 5 and 9; only frames 1 and 6 carry a palette, so that a direct load of frame 7
    // or 9 takes its palette from before its key frame.
    HAVSetKeyFrameEvery(4);
    Write(dir / "pal.hav", 9, 5, 8, 11);
    const Bytes b = ReadBytes(dir / "pal.hav");
    // Proves the setup first: without palettes at just frames 1 and 6, the read orders below would
    // not test the search. A direct load of frame 9 starts at a key frame without a palette and
    // has to go back to frame 6.
    for (uint32_t f = 1; f <= 11; ++f) EXPECT_EQ(U32At(b, 1088 + 12 * (f - 1) + 8), f == 1 || f == 6 ? 1U : 0U) << f;
    ExpectReadOrdersAgree(dir / "pal.hav");
    HAVSetMethod(kHavBest);
    HAVSetKeyFrameEvery(0);
    // Adds the predicted codec, where a delta frame builds on the frame before it in every case
    // after the first.
    Write(dir / "bestp.hav", 16, 6, 24, 7, Content::Smooth);
    ExpectReadOrdersAgree(dir / "bestp.hav");
}

// A palette chunk of fewer than 256 entries, as another writer may store it, is found by a frame
// loaded directly as by reading in order.
TEST_F(Hav, AShortPaletteChunkIsFoundFromAnyFrame) {
    HAVSetKeyFrameEvery(1);
    const std::string name = dir / "short.hav";
    Write(name, 4, 2, 8, 5, Content::Rows);  // only frame 1 carries a palette
    Bytes b = ReadBytes(name);
    // 240 entries of 3 bytes, 720 bytes in all. Every size and offset that spans the removed part
    // must shrink by this amount.
    constexpr uint32_t kDropped = (256 - 16) * 3;
    const size_t frame = U32At(b, 1088);
    // Makes sure that the frame begins with a palette chunk before the patches below rely on its
    // layout.
    ASSERT_EQ(U32At(b, frame + 16), 2U);
    PutU32At(b, frame + 24, 16);
    // Keeps the first 16 entries, 48 bytes, and removes the other 720. The entry count was patched
    // just before to match.
    b.erase(b.begin() + static_cast<ptrdiff_t>(frame + 32 + 48), b.begin() + static_cast<ptrdiff_t>(frame + 32 + 768));
    PutU32At(b, frame + 12, U32At(b, frame + 12) - kDropped);
    // The index repeats the size of the first read, so it must shrink along with the total in the
    // frame header.
    PutU32At(b, 1088 + 4, U32At(b, 1088 + 4) - kDropped);
    // Frame 1 stays where it is; frames 2 to 5 move up by 720 bytes. The file has no sound, so no
    // audio offset needs moving.
    for (size_t f = 1; f < 5; ++f) PutU32At(b, 1088 + 12 * f, U32At(b, 1088 + 12 * f) - kDropped);
    WriteBytes(name, b);
    const std::vector<FrameCopy> frames = MovieFrames(name);
    ASSERT_EQ(frames.size(), 5U);
    Image img;
    MakeTestImage(img, 4, 2, 8, 1);
    // Looks at frame 4, which has no palette of its own. Just 48 bytes are compared, as the file
    // no longer holds the other entries.
    EXPECT_TRUE(std::equal(frames[3].palette.begin(), frames[3].palette.begin() + 48, img->pal));
    ExpectReadOrdersAgree(name);
}

// The setters return the value in force. An unknown method such as 7 keeps the current one, a
// negative interval becomes 0, and K_AUTO asks without changing anything, which is how the values
// set through HAVWriterOptions are read back at the end.
TEST_F(Hav, WriterOptionsKeepTheirRanges) {
    EXPECT_EQ(HAVSetMethod(kHavBest), kHavBest);
    EXPECT_EQ(HAVSetMethod(7), kHavBest);
    EXPECT_EQ(HAVSetMethod(K_AUTO), kHavBest);
    EXPECT_EQ(HAVSetKeyFrameEvery(-3), 0);
    EXPECT_EQ(HAVSetKeyFrameEvery(K_AUTO), 0);
    FFSaveRec settings;
    settings.codec = kHavFast;
    settings.keyFrameRate = 12;
    HAVWriterOptions(settings);
    EXPECT_EQ(HAVSetMethod(K_AUTO), kHavFast);
    EXPECT_EQ(HAVSetKeyFrameEvery(K_AUTO), 12);
}

// Noise codes into more than its raw size: the coders give up without passing their buffer at any
// depth, in key and delta frames, every frame is stored raw and reads back unchanged. At 8 bits a
// frame of 65280 bytes with its palette chunk lies outside the first read.
TEST_F(Hav, IncompressibleFramesAreStoredRawAndLargeOnesReadInBatches) {
    for (const int32_t method : {kHavFast, kHavBest})
        for (const int32_t bpp : {8, 16, 24}) {
            HAVSetMethod(method);
            const std::string name = dir / "raw.hav";
            MviRec rec;
            // Announces 2 frames but 3 are written: the count given here is no limit.
            MviCreate(rec, name, 25, 2);
            std::vector<FrameCopy> expected;
            for (uint32_t k = 1; k <= 3; ++k) {
                Image img;
                _imgalloc_(*img, 320, 204, bpp, 1, "Test.img");
                // A different seed for each frame, so that the difference to the frame before is
                // noise as well; equal frames would make the delta frames small.
                const Bytes noise = Noise(static_cast<size_t>(img->size), k * 77 + static_cast<uint32_t>(bpp));
                std::copy(noise.begin(), noise.end(), img->data);
                MviImgSave(rec, *img);
                ASSERT_TRUE(NoError()) << method << " " << bpp;
                expected.push_back(CopyOf(*img));
            }
            MviClose(rec);
            const Bytes b = ReadBytes(name);
            if (bpp == 8) {
                // The first read ends before the strip: 16 for the frame header, 784 for the
                // palette chunk, 36 for the chunk header and strip entry, 836 bytes together.
                EXPECT_EQ(U32At(b, 1088 + 4), 16U + 784 + 36) << "the raw strip lies outside the first read";
            }
            for (size_t k = 0; k < 3; ++k) {
                const size_t frame = U32At(b, 1088 + 12 * k);
                // Position of the strip entry, after the frame header, the palette chunk if there
                // is one and the chunk header. Only the first 8-bit frame has a palette chunk, as
                // the palette does not change.
                const size_t table = frame + 16 + (bpp == 8 && k == 0 ? 784 : 0) + 16;
                EXPECT_EQ(U32At(b, table + 16), 0U) << method << " " << bpp << " " << k << ": stored raw";
            }
            EXPECT_EQ(MovieFrames(name), expected) << method << " " << bpp;
        }
}

// Fills the sound with bytes that depend on position and seed, whatever the sample format, so that
// a shifted or swapped block shows. The returned pointer belongs to the caller's Sound and is good
// only while that lives.
SndRec* Tone(Sound& snd, int32_t frames, int32_t channels, int32_t bits, int32_t seed) {
    SndMakeSilence(*snd, frames, 22050, channels, bits);
    for (int32_t i = 0; i < snd->frames * snd->format.blockAlign; ++i)
        snd->SndData[i] = static_cast<uint8_t>(i * 31 + seed);
    return &*snd;
}

TEST_F(Hav, SoundIsAChainOfBlocksReadByPosition) {
    const std::string name = dir / "sound.hav";
    Bytes all;
    {
        MviRec rec;
        MviCreate(rec, name, 25, 1);
        Image img;
        MovieFrame(img, 8, 4, 24, 1);
        MviImgSave(rec, *img);
        for (const int32_t frames : {441, 441, 220}) {
            Sound snd;
            Tone(snd, frames, 2, 16, frames);
            MviSndSave(rec, *snd);
            // Two channels of 16 bits make 4 bytes a sample frame. The collected bytes are what
            // any later load is compared with, at its position times 4.
            all.insert(all.end(), snd->SndData, snd->SndData + ptrdiff_t{frames} * 4);
        }
        EXPECT_EQ(MviGetState(rec).currentSample, 1102);
        MviClose(rec);
    }
    const Bytes b = ReadBytes(name);
    EXPECT_EQ(U32At(b, 44), 3U + 4);
    EXPECT_EQ(U32At(b, 48), 22050U);
    EXPECT_EQ(U32At(b, 60), 1102U);
    const uint32_t first = U32At(b, 52);
    EXPECT_EQ(U32At(b, first), 3U);
    EXPECT_EQ(U32At(b, first + 4), 16U);
    // Each block starts with 16 bytes that hold, among others, the offset of the next block and
    // its own count of sample frames. No image came between, so the next block follows directly,
    // at first + 16 + 1764.
    EXPECT_EQ(U32At(b, first + 8), first + 16 + 441 * 4);
    EXPECT_EQ(U32At(b, first + 12), 441U);

    MviRec rec;
    MviOpen(rec, name, K_AUTO, {});
    Sound snd;
    // Assertions in here leave only the lambda, not the test. An empty result skips the
    // comparison, as there are no bytes to look at.
    auto expectLoad = [&](int32_t pos, int32_t count, int32_t flags, int32_t frames) {
        MviSndLoad(rec, *snd, pos, count, flags);
        ASSERT_TRUE(NoError());
        ASSERT_EQ(snd->frames, frames) << pos;
        EXPECT_EQ(snd->format.blockAlign, 4);
        if (frames > 0) {
            EXPECT_EQ(0, std::memcmp(snd->SndData, all.data() + ptrdiff_t{pos} * 4, static_cast<size_t>(frames) * 4))
                << pos;
        }
    };
    // The three blocks cover 0 to 440, 441 to 881 and 882 to 1101. A request past the end is cut,
    // here to 1102 - 1000 = 102, and one that starts at or after 1102 gives 0 frames without an
    // error.
    expectLoad(1000, 500, 0, 102);
    expectLoad(441, 441, 0, 441);
    expectLoad(882, 100, mvi_flags::kSequential, 100);
    expectLoad(982, 500, mvi_flags::kSequential, 120);
    expectLoad(1102, 10, mvi_flags::kSequential, 0);
    expectLoad(1102, 10, 0, 0);
    expectLoad(5000, 10, 0, 0);
    // Back to the start after reads at the end, and across all three blocks in one load.
    expectLoad(0, 1102, 0, 1102);
    MviClose(rec);
}

TEST_F(Hav, SoundBeforeTheFirstFrameAndSoundOnlyFilesStayReadable) {
    for (const bool frames : {true, false}) {
        const std::string name = dir / "first.hav";
        std::vector<FrameCopy> expected;
        {
            MviRec rec;
            MviCreate(rec, name, 25, 2);
            Sound snd;
            MviSndSave(rec, *Tone(snd, 300, 1, 8, 1));
            MviSndSave(rec, *Tone(snd, 200, 1, 8, 2));
            if (frames)
                for (int32_t k = 1; k <= 2; ++k) {
                    Image img;
                    MovieFrame(img, 6, 3, 8, k);
                    MviImgSave(rec, *img);
                    expected.push_back(CopyOf(*img));
                }
            MviSndSave(rec, *Tone(snd, 100, 1, 8, 3));
            MviClose(rec);
            ASSERT_TRUE(NoError());
        }
        const Bytes b = ReadBytes(name);
        // With frames, the first block starts after the page table and one index page, 64 + 1024 +
        // 3072 = 4160. A file of sound alone has neither, and its block follows the header.
        EXPECT_EQ(U32At(b, 52), frames ? 64U + 4096 : 64U);
        EXPECT_EQ(U32At(b, 60), 600U);
        EXPECT_EQ(U32At(b, 44), 1U);
        EXPECT_EQ(MovieFrames(name), expected);
        MviRec rec;
        MviOpen(rec, name, K_AUTO, {});
        Sound snd;
        MviSndLoad(rec, *snd, 0, 1000, 0);
        ASSERT_EQ(snd->frames, 600);
        // Last byte of the first tone; the next two checks take the first byte of the second tone,
        // whose seed is 2, and the last of the third, number 599 - 500 = 99. Together they show
        // that the blocks join without a gap, even across the images.
        EXPECT_EQ(snd->SndData[299], static_cast<uint8_t>(299 * 31 + 1));
        EXPECT_EQ(snd->SndData[300], 2);
        EXPECT_EQ(snd->SndData[599], static_cast<uint8_t>(99 * 31 + 3));
        MviClose(rec);
    }
}

TEST_F(Hav, SoundAndImagesTakeTheDepthsThatTheHeaderDescribes) {
    const std::string name = dir / "convert.hav";
    MviRec rec;
    MviCreate(rec, name, 25, 2);
    Sound snd;
    // Three channels of 24 bits are accepted but stored as two of 16, so a sample frame becomes 4
    // bytes while their number stays 100.
    MviSndSave(rec, *Tone(snd, 100, 3, 24, 5));
    EXPECT_TRUE(NoError());
    EXPECT_EQ(MviGetState(rec).waveFormat.bitsPerSample, 16);
    EXPECT_EQ(MviGetState(rec).waveFormat.channels, 2);
    Image img;
    MovieFrame(img, 6, 3, 32, 1);
    MviImgSave(rec, *img);
    EXPECT_EQ(MviGetState(rec).bpp, 24);
    // The first image fixes size and depth for the whole movie. A different width and a different
    // depth are both refused, and the count of 1 below shows that a refused image is not added.
    Image other;
    MovieFrame(other, 7, 3, 24, 1);
    EXPECT_EQ(ErrorOf([&] { MviImgSave(rec, *other); }), std::make_pair(12, 2));
    MovieFrame(other, 6, 3, 8, 1);
    EXPECT_EQ(ErrorOf([&] { MviImgSave(rec, *other); }), std::make_pair(12, 2));
    MviClose(rec);
    FFInfoRec info;
    HAVInfo(name, info);
    EXPECT_EQ(info.frames, 1);
    EXPECT_EQ(info.sampleFrames, 100);
    EXPECT_EQ(info.pcmWaveFormat.blockAlign, 4);
}

// 256 pages of 256 index entries give the limit of 65536; one image more is refused, and the movie
// can still be closed and read.
TEST_F(Hav, ThePageTableHoldsAtMost65536FramesAndTheFileStaysReadable) {
    HAVSetKeyFrameEvery(0);
    const std::string name = dir / "many.hav";
    MviRec rec;
    MviCreate(rec, name, 25, 65537);
    Image img;
    _imgalloc_(*img, 1, 1, 8, 1, "Test.img");
    for (int32_t k = 0; k < 65536; ++k) {
        // The 256 frames of one index page share a value, the number of their page, so a frame
        // taken from the wrong page shows.
        img->data[0] = static_cast<uint8_t>(k / 256);
        MviImgSave(rec, *img);
    }
    EXPECT_EQ(ErrorOf([&] { MviImgSave(rec, *img); }), std::make_pair(12, 2));
    MviClose(rec);
    const Bytes b = ReadBytes(name);
    EXPECT_EQ(U32At(b, 28), 65536U);
    EXPECT_NE(U32At(b, 64 + 4), 0U);
    // The last page offset, number 255, at 64 + 255 * 4.
    EXPECT_NE(U32At(b, 64 + 1020), 0U);
    MviOpen(rec, name, K_AUTO, {});
    // Differs from the interval used for writing. Loading has to go by what the file says, not by
    // the writer's current setting.
    HAVSetKeyFrameEvery(25);
    // First and last entries of pages, out of order: 257 opens the second page, 256 closes the
    // first and 65536 closes the last, with the values 1, 0 and 255.
    for (const int32_t k : {257, 1, 256, 65536}) {
        MviImgLoad(rec, *img, k, 0, nullptr);
        ASSERT_TRUE(NoError());
        EXPECT_EQ(img->data[0], (k - 1) / 256) << k;
    }
    // Frames count from 1, so 0 is out of range.
    EXPECT_EQ(ErrorOf([&] { MviImgLoad(rec, *img, 0, 0, nullptr); }), std::make_pair(15, 1));
    MviClose(rec);
}

TEST_F(Hav, DamagedFilesGetTheirErrorPairs) {
    const std::string name = dir / "good.hav";
    {
        MviRec rec;
        MviCreate(rec, name, 25, 2);
        Image img;
        MovieFrame(img, 8, 4, 16, 1);
        MviImgSave(rec, *img);
        Sound snd;
        MviSndSave(rec, *Tone(snd, 50, 1, 16, 1));
        MviSndSave(rec, *Tone(snd, 50, 1, 16, 2));
        MviClose(rec);
    }
    const Bytes good = ReadBytes(name);
    // Audio offsets are taken from the intact file, so the cases below can patch fields of either
    // block by their distance from its start.
    const uint32_t firstAudio = U32At(good, 52);
    const uint32_t second = U32At(good, firstAudio + 8);
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
        // The error pairs expected from opening, loading frame 1 and loading sound; 0, 0 means
        // success. Damage may show only in the step that uses the field, so a bad frame offset
        // still opens and plays its sound.
        std::pair<int32_t, int32_t> open, load, sound;
        // Two patches are needed where one would be caught too early: the chain loop also raises
        // the total to 100000, so that position 99999 counts as inside the sound and the reader
        // really walks the circle.
        size_t at2 = 60;  // a second patch; by default the total samples as written
        uint32_t value2 = 100;
        // Lies in the second block, which starts at 50, so a default load has to follow the chain.
        int32_t position = 60;
    } cases[] = {
        {"magic", 3, 0x1A1A1A1B, {12, 1}, {0, 0}, {0, 0}},
        {"header size", 4, 60, {12, 5}, {0, 0}, {0, 0}},
        {"version", 8, 98, {12, 5}, {0, 0}, {0, 0}},
        {"depth", 20, 4, {12, 1}, {0, 0}, {0, 0}},
        {"frame count", 28, 70000, {12, 1}, {0, 0}, {0, 0}},
        {"size beyond 64 bits", 12, 0x7FFFFFFF, {12, 1}, {0, 0}, {0, 0}, 16, 0x7FFFFFFF},
        {"size of no frames", 12, 0x7FFFFFFF, {0, 0}, {12, 7}, {0, 0}, 28, 0},
        {"page offset", 64, 0x7FFFFFF0, {6, 3}, {0, 0}, {0, 0}},
        {"frame offset", 1088, 100000, {0, 0}, {6, 3}, {0, 0}},
        {"first read", 1092, 0x100000, {0, 0}, {12, 3}, {0, 0}},
        {"strip size", 4160 + 16 + 24, 3, {0, 0}, {12, 3}, {0, 0}},
        {"chain loop", second + 8, firstAudio, {0, 0}, {0, 0}, {12, 1}, 60, 100000, 99999},
        {"empty self loop", firstAudio + 8, firstAudio, {0, 0}, {0, 0}, {12, 1}, firstAudio + 12, 0},
        {"chain out of file", firstAudio + 8, 0x7FFF0000, {0, 0}, {0, 0}, {12, 1}},
    };
    for (const auto& c : cases) {
        Bytes bad = good;
        // Changed as a single byte, as a 32-bit write at offset 3 would also overwrite part of the
        // header size.
        if (std::string(c.what) == "magic")
            bad[3] = 0x1B;
        else
            PutU32At(bad, c.at, c.value);
        PutU32At(bad, c.at2, c.value2);
        const std::string damaged = dir / "bad.hav";
        WriteBytes(damaged, bad);
        MviRec rec;
        EXPECT_EQ(ErrorOf([&] { MviOpen(rec, damaged, K_AUTO, {}); }), c.open) << c.what;
        // After a failed open there is nothing to load from; the other cases go on to both loads.
        if (c.open.first != 0) continue;
        Image img;
        EXPECT_EQ(ErrorOf([&] { MviImgLoad(rec, *img, 1, 0, nullptr); }), c.load) << c.what;
        Sound snd;
        EXPECT_EQ(ErrorOf([&] { MviSndLoad(rec, *snd, c.position, 1000, 0); }), c.sound) << c.what;
        // Closed after failed loads as well, and the counts in TearDown then show whether those
        // left anything behind.
        MviClose(rec);
    }
}

}  // namespace
