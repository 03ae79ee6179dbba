/*
 * Checks how a conversion record guards its fields: sizes are rounded or clamped, unsupported
 * depths replaced, and output formats derived from file names. One record passes through the whole
 * second test, so each step starts from the values the step before it left.
 */
#include "engine/conversion_record.h"

#include <gtest/gtest.h>

#include "engine/handles.h"
#include "formats/ff_info.h"
#include "formats/movie/ff_mpg.h"
#include "foundation/memory.h"

namespace kiv {
namespace {

TEST(ConversionRecord, MakeCompatibleResRoundsToMacroblocks) {
    struct Case {
        int32_t w, h, ow, oh;
    };
    // Each side goes to the nearest multiple of 16, halves upward, and never below 16: 247 is 15.4
    // blocks and gives 240, 40 is 2.5 and gives 48, while 7 would round to 0 and is raised to 16.
    for (const Case c : {Case{321, 247, 320, 240}, Case{8, 7, 16, 16}, Case{24, 40, 32, 48}, Case{1, 1, 16, 16}}) {
        int32_t w = c.w;
        int32_t h = c.h;
        MakeCompatibleRes(w, h);
        EXPECT_EQ(w, c.ow);
        EXPECT_EQ(h, c.oh);
    }
}

TEST(ConversionRecord, SettersKeepTheirLimits) {
    const int32_t blocks = MemCount();
    KivRec* rec = KivRecAlloc();
    ASSERT_NE(rec, nullptr);
    EXPECT_TRUE(HandleLive(HandleKind::Conversion, rec));
    EXPECT_TRUE(rec->keepSourceSize);
    KivRecSetResolution(*rec, 0, 20000);
    EXPECT_EQ(rec->width, 1);
    EXPECT_EQ(rec->height, kMaxResolution);
    EXPECT_FALSE(rec->keepSourceSize);
    KivRecSetBpp(*rec, 12);
    EXPECT_EQ(rec->depth, 24);
    KivRecSetBpp(*rec, 15);
    EXPECT_EQ(rec->depth, 15);
    // Set by hand to stand for a running conversion. The setters then change nothing and freeing
    // is refused, so the record stays usable below; it must be idle again before it can be freed.
    rec->status = ConvStatus::Writing;
    KivRecSetBpp(*rec, 8);
    KivRecSetResolution(*rec, 99, 99);
    EXPECT_EQ(rec->depth, 15) << "frozen while a conversion runs";
    EXPECT_EQ(rec->width, 1);
    EXPECT_FALSE(KivRecFree(rec));
    rec->status = ConvStatus::Idle;

    KivRecSetOutputFile(*rec, "a.M2V", "a.wav");
    EXPECT_EQ(rec->videoFormatId, format_id::kMpeg);
    EXPECT_EQ(rec->videoSettings.mpegType, 0) << "MPEG-2 is off";
    EXPECT_EQ(rec->audioFormatId, format_id::kWav);
    MpgEnableMPEG2(true);
    KivRecSetOutputFile(*rec, "a.M2V", "");
    EXPECT_EQ(rec->videoSettings.mpegType, 2);
    EXPECT_EQ(rec->audioFormatId, K_AUTO);
    KivRecSetOutputFile(*rec, "a.gif", "a.bay");
    EXPECT_EQ(rec->videoFormatId, K_AUTO) << "no writer";
    EXPECT_EQ(rec->audioFormatId, K_AUTO);

    EXPECT_TRUE(KivRecFree(rec));
    EXPECT_FALSE(HandleLive(HandleKind::Conversion, rec));
    EXPECT_EQ(MemCount(), blocks);
}

}  // namespace
}  // namespace kiv
