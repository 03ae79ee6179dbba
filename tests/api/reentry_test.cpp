// Hosts that re-enter the library from their callbacks, and calls after ones that were aborted or
// failed: each call's result and error are its own, and nothing of one call reaches the next.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "api_util.h"
#include "convert_host.h"
#include "kiv.h"

namespace {

namespace fs = std::filesystem;
using kiv_test::Host;
using kiv_test::Last;
using kiv_test::Shell;

bool SameRecord(const ApiResultRec& a, const ApiResultRec& b) {
    return a.result == b.result && a.errorGroup == b.errorGroup && a.errorCode == b.errorCode;
}

std::string RecordText(const ApiResultRec& r) {
    return std::to_string(r.result) + "," + std::to_string(r.errorGroup) + "," + std::to_string(r.errorCode);
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// A 20-second MPEG movie: long enough for its scan to report to the host's callback.
std::string LongMpeg(const kiv_test::TempDir& dir) {
    const std::string file = dir / "long.mpg";
    EXPECT_TRUE(
        Shell("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=25:duration=20 -c:v mpeg1video '" + file + "'"));
    return file;
}

// ---- A conversion after an aborted or failed one ---------------------------------------------

enum class Stop { Preparing, Writing, VideoSource, VideoFunc, LastProgress, FailedLoad };

// The conversion that follows: three numbered frames at 8 bits, whose palette pass must see them
// all.
void ExpectEightBitConversionWorks(const std::string& folder) {
    Host h;
    h.video = kiv_test::MemoryFrames(3);
    KivSetBpp(h.rec, 8);
    KivSetOutputFile(h.rec, (folder + "/e0.bmp").c_str(), nullptr);
    ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
    for (int32_t n = 0; n < 3; ++n) {
        const std::vector<uint8_t> rgb = kiv_test::MagickRgb(folder + "/e" + std::to_string(n) + ".bmp");
        EXPECT_LE(kiv_test::MaxDifference(rgb, kiv_test::FrameRgb(n)), 3) << "frame " << n;
    }
}

TEST(AfterAStop, TheNextConversionStartsAfresh) {
    const std::vector<std::pair<Stop, int32_t>> cases = {
        {Stop::Preparing, KIV_RESULT_ABORTED},    {Stop::Writing, KIV_RESULT_ABORTED},
        {Stop::VideoSource, KIV_RESULT_ABORTED},  {Stop::VideoFunc, KIV_RESULT_ABORTED},
        {Stop::LastProgress, KIV_RESULT_ABORTED}, {Stop::FailedLoad, KIV_RESULT_ERROR}};
    for (const auto& [stop, expected] : cases) {
        SCOPED_TRACE(static_cast<int>(stop));
        kiv_test::TempDir dir;
        const std::string broken = dir / "broken.bmp";
        ASSERT_TRUE(Shell("convert -size 32x24 xc:red '" + broken + "'"));
        fs::resize_file(broken, 100);
        {
            Host h;
            h.video = [&, stop](KivRec* m, int32_t block) {
                if (stop == Stop::VideoSource && block == 1) KivAbort(m);
                if (stop == Stop::FailedLoad && block == 1) KivSrcSetFile(m, broken.c_str());
                if (block < 4 && !(stop == Stop::FailedLoad && block == 1)) kiv_test::MemoryFrames(4)(m, block);
            };
            h.videoFunc = [stop](KivRec* m, Qimg*, int32_t n) {
                if (stop == Stop::VideoFunc && n == 1) KivAbort(m);
            };
            h.progress = [stop](KivRec* m, int32_t status, int32_t frames, int32_t) {
                if ((stop == Stop::Preparing && status == KIV_STATUS_PREPARING) ||
                    (stop == Stop::Writing && status == KIV_STATUS_WRITING && frames == 1) ||
                    (stop == Stop::LastProgress && status == KIV_STATUS_IDLE))
                    KivAbort(m);
            };
            KivSetBpp(h.rec, 8);
            KivSetOutputFile(h.rec, (dir / "a0.bmp").c_str(), nullptr);
            const int32_t result = h.Convert();
            EXPECT_EQ(result, expected);
            // The same record converts again as a new one would.
            h.progress = nullptr;
            h.videoFunc = nullptr;
            h.video = kiv_test::MemoryFrames(3);
            KivSetOutputFile(h.rec, (dir / "b0.bmp").c_str(), nullptr);
            EXPECT_EQ(h.Convert(), KIV_RESULT_OK);
            EXPECT_LE(kiv_test::MaxDifference(kiv_test::MagickRgb(dir / "b2.bmp"), kiv_test::FrameRgb(2)), 3);
        }
        ExpectEightBitConversionWorks(dir.path());
    }
}

// ---- Exports called from inside callbacks ----------------------------------------------------

enum class Nested { None, Fails, Succeeds };

struct Reentry {
    std::string where;  // the callback that calls the export
    Nested nested = Nested::None;
    std::string good;  // an image file that loads
    std::string missing;
    int calls = 0;
};
Reentry reentry;

// The export that a callback calls; inside the callback, the record is that of the nested call.
void CallNested(const std::string& where) {
    if (where != reentry.where || reentry.nested == Nested::None) return;
    ++reentry.calls;
    static Qimg* const img = KivImgAlloc();  // the load is the last call, so that its error stays
    const bool fails = reentry.nested == Nested::Fails;
    KivImgLoadSingle(img, (fails ? reentry.missing : reentry.good).c_str(), 0);
    const ApiResultRec inner = Last();
    EXPECT_EQ(inner.result, fails ? KIV_RESULT_ERROR : KIV_RESULT_OK) << where;
    EXPECT_EQ(inner.errorGroup, fails ? 6 : 0) << where;
}

struct ConversionOutcome {
    ApiResultRec record;
    std::map<std::string, std::string> files;
};

// Four good BMP files and a fifth cut short as the video, a sound ramp as the audio, with every
// callback; the error callback answers action.
ConversionOutcome ConvertWithCallbacks(const kiv_test::TempDir& sources, int32_t action) {
    kiv_test::TempDir out;
    Host h;
    h.video = [&](KivRec* m, int32_t block) {
        CallNested("video source");
        if (block < 5) KivSrcSetFile(m, (sources / ("s" + std::to_string(block) + ".bmp")).c_str());
    };
    h.audio = [](KivRec* m, int32_t block) {
        CallNested("audio source");
        kiv_test::RampBlocks(8000, 4000, 2)(m, block);
    };
    h.videoFunc = [](KivRec*, Qimg*, int32_t) { CallNested("video function"); };
    h.audioFunc = [](KivRec*, SndRec*, int32_t) { CallNested("audio function"); };
    h.progress = [](KivRec*, int32_t, int32_t, int32_t) { CallNested("progress"); };
    h.error = [action](KivRec*, const char*, int32_t* answer) {
        CallNested("error");
        *answer = action;
    };
    KivSetFrameRate(h.rec, 2);
    KivSetOutputFile(h.rec, (out / "f0.bmp").c_str(), (out / "s.wav").c_str());
    const int32_t result = h.Convert();
    ConversionOutcome outcome{Last(), Files(out.path())};
    EXPECT_EQ(result, outcome.record.result);
    return outcome;
}

TEST(NestedExport, AConversionKeepsItsOwnResultAndError) {
    kiv_test::TempDir sources;
    for (int32_t n = 0; n < 5; ++n) {
        const std::string name = sources / ("s" + std::to_string(n) + ".bmp");
        ASSERT_TRUE(Shell("convert -size 32x24 xc:'rgb(" + std::to_string(40 * n) + ",90,200)' '" + name + "'"));
    }
    fs::resize_file(sources / "s4.bmp", 700);
    reentry = Reentry{.where = "", .good = sources / "s0.bmp", .missing = sources / "missing.bmp"};
    for (const int32_t action : {KIV_ACTION_STOP_DELETE, KIV_ACTION_IGNORE, KIV_ACTION_STOP_KEEP}) {
        reentry.nested = Nested::None;
        const ConversionOutcome alone = ConvertWithCallbacks(sources, action);
        if (action == KIV_ACTION_STOP_DELETE) {
            EXPECT_EQ(alone.record.result, KIV_RESULT_ERROR);
            EXPECT_TRUE(alone.files.empty());
        }
        for (const char* where :
             {"video source", "audio source", "video function", "audio function", "progress", "error"}) {
            for (const Nested nested : {Nested::Fails, Nested::Succeeds}) {
                SCOPED_TRACE(std::string(where) + (nested == Nested::Fails ? ", failing" : ", succeeding") +
                             ", action " + std::to_string(action));
                reentry.where = where;
                reentry.nested = nested;
                reentry.calls = 0;
                const ConversionOutcome with = ConvertWithCallbacks(sources, action);
                EXPECT_GT(reentry.calls, 0);
                EXPECT_TRUE(SameRecord(with.record, alone.record))
                    << RecordText(with.record) << " in place of " << RecordText(alone.record);
                EXPECT_TRUE(with.files == alone.files);
            }
        }
    }
}

void NestedScan(UniProgressRec*) { CallNested("scan"); }

// The file-scan callbacks of the exports that examine files.
TEST(NestedExport, AnExaminationKeepsItsOwnResult) {
    kiv_test::TempDir dir;
    for (const char* name : {"shot07.bmp", "shot08.bmp"})
        ASSERT_TRUE(Shell("convert -size 6x4 xc:red '" + dir / name + "'"));
    const std::string movie = LongMpeg(dir);
    reentry = Reentry{.where = "scan", .good = dir / "shot07.bmp", .missing = dir / "missing.bmp"};
    const std::string first = dir / "shot07.bmp";
    for (const Nested nested : {Nested::None, Nested::Fails, Nested::Succeeds}) {
        SCOPED_TRACE(static_cast<int>(nested));
        reentry.nested = nested;
        reentry.calls = 0;
        FileInfo info{};
        EXPECT_EQ(KivGetFileInfo(first.c_str(), KIV_SEQ_DETECT, &info, NestedScan, 0), KIV_RESULT_OK);
        EXPECT_TRUE(SameRecord(Last(), ApiResultRec{0, 0, 0})) << RecordText(Last());
        EXPECT_EQ(info.frames, 2);
        EXPECT_EQ(info.width, 6);
        KivFileRec* file = KivFileOpen(movie.c_str(), KIV_SEQ_NONE, &info, NestedScan, 0);
        EXPECT_NE(file, nullptr);
        EXPECT_TRUE(SameRecord(Last(), ApiResultRec{0, 0, 0})) << RecordText(Last());
        EXPECT_EQ(info.frames, 500);
        KivFileClose(file);
        KivListRec* list = KivListAlloc();
        EXPECT_EQ(KivListAdd(list, (dir / "*.mpg").c_str(), 0, NestedScan, 0), 1);
        EXPECT_TRUE(SameRecord(Last(), ApiResultRec{0, 0, 0})) << RecordText(Last());
        EXPECT_EQ(KivListGetFrameCount(list), 500);
        KivListFree(list);
        EXPECT_EQ(reentry.calls > 0, nested != Nested::None);
    }
}

// An error in the record keeps its text while the trace is started.
TEST(NestedExport, StartingTheTraceLeavesAPendingError) {
    kiv_test::TempDir dir;
    Qimg* img = KivImgAlloc();
    const std::vector<uint8_t> pixels = kiv_test::NumberedFrame(1);
    KivImgSetPixels(img, kiv_test::kW, kiv_test::kH, 24, pixels.data(), nullptr);
    const std::string nowhere = dir / "no folder/x.bmp";
    KivImgSaveSingle(img, nowhere.c_str(), K_AUTO);
    const ApiResultRec before = Last();
    ASSERT_EQ(before.result, KIV_RESULT_ERROR);
    char text[KIV_MAX_TEXT];
    KivMakeErrorStr(&before, text);
    EXPECT_EQ(std::string(text), "Cannot create file: " + nowhere);
    KivLogStart((dir / "trace.txt").c_str());
    EXPECT_TRUE(SameRecord(Last(), before));
    KivMakeErrorStr(&before, text);
    EXPECT_EQ(std::string(text), "Cannot create file: " + nowhere);
    KivLogStop();
    KivImgFree(img);
}

// ---- Handles inside their own callbacks ------------------------------------------------------

KivListRec* scannedList = nullptr;
ApiResultRec insideFree{};
ApiResultRec insideAdd{};

void FreeOwnList(UniProgressRec*) {
    KivListFree(scannedList);
    insideFree = Last();
    KivListAdd(scannedList, "*.none", 0, nullptr, 0);
    insideAdd = Last();
}

// A list is neither freed nor added to while it is being added to: both are refused, and the list
// is complete when its KivListAdd returns.
TEST(OwnHandle, AListInItsOwnScan) {
    kiv_test::TempDir dir;
    LongMpeg(dir);
    scannedList = KivListAlloc();
    EXPECT_EQ(KivListAdd(scannedList, (dir / "*.mpg").c_str(), 0, FreeOwnList, 0), 1);
    EXPECT_TRUE(SameRecord(Last(), ApiResultRec{0, 0, 0})) << RecordText(Last());
    EXPECT_TRUE(SameRecord(insideFree, ApiResultRec{KIV_RESULT_ERROR, 4, 1})) << RecordText(insideFree);
    EXPECT_TRUE(SameRecord(insideAdd, ApiResultRec{KIV_RESULT_ERROR, 4, 1})) << RecordText(insideAdd);
    EXPECT_EQ(KivListGetFileCount(scannedList), 1);
    EXPECT_EQ(KivListGetFrameCount(scannedList), 500);
    KivListFree(scannedList);
    EXPECT_EQ(KivListGetFileCount(scannedList), 0);
    kiv_test::ExpectRefused();
}

struct ScanCalls {
    int during = 0;
    int after = 0;
    bool opened = false;
} scanCalls;

void CountScan(UniProgressRec*) { ++(scanCalls.opened ? scanCalls.after : scanCalls.during); }

// The scan callback of KivFileOpen is heard during that call only.
TEST(OwnHandle, AnOpenedFileForgetsTheScanCallback) {
    kiv_test::TempDir dir;
    const std::string movie = LongMpeg(dir);
    scanCalls = ScanCalls{};
    KivFileRec* file = KivFileOpen(movie.c_str(), KIV_SEQ_NONE, nullptr, CountScan, 0);
    ASSERT_NE(file, nullptr);
    scanCalls.opened = true;
    EXPECT_GT(scanCalls.during, 0);
    Qimg* img = KivImgAlloc();
    EXPECT_EQ(KivImgLoadAlpha(img, file, 0), KIV_RESULT_OK);
    EXPECT_EQ(KivImgLoad(img, file, 7), KIV_RESULT_OK);
    EXPECT_EQ(KivImgLoadAlpha(img, file, 3), KIV_RESULT_OK);
    EXPECT_EQ(scanCalls.after, 0);
    KivImgFree(img);
    KivFileClose(file);
}

void AbortScan(UniProgressRec* progress) { progress->abort = KIV_TRUE; }

// A scan that the host stopped opens nothing, and says why.
TEST(OwnHandle, AnAbortedScanOpensNoFile) {
    kiv_test::TempDir dir;
    const std::string movie = LongMpeg(dir);
    FileInfo info{};
    EXPECT_EQ(KivFileOpen(movie.c_str(), KIV_SEQ_NONE, &info, AbortScan, 0), nullptr);
    EXPECT_TRUE(SameRecord(Last(), ApiResultRec{KIV_RESULT_ERROR, 12, 6})) << RecordText(Last());
    // A file that is neither video nor sound opens nothing without an error.
    const std::string text = dir / "notes.txt";
    std::FILE* f = std::fopen(text.c_str(), "w");
    std::fputs("not a picture", f);
    std::fclose(f);
    EXPECT_EQ(KivFileOpen(text.c_str(), KIV_SEQ_NONE, &info, AbortScan, 0), nullptr);
    EXPECT_TRUE(SameRecord(Last(), ApiResultRec{0, 0, 0})) << RecordText(Last());
}

}  // namespace

// The image and the sound that the function callbacks receive are the conversion's: the host may
// change them but not free the handles.
TEST(OwnHandle, ALentImageOrSoundIsNotFreed) {
    kiv_test::TempDir dir;
    Host h;
    std::vector<ApiResultRec> refusals;
    h.video = kiv_test::MemoryFrames(3);
    h.audio = kiv_test::RampBlocks(8000, 8000, 2);
    h.videoFunc = [&](KivRec*, Qimg* img, int32_t) {
        KivImgFree(img);
        refusals.push_back(Last());
    };
    h.audioFunc = [&](KivRec*, SndRec* snd, int32_t) {
        KivSndFree(snd);
        refusals.push_back(Last());
    };
    KivSetFrameRate(h.rec, 1);
    KivSetOutputFile(h.rec, (dir / "f0.bmp").c_str(), (dir / "s.wav").c_str());
    EXPECT_EQ(h.Convert(), KIV_RESULT_OK);
    EXPECT_TRUE(SameRecord(Last(), ApiResultRec{0, 0, 0})) << RecordText(Last());
    EXPECT_GE(refusals.size(), 4U);
    for (const ApiResultRec& r : refusals)
        EXPECT_TRUE(SameRecord(r, ApiResultRec{KIV_RESULT_ERROR, 4, 1})) << RecordText(r);
    for (int32_t n = 0; n < 3; ++n)
        EXPECT_EQ(kiv_test::MaxDifference(kiv_test::MagickRgb(dir / ("f" + std::to_string(n) + ".bmp")),
                                          kiv_test::FrameRgb(n)),
                  0);
    const std::vector<int16_t> samples = kiv_test::SoxSamples(dir / "s.wav");
    ASSERT_EQ(samples.size(), 16000U);
    EXPECT_TRUE(samples == kiv_test::RampSamples(0, 16000));
}

// The record of the running conversion stays until the conversion has returned, also when the
// host frees it from the last progress call, which sees the status idle.
TEST(OwnHandle, TheRunningRecordIsNotFreed) {
    kiv_test::TempDir dir;
    Host h;
    std::vector<int32_t> statuses;
    h.video = [](KivRec* m, int32_t block) {
        KivFree(m);
        kiv_test::MemoryFrames(2)(m, block);
    };
    h.videoFunc = [](KivRec* m, Qimg*, int32_t) { KivFree(m); };
    h.progress = [&](KivRec* m, int32_t status, int32_t, int32_t) {
        statuses.push_back(status);
        KivFree(m);
    };
    KivSetOutputFile(h.rec, (dir / "f0.bmp").c_str(), nullptr);
    EXPECT_EQ(h.Convert(), KIV_RESULT_OK);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), KIV_STATUS_IDLE);
    EXPECT_EQ(KivGetUserData(h.rec), reinterpret_cast<intptr_t>(&h)) << "the record is still live";
    EXPECT_TRUE(fs::exists(dir / "f1.bmp"));
}
