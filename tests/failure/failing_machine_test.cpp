// Failing machines. Under every job of the table, each allocation of the tagged allocator fails in
// turn, and the disk fills at a spread of offsets. Each run either fails with an error pair or
// gives the result of the run on a sound machine; it leaves no block, table file, descriptor or
// stray file behind, its sources stay as they were, and the next run in the process works.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "formats/image_check.h"
#include "formats/sound_tools.h"
#include "formats/uni_output.h"
#include "formats/uni_source.h"
#include "foundation/files.h"
#include "foundation/memory.h"
#include "frame_util.h"
#include "kiv.h"
#include "test_util.h"

namespace {

using namespace kiv;
using namespace kiv_test;
namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;  // name in the folder: digest

struct Job {
    std::string name;
    std::function<void(const TempDir&)> prepare;     // makes the sources on a sound machine
    std::function<std::string(const TempDir&)> run;  // the calls under test: what they read
    bool writes = true;                              // also run on a filling disk
    // What counts of an output; a trace, which holds the time, counts only as being there.
    std::function<std::string(const std::string&)> digest = [](const std::string& file) {
        const std::vector<uint8_t> bytes = ReadBytes(file);
        return std::string(bytes.begin(), bytes.end());
    };
};

// ---- The jobs -------------------------------------------------------------------------------

// What a job writes: a still image, a numbered sequence, a movie, or a sound file.
struct Piece {
    const char* file;
    int32_t bpp = 0;     // 0: no video
    int32_t frames = 1;  // frames of video, or blocks of sound
    bool sound = false;
    int32_t formatId = 0;  // 0: from the name's extension
    int32_t codec = 0;
    int32_t rate = 8000;  // sample frames per second
};

const Piece kPieces[] = {
    {.file = "p.tga", .bpp = 24},
    {.file = "r.tga", .bpp = 8, .formatId = format_id::kTga, .codec = 1},
    {.file = "p.pcx", .bpp = 8},
    {.file = "p.bmp", .bpp = 16},
    {.file = "s01.bmp", .bpp = 24, .frames = 3},
    {.file = "p.sgi", .bpp = 24, .formatId = format_id::kSgi, .codec = 1},
    {.file = "p.ras", .bpp = 8, .formatId = format_id::kSun, .codec = 1},
    {.file = "p.ppm", .bpp = 24},
    {.file = "p.xpm", .bpp = 8},
    {.file = "p.jpg", .bpp = 24},
    {.file = "p.png", .bpp = 32},
    {.file = "p.tif", .bpp = 24},
    {.file = "s.wav", .frames = 3, .sound = true},
    {.file = "s.ogg", .frames = 3, .sound = true},
    {.file = "m.flc", .bpp = 8, .frames = 4},
    {.file = "m.hav", .bpp = 24, .frames = 4, .sound = true},
    {.file = "m.avi", .bpp = 24, .frames = 4, .sound = true},
    {.file = "p.avi", .bpp = 8, .frames = 3},
    {.file = "m.mpg", .bpp = 24, .frames = 4},
    {.file = "s.mp2", .frames = 3, .sound = true, .rate = 32000},
};

constexpr int32_t kBlock = 400;  // sample frames of sound for each frame of video

void Write(const TempDir& dir, const Piece& piece) {
    UniRec uni;
    UniCreate(uni, dir / piece.file);
    if (piece.formatId != 0) {
        FFSaveRec settings;
        settings.valid = true;
        settings.formatId = piece.formatId;
        settings.codec = piece.codec;
        UniSetSaveSettings(uni, settings);
    }
    UniSetFrames(uni, piece.frames);
    UniSetFps(uni, 10);
    Sound sine;
    if (piece.sound) MakeSine(*sine, kBlock * piece.frames, piece.rate, 2);
    for (int32_t i = 0; i < piece.frames; ++i) {
        if (piece.bpp != 0) {
            Image img;
            MakeTestImage(img, 13, 7, piece.bpp, static_cast<uint32_t>(i + 1));
            UniImgSave(uni, *img);
        }
        if (piece.sound) {
            Sound block;
            SndMakeSilence(*block, kBlock, piece.rate, 2, 16);
            std::copy_n(sine->SndData + ptrdiff_t{i} * kBlock * 4, kBlock * 4, block->SndData);
            UniSndSave(uni, *block);
        }
    }
    UniClose(uni);
}

void Append(std::string& digest, const void* bytes, int64_t count) {
    digest.append(static_cast<const char*>(bytes), static_cast<size_t>(count));
}

// Every frame and all the sound of a file, read in order.
std::string Read(const std::string& file) {
    QUniInfo info;
    if (!UniInfo(file, info, 1000, false, {})) SetError(GetWarningGroup(), GetWarningCode());
    UniRec uni;
    UniOpen(uni, info);
    std::string digest;
    const int32_t frames = info.video.readable ? std::max(info.video.frames, 1) : 0;
    for (int32_t f = 1; f <= frames; ++f) {
        Image img;
        UniImgLoad(uni, *img, f, 0);
        Append(digest, &img->width, 2 * sizeof(int32_t));
        Append(digest, img->data, img->size);
        if (img->bpp == 8) Append(digest, img->pal, sizeof img->pal);
    }
    if (info.audio.readable) {
        Sound snd;
        UniSndLoad(uni, *snd, 0, info.audio.sampleFrames, 0);
        Append(digest, &snd->format, sizeof snd->format);
        Append(digest, snd->SndData, int64_t{snd->frames} * snd->format.blockAlign);
    }
    UniClose(uni);
    return digest;
}

// What a host learns of a file from KivGetFileInfo and KivFileOpen; a call that fails raises the
// error pair of the last-error record.
std::string Examine(const std::string& file) {
    ApiResultRec rec{};
    FileInfo info{};
    if (KivGetFileInfo(file.c_str(), KIV_SEQ_DETECT, &info, nullptr, 0) == KIV_RESULT_ERROR) {
        KivGetLastError(&rec);
        SetError(rec.errorGroup, rec.errorCode);
    }
    std::string seen = std::string(info.formatName) + "," + std::to_string(info.frames) + "," +
                       std::to_string(info.width) + "," + std::to_string(info.sampleFrames);
    KivFileRec* opened = KivFileOpen(file.c_str(), KIV_SEQ_DETECT, &info, nullptr, 0);
    KivGetLastError(&rec);
    if (opened == nullptr && rec.result == KIV_RESULT_ERROR) SetError(rec.errorGroup, rec.errorCode);
    seen += opened != nullptr ? ",opened" : ",not opened";
    KivFileClose(opened);
    return seen;
}

// The list of every file of the folder with what it counts; a failure raises the error pair of
// the last-error record.
std::string List(const TempDir& dir) {
    KivListRec* list = KivListAlloc();
    ApiResultRec rec{};
    KivListAdd(list, (dir / "*.*").c_str(), 0, nullptr, 0);
    KivGetLastError(&rec);
    std::string seen = std::to_string(KivListGetFileCount(list)) + "," + std::to_string(KivListGetFrameCount(list)) +
                       "," + std::to_string(KivListGetSampleCount(list));
    KivListFree(list);
    if (rec.result == KIV_RESULT_ERROR) SetError(rec.errorGroup, rec.errorCode);
    return seen;
}

// Every kind of handle allocated and freed. A handle that was refused raises the error pair of
// the last-error record once all are freed.
std::string AllocateHandles(const TempDir&) {
    std::pair<int32_t, int32_t> first{};
    std::string made;
    const auto check = [&](const void* handle) {
        ApiResultRec rec{};
        KivGetLastError(&rec);
        if (handle == nullptr && first.first == 0) first = {rec.errorGroup, rec.errorCode};
        made += handle != nullptr ? "1" : "0";
    };
    Qimg* img = KivImgAlloc();
    check(img);
    SndRec* snd = KivSndAlloc();
    check(snd);
    KivText* text = KivTextAlloc();
    check(text);
    KivListRec* list = KivListAlloc();
    check(list);
    KivImgFree(img);
    KivSndFree(snd);
    KivTextFree(text);
    KivListFree(list);
    if (first.first != 0) SetError(first.first, first.second);
    return made;
}

// A host's calls on a conversion record, each checked through the last-error record as a host
// checks it. The record is released whatever failed; then the first error pair is raised.
std::string UseRecord(const TempDir& dir) {
    std::pair<int32_t, int32_t> first{};
    std::string results;
    const auto check = [&] {
        ApiResultRec rec{};
        KivGetLastError(&rec);
        if (rec.result == KIV_RESULT_ERROR && first.first == 0) first = {rec.errorGroup, rec.errorCode};
        if (rec.result != KIV_RESULT_ERROR) results += std::to_string(rec.result) + ";";
    };
    KivRec* record = KivAlloc();
    check();
    if (record != nullptr) {
        KivSetOutputFile(record, (dir / "out.avi").c_str(), (dir / "out.wav").c_str());
        check();
        KivSetFrameRate(record, 25);
        check();
        KivSetResolution(record, 64, 48);
        check();
        KivSetAudioFormat(record, 22050, 2, 16);
        check();
        for (int i = 0; i < 3; ++i) {
            KivAviAddCustomInfo(record, "INAM", "a title");
            check();
        }
        KivSetUserData(record, 7);
        results += std::to_string(KivGetUserData(record));
        KivFree(record);
        check();
    }
    if (first.first != 0) SetError(first.first, first.second);
    return results;
}

// A conversion of the movie m.hav (pictures and sound) into output, as a host runs it; a result
// other than success raises the error pair of the last-error record.
std::string Convert(const TempDir& dir, const std::string& output, int32_t bpp) {
    static std::string source;
    source = dir / "m.hav";
    KivRec* record = KivAlloc();
    if (record == nullptr) SetError(GeneralError::OutOfRange);
    KivSetOutputFile(record, (dir / output).c_str(), (dir / output).c_str());
    KivSetFrameRate(record, 10);
    KivSetBpp(record, bpp);
    const KivSourceProc whole = [](KivRec* mData, int32_t block) {
        if (block == 0) KivSrcSetFile(mData, source.c_str());
    };
    KivAssignVideoSource(record, whole);
    KivAssignAudioSource(record, whole);
    const int32_t result = KivConvert(record);
    ApiResultRec rec{};
    KivGetLastError(&rec);
    KivFree(record);
    if (result == KIV_RESULT_ERROR) SetError(rec.errorGroup, rec.errorCode);
    return std::to_string(result);
}

// The table. A conversion joins it as one more job: its prepare writes the sources, its run calls
// the exports and returns what a host would learn from them.
std::vector<Job> Jobs() {
    std::vector<Job> jobs;
    for (const Piece& piece : kPieces) {
        const std::string name =
            fs::path(piece.file).extension().string().substr(1) + "_" + fs::path(piece.file).stem().string();
        jobs.push_back({.name = "write_" + name,
                        .prepare = [](const TempDir&) {},
                        .run =
                            [piece](const TempDir& dir) {
                                Write(dir, piece);
                                return std::string();
                            }});
        jobs.push_back({.name = "read_" + name,
                        .prepare = [piece](const TempDir& dir) { Write(dir, piece); },
                        .run = [piece](const TempDir& dir) { return Read(dir / piece.file); },
                        .writes = false});
        jobs.push_back({.name = "examine_" + name,
                        .prepare = [piece](const TempDir& dir) { Write(dir, piece); },
                        .run = [piece](const TempDir& dir) { return Examine(dir / piece.file); },
                        .writes = false});
    }
    const auto gif = [](const TempDir& dir) {
        Shell("convert -size 9x5 xc:red xc:blue -loop 0 -delay 10 " + dir / "a.gif");
    };
    jobs.push_back({.name = "read_gif",
                    .prepare = gif,
                    .run = [](const TempDir& dir) { return Read(dir / "a.gif"); },
                    .writes = false});
    jobs.push_back({.name = "examine_gif",
                    .prepare = gif,
                    .run = [](const TempDir& dir) { return Examine(dir / "a.gif"); },
                    .writes = false});
    const Piece movie = {.file = "m.hav", .bpp = 24, .frames = 4, .sound = true};
    for (const auto& [output, bpp] : {std::pair<std::string, int32_t>{"c.avi", 8}, {"c.mpg", 24}, {"c.wav", 24}}) {
        jobs.push_back({.name = "convert_" + fs::path(output).extension().string().substr(1),
                        .prepare = [movie](const TempDir& dir) { Write(dir, movie); },
                        .run = [output, bpp](const TempDir& dir) { return Convert(dir, output, bpp); }});
    }
    jobs.push_back({.name = "list",
                    .prepare =
                        [](const TempDir& dir) {
                            for (const Piece& piece : kPieces)
                                if (std::string(piece.file) != "s01.bmp") Write(dir, piece);
                        },
                    .run = List,
                    .writes = false});
    jobs.push_back({.name = "handles", .prepare = [](const TempDir&) {}, .run = AllocateHandles, .writes = false});
    jobs.push_back({.name = "conversion_record", .prepare = [](const TempDir&) {}, .run = UseRecord, .writes = false});
    jobs.push_back({.name = "trace_log",
                    .prepare = [](const TempDir&) {},
                    .run =
                        [](const TempDir& dir) {
                            KivLogStart((dir / "trace.txt").c_str());
                            KivLogExtra(KIV_TRUE);
                            ApiResultRec rec{};
                            KivGetLastError(&rec);
                            KivLogStop();
                            return std::to_string(rec.result) + "," + std::to_string(rec.errorGroup) + "," +
                                   std::to_string(rec.errorCode);
                        },
                    .digest = [](const std::string&) { return std::string(); }});
    return jobs;
}

void PrintTo(const Job& job, std::ostream* out) { *out << job.name; }

// ---- The harness ----------------------------------------------------------------------------

Files FolderFiles(const TempDir& dir, const std::function<std::string(const std::string&)>& digest) {
    Files files;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        files[entry.path().filename().string()] = digest(entry.path().string());
    return files;
}

int OpenDescriptors() {
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

struct Outcome {
    bool failed = false;
    std::string read;
};

Outcome RunJob(const Job& job, const TempDir& dir) {
    Outcome outcome;
    ClearError();
    ClearWarning();
    outcome.failed = Fails([&] { outcome.read = job.run(dir); });
    return outcome;
}

class FailingMachine : public ::testing::TestWithParam<Job> {
protected:
    void SetUp() override {
        signal(SIGXFSZ, SIG_IGN);
        GetParam().prepare(dir);
        sources = FolderFiles(dir, GetParam().digest);
        descriptors = OpenDescriptors();
        const Outcome sound = RunJob(GetParam(), dir);
        ASSERT_FALSE(sound.failed) << GetErrorGroup() << ", " << GetErrorCode();
        reference = {sound.read, FolderFiles(dir, GetParam().digest)};
        blocks = MemCount();  // a reader's cache may keep its scan of a source
        for (const auto& [name, digest] : reference.second)
            if (!sources.contains(name)) largest = std::max(largest, static_cast<int64_t>(fs::file_size(dir / name)));
        ResetOutputs();
    }

    // Removes what the last run wrote.
    void ResetOutputs() {
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (!sources.contains(entry.path().filename().string())) fs::remove(entry.path());
    }

    // What a run on the failing machine left; empty when all is as it should be.
    std::string Problem(const Outcome& outcome) {
        const Files after = FolderFiles(dir, GetParam().digest);
        if (MemCount() != blocks) return "blocks left: " + MemLeakReport();
        if (FileCount() != 0) return "files left open: " + FileLeakReport();
        if (OpenDescriptors() != descriptors) return "descriptors left open";
        for (const auto& [name, digest] : after)
            if (!reference.second.contains(name)) return "stray file " + name;
        for (const auto& [name, digest] : sources)
            if (!after.contains(name) || after.at(name) != digest) return "source changed: " + name;
        if (outcome.failed) return GetErrorGroup() > 0 && GetErrorCode() > 0 ? "" : "failure without an error pair";
        if (outcome.read != reference.first) return "success with a wrong result";
        if (after != reference.second) return "success with a damaged file";
        return "";
    }

    // After a failure the next run, on a sound machine, gives the reference result.
    std::string Next() {
        ResetOutputs();
        const Outcome next = RunJob(GetParam(), dir);
        if (next.failed) return "the next run failed";
        const std::string problem = Problem(next);
        ResetOutputs();
        return problem.empty() ? "" : "the next run: " + problem;
    }

    TempDir dir;
    Files sources;
    int descriptors = 0;
    int32_t blocks = 0;
    std::pair<std::string, Files> reference;
    int64_t largest = 0;
};

class FailingMemory : public FailingMachine {};
class FailingDisk : public FailingMachine {};

TEST_P(FailingMemory, EachAllocationFailsInTurn) {
    for (int64_t n = 0;; ++n) {
        MemFailAfter(n);
        const Outcome outcome = RunJob(GetParam(), dir);
        const bool failedAllocation = MemFailAfter(-1) < 0;
        std::string problem = Problem(outcome);
        if (problem.empty() && outcome.failed) problem = Next();
        ASSERT_EQ(problem, "") << "allocation " << n + 1;
        ResetOutputs();
        if (!failedAllocation) break;
    }
}

TEST_P(FailingDisk, FillsAtASpreadOfOffsets) {
    ASSERT_GT(largest, 0) << "the job writes nothing";
    std::vector<int64_t> limits{0, 1, 2, 3, 7, 16, 100};
    for (int64_t k = 1; k < 16; ++k) limits.push_back(largest * k / 16);
    limits.push_back(largest - 1);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    for (const int64_t limit : limits) {
        if (limit >= largest) continue;
        rlimit full = saved;
        full.rlim_cur = static_cast<rlim_t>(limit);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
        const Outcome outcome = RunJob(GetParam(), dir);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
        std::string problem = Problem(outcome);
        if (problem.empty() && outcome.failed) problem = Next();
        ASSERT_EQ(problem, "") << "disk full at " << limit << " bytes";
        ResetOutputs();
    }
}

std::vector<Job> WritingJobs() {
    std::vector<Job> jobs = Jobs();
    std::erase_if(jobs, [](const Job& job) { return !job.writes; });
    return jobs;
}

std::string JobName(const ::testing::TestParamInfo<Job>& job) { return job.param.name; }

INSTANTIATE_TEST_SUITE_P(Jobs, FailingMemory, ::testing::ValuesIn(Jobs()), JobName);
INSTANTIATE_TEST_SUITE_P(Jobs, FailingDisk, ::testing::ValuesIn(WritingJobs()), JobName);

}  // namespace
