#include "platform/video_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/video_compressors.h"

namespace {

constexpr int32_t kW = 48;
constexpr int32_t kH = 32;
constexpr int64_t kLargestChunk = 4096;
constexpr int64_t kFrames = 14;

// The chunks of a stream that MPEG-4 made with a key frame every five, and how often each is read.
class Chunks final : public kiv::ChunkSource {
public:
    Chunks() {
        auto compressor = kiv::VideoCompressor::Open(kiv::MakeFourCC('D', 'I', 'V', 'X'));
        kiv::VideoCompressor::Settings settings;
        settings.keyFrameRate = 5;
        EXPECT_TRUE(compressor->Begin({kW, kH, 24, 0}, settings));
        std::vector<uint8_t> rgb(static_cast<size_t>(kW) * kH * 3);
        for (int64_t n = 0; n < kFrames; ++n) {
            for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 + static_cast<size_t>(n) * 29);
            std::vector<uint8_t> out;
            bool key = false;
            EXPECT_TRUE(compressor->Compress(rgb.data(), ptrdiff_t{kW} * 3, false, out, key));
            chunks_.push_back(out);
            keys_.push_back(key);
        }
        chunks_[9].clear();  // an empty chunk shows the frame before it
        reads_.assign(kFrames, 0);
    }
    int64_t Count() const override { return kFrames; }
    bool IsKey(int64_t i) const override { return keys_[static_cast<size_t>(i)]; }
    bool IsEmpty(int64_t i) const override { return chunks_[static_cast<size_t>(i)].empty(); }
    bool Read(int64_t i, std::vector<uint8_t>& data) override {
        ++reads_[static_cast<size_t>(i)];
        data = chunks_[static_cast<size_t>(i)];
        return true;
    }
    std::vector<int> reads_;

private:
    std::vector<std::vector<uint8_t>> chunks_;
    std::vector<bool> keys_;
};

std::vector<uint8_t> Info() {
    std::vector<uint8_t> info(40, 0);
    info[0] = 40;
    info[4] = kW;
    info[8] = kH;
    info[12] = 1;
    info[14] = 24;
    std::memcpy(&info[16], "DIVX", 4);
    return info;
}

// In order every chunk is read once; any frame sought equals the frame read in order.
TEST(VideoDecoder, InOrderOnceAndSoughtExactly) {
    Chunks source;
    const auto decoder = kiv::VideoDecoder::Open(Info(), kiv::MakeFourCC('D', 'I', 'V', 'X'), kLargestChunk);
    ASSERT_TRUE(decoder);
    std::vector<std::vector<uint8_t>> inOrder;
    kiv::DecodedFrame frame;
    for (int64_t n = 0; n < kFrames; ++n) {
        ASSERT_TRUE(decoder->Frame(source, n, frame)) << n;
        EXPECT_EQ(frame.bpp, 24);
        inOrder.push_back(frame.pixels);
    }
    for (const int reads : source.reads_) EXPECT_LE(reads, 1);
    EXPECT_EQ(inOrder[9], inOrder[8]);
    EXPECT_NE(inOrder[10], inOrder[8]);
    const auto fresh = kiv::VideoDecoder::Open(Info(), kiv::MakeFourCC('D', 'I', 'V', 'X'), kLargestChunk);
    for (const int64_t n : {12, 3, 7, 9, 0, 13, 6}) {
        ASSERT_TRUE(fresh->Frame(source, n, frame)) << n;
        EXPECT_EQ(frame.pixels, inOrder[static_cast<size_t>(n)]) << n;
    }
    EXPECT_FALSE(fresh->Frame(source, kFrames, frame));
}

TEST(VideoDecoder, RefusesWhatItCannotDecode) {
    std::vector<uint8_t> info = Info();
    std::memcpy(&info[16], "????", 4);
    EXPECT_FALSE(kiv::VideoDecoder::Open(info, 0, kLargestChunk));
    info = Info();
    info[5] = 0x80;  // 32816 pixels wide
    EXPECT_FALSE(kiv::VideoDecoder::Open(info, 0, kLargestChunk));
    EXPECT_FALSE(kiv::VideoDecoder::Open(std::vector<uint8_t>(20, 0), 0, kLargestChunk));
}

// A frame that the stream's largest chunk cannot describe is refused before anything is allocated
// for it; one byte more makes it describable.
TEST(VideoDecoder, RefusesAFrameThatItsChunksCannotDescribe) {
    std::vector<uint8_t> info = Info();
    info[5] = 0x40;  // 16432 x 32 pixels: 525824, which 33 bytes can describe and 32 cannot
    EXPECT_FALSE(kiv::VideoDecoder::Open(info, kiv::MakeFourCC('D', 'I', 'V', 'X'), 32));
    EXPECT_TRUE(kiv::VideoDecoder::Open(info, kiv::MakeFourCC('D', 'I', 'V', 'X'), 33));
    EXPECT_FALSE(kiv::VideoDecoder::Open(Info(), kiv::MakeFourCC('D', 'I', 'V', 'X'), 0));
}

}  // namespace
