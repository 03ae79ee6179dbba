// For any readable source, still or movie: every order of frame loads, alpha loads and seeks
// gives the pixels and palette of reading the frames from the start.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/mvi_dispatch.h"
#include "formats/uni_output.h"
#include "formats/uni_source.h"
#include "foundation/errors.h"
#include "media/image.h"

namespace kiv_test {

// The default comparison covers both vectors. The palette stays empty unless the image has 8 bits
// per pixel, so for other depths the pixels alone decide.
struct FrameCopy {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
    bool operator==(const FrameCopy&) const = default;
};

inline FrameCopy CopyOf(const Qimg& img) {
    // The bytes are copied out, so a stored frame survives the next load into the same image.
    FrameCopy c{{img.data, img.data + img.size}, {}};
    if (img.bpp == 8) c.palette.assign(img.pal, img.pal + 768);
    return c;
}

// Every frame of a movie, read in order through the movie dispatch.
inline std::vector<FrameCopy> MovieFrames(const std::string& file) {
    using namespace kiv;
    std::vector<FrameCopy> frames;
    MviRec rec;
    MviOpen(rec, file, K_AUTO, {});
    Image img;
    // The count is asked for again on each turn. Frame 0 with kSequential means the next frame, so
    // k only counts.
    for (int32_t k = 1; k <= MviGetState(rec).frameCount; ++k) {
        MviImgLoad(rec, *img, 0, mvi_flags::kSequential, nullptr);
        frames.push_back(CopyOf(*img));
    }
    MviClose(rec);
    return frames;
}

inline void ExpectReadOrdersAgree(const std::string& file, int32_t seqMax = 1000) {
    using namespace kiv;
    QUniInfo info;
    ASSERT_TRUE(UniInfo(file, info, seqMax, false, {})) << file;
    const int32_t frames = info.kind == UniKind::Single ? 1 : info.video.frames;
    std::vector<FrameCopy> images, alphas;
    {
        // The reference pass has a scope of its own: its source is closed before the shuffled pass
        // opens a fresh one.
        UniRec uni;
        UniOpen(uni, info);
        Image img, alpha;
        for (int32_t f = 1; f <= frames; ++f) {
            UniImgLoad_(uni, *img, 0, mvi_flags::kSequential, &*alpha);
            ASSERT_TRUE(NoError()) << file << " frame " << f;
            ASSERT_EQ(uni.currentFrame, f);
            images.push_back(CopyOf(*img));
            alphas.push_back(CopyOf(*alpha));
        }
        UniClose(uni);
    }
    UniRec uni;
    UniOpen(uni, info);
    Image img, alpha;
    // Seeded with the frame count, so a failing order comes back on the next run with the same
    // file.
    std::mt19937 random(static_cast<uint32_t>(frames));
    // A movie of 10 frames gets 44 steps, about 11 of each kind.
    for (int step = 0; step < 4 * frames + 4; ++step) {
        const int32_t frame = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(frames));
        // Taken before the step moves the position, so next - 1 is where the source stood.
        const int32_t next = uni.currentFrame + 1;
        switch (random() % 4) {
            case 0:
                UniImgLoad(uni, *img, frame, 0);
                EXPECT_EQ(CopyOf(*img), images[static_cast<size_t>(frame - 1)]) << file << " frame " << frame;
                break;
            case 1:
                UniImgLoadAlpha(uni, *alpha, frame);
                EXPECT_EQ(CopyOf(*alpha), alphas[static_cast<size_t>(frame - 1)]) << file << " alpha " << frame;
                // Loading an alpha must not move the position, or a later sequential load would
                // skip or repeat frames.
                EXPECT_EQ(uni.currentFrame, next - 1);
                break;
            case 2:
                UniImgSetPos(uni, frame);
                UniImgLoad(uni, *img, 0, 0);
                EXPECT_EQ(CopyOf(*img), images[static_cast<size_t>(frame - 1)]) << file << " seek " << frame;
                break;
            default:
                // After the last frame there is no next one, so the step does nothing.
                if (next > frames) break;
                UniImgLoad(uni, *img, 0, mvi_flags::kSequential);
                EXPECT_EQ(CopyOf(*img), images[static_cast<size_t>(next - 1)]) << file << " next " << next;
        }
        // Checked after each step, so an error is reported at the step that raised it and ends the
        // run.
        ASSERT_TRUE(NoError()) << file;
    }
    UniClose(uni);
}

}  // namespace kiv_test
