// The movie dispatch over a movie format of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/mvi_dispatch.h"
#include "foundation/memory.h"
#include "image_check.h"
#include "media/sound.h"

namespace {

using namespace kiv;
using namespace kiv_test;

// Frames of 2 x 1 pixels at 32 bits whose bytes all hold the frame number.
class CountingMovie final : public MviFile {
public:
    CountingMovie(bool writing, std::vector<std::string>& log) : writing_(writing), log_(log) {}
    MviState State() const override {
        MviState s;
        s.width = 2;
        s.height = 1;
        s.bypp = 4;
        s.bpp = 32;
        s.frameCount = 3;
        s.currentFrame = current_;
        s.writing = writing_;
        return s;
    }
    // Stores the frame before the one asked for, because a load of frame 0 moves on by one first:
    // SetPos(3) leaves 2, and the next such load gives 3.
    void SetPos(int32_t frame) override { current_ = frame - 1; }
    void ImgLoad(Qimg& img, int32_t frame, int32_t /*flags*/, Qimg* /*alpha*/) override {
        // Frame 0 means the one after the current frame; another number jumps straight to that
        // frame.
        current_ = frame == 0 ? current_ + 1 : frame;
        _imgalloc_(img, 2, 1, 32, 1, "Test.frame");
        std::fill_n(img.data, img.size, static_cast<uint8_t>(current_));
    }
    // The pixels are dropped and only the count kept, so while writing currentFrame is the number
    // of frames saved.
    void ImgSave(const Qimg& /*img*/) override { ++current_; }
    // Tied to the writing flag so that one class can play both a format with sound and one
    // without.
    bool HasSoundReader() const override { return writing_; }
    void SndLoad(SndRec& snd, int32_t position, int32_t count, int32_t /*flags*/) override {
        // Echoes the count asked for and supplies no samples, so callers may look at frames only.
        snd.frames = count;
        log_.push_back("sound " + std::to_string(position));
    }
    void SndSave(const SndRec& snd) override { log_.push_back("saved " + std::to_string(snd.frames)); }
    void SetCustomInfo(std::string_view tag, std::string_view text) override {
        log_.push_back(std::string(tag) + "=" + std::string(text));
    }
    void Close() override { log_.emplace_back("closed"); }

private:
    bool writing_;
    int32_t current_ = 0;
    // Held by reference, and Close still writes to it, so the log must outlive the movie.
    std::vector<std::string>& log_;
};

// Fills the record by hand, without MviOpen or MviCreate, since no real file or registered format
// stands behind it.
MviRec Movie(bool writing, std::vector<std::string>& log) {
    MviRec rec;
    rec.formatId = 99;
    rec.file = MviNew<CountingMovie>(1, "Test.mf", writing, log);
    return rec;
}

TEST(Mvi, ReadsFramesWithAlphaAndStopsAtTheEnd) {
    std::vector<std::string> log;
    {
        MviRec rec = Movie(false, log);
        Image img, alpha;
        // The movie ignores its alpha argument, so the 8-bit plane checked below is made outside
        // it. Every byte of frame 1 is 1, hence the alpha value 1.
        MviImgLoad(rec, *img, 0, 0, &*alpha);
        EXPECT_EQ(img->data[0], 1);
        ASSERT_EQ(alpha->bpp, 8);
        EXPECT_EQ(alpha->data[1], 1);
        MviImgSetPos(rec, 3);
        MviImgLoad(rec, *img, 0, 0, nullptr);
        EXPECT_EQ(MviGetState(rec).currentFrame, 3);
        // With a frameCount of 3, frame 4 is the first one out of range, for loading and for
        // positioning alike.
        EXPECT_EQ(ErrorOf([&] { MviImgLoad(rec, *img, 4, 0, nullptr); }), std::make_pair(12, 7));
        EXPECT_EQ(ErrorOf([&] { MviImgSetPos(rec, 4); }), std::make_pair(12, 7));
        EXPECT_EQ(ErrorOf([&] { MviImgSave(rec, *img); }), std::make_pair(12, 2));
        MviSetAviCustomInfo(rec, "INAM", "ignored while reading");
        MviClose(rec);
        EXPECT_FALSE(rec.file);
        // A second close finds no file and does nothing; the log below therefore holds a single
        // "closed".
        MviClose(rec);
    }
    EXPECT_EQ(log, std::vector<std::string>{"closed"});
    // Counted after the inner block, once the images have gone out of scope.
    EXPECT_EQ(MemCount(), 0);
}

TEST(Mvi, AFileBeingWrittenTakesFramesAndTags) {
    std::vector<std::string> log;
    MviRec rec = Movie(true, log);
    Image img;
    MakeTestImage(img, 2, 1, 32);
    MviImgSave(rec, *img);
    EXPECT_EQ(MviGetState(rec).currentFrame, 1);
    MviImgLoad(rec, *img, 5, 0, nullptr);  // reading a file being written does nothing
    EXPECT_EQ(MviGetState(rec).currentFrame, 1);
    MviSetAviCustomInfo(rec, "ICMT", "note");
    SndRec snd{};
    MviSndLoad(rec, snd, 7, 100, 0);
    EXPECT_EQ(snd.frames, 100);
    snd.frames = 3;
    MviSndSave(rec, snd);
    MviClose(rec);
    EXPECT_EQ(log, (std::vector<std::string>{"ICMT=note", "sound 7", "saved 3", "closed"}));
    // A format without sound answers with none.
    rec = Movie(false, log);
    // snd.frames still holds 3 from the save above, so the 0 expected next has to be written by
    // this call.
    MviSndLoad(rec, snd, 0, 100, 0);
    EXPECT_EQ(snd.frames, 0);
    MviClose(rec);
}

// A format that has only a state and a close: the dispatch does nothing for what it lacks.
class BareMovie final : public MviFile {
public:
    explicit BareMovie(bool writing) : writing_(writing) {}
    MviState State() const override {
        MviState s;
        s.frameCount = 2;
        s.writing = writing_;
        return s;
    }
    void Close() override {}

private:
    bool writing_;
};

TEST(Mvi, WhatAFormatLacksIsIgnored) {
    for (const bool writing : {false, true}) {
        SCOPED_TRACE(writing ? "writing" : "reading");
        MviRec rec;
        rec.file = MviNew<BareMovie>(1, "Test.mf", writing);
        // Frame 2 is the last of BareMovie's two, so the range check passes and only the missing
        // routine is exercised.
        MviImgSetPos(rec, 2);
        Image img;
        MakeTestImage(img, 2, 1, 24);
        MviImgLoad(rec, *img, 1, 0, nullptr);
        // The load left the test image as it was.
        EXPECT_EQ(img->width, 2);
        // Saving to a movie opened for reading is an error, not a no-op, as the first test shows.
        if (writing) MviImgSave(rec, *img);
        SndRec snd{};
        snd.frames = 5;
        MviSndSave(rec, snd);
        MviSndLoad(rec, snd, 0, 100, 0);
        EXPECT_EQ(snd.frames, 0);
        MviSetAviCustomInfo(rec, "INAM", "only an AVI keeps it");
        EXPECT_EQ(MviGetState(rec).currentFrame, 0);
        MviClose(rec);
    }
    EXPECT_EQ(MemCount(), 0);
}

TEST(Mvi, FormatsWithoutAMovieRoutineAreRefused) {
    MviRec rec;
    EXPECT_EQ(ErrorOf([&] { MviOpen(rec, "clip.xyz", K_AUTO, {}); }), std::make_pair(12, 1));
    EXPECT_EQ(ErrorOf([&] { MviOpen(rec, "still.bmp", K_AUTO, {}); }), std::make_pair(12, 1));
    EXPECT_EQ(ErrorOf([&] { MviCreate(rec, "out.gif", 25.0, 10); }), std::make_pair(12, 1));
    EXPECT_EQ(ErrorOf([&] { MviCreate(rec, "out.bmp", 25.0, 10); }), std::make_pair(12, 1));
    Image img;
    // The refused calls above left the record without a file, and loading from such a record gives
    // the same error pair.
    EXPECT_EQ(ErrorOf([&] { MviImgLoad(rec, *img, 0, 0, nullptr); }), std::make_pair(12, 1));
    EXPECT_EQ(MemCount(), 0);
}

}  // namespace
