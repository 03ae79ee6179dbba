// A random host: sequences of exports, with callbacks that call other exports (loads, file
// information, file handles, lists, frees of the handles they were lent, KivAbort, refused
// conversions). After each conversion of a sequence, the probe conversion in the same process
// must write the same files as in a new process.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "api_util.h"
#include "convert_host.h"
#include "kiv.h"

// Spawns this same test program to get reference files from Probe, then alternates random steps
// with Probe in the present process and compares the files byte for byte. RandomConversion reaches
// SomeExport through its callbacks, and SomeExport and ScanHost can call each other, so
// scannedList and scanDepth keep track of the nesting. The choices come from the one generator,
// rnd. The callbacks read sourceFolder and scratch as globals, so a test must set sourceFolder
// before it calls Probe, and both before a random step.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using kiv_test::Host;
using kiv_test::Shell;

using Files = std::map<std::string, std::string>;

// Reads the files directly inside the folder, in binary. The map is ordered by name, so the order
// in which the directory lists its entries has no effect on a comparison.
Files FilesOf(const std::string& folder) {
    Files files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// Also works when the folder does not exist yet, since remove_all does not count that as an error.
void Empty(const std::string& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

// The sources, made by other tools the same way in every process.
void MakeSources(const std::string& folder) {
    fs::create_directories(folder);
    // Three frames, so 0 to 2 are the valid frame numbers. ASSERT_TRUE returns from this function
    // at the first command that fails, which is why the function must return void.
    ASSERT_TRUE(Shell("convert -size 16x12 xc:red xc:lime xc:blue -loop 0 -delay 10 '" + folder + "/anim.gif'"));
    ASSERT_TRUE(Shell("convert -size 20x14 gradient:yellow-navy -type truecolor '" + folder + "/pic.bmp'"));
    // The consecutive numbers give sequence detection something to find and match the patterns
    // seq*.bmp and *.bmp used below.
    for (const char* name : {"seq07.bmp", "seq08.bmp", "seq09.bmp"})
        ASSERT_TRUE(Shell("convert -size 10x6 plasma:fractal -seed 3 -type truecolor '" + folder + "/" + name + "'"));
    ASSERT_TRUE(Shell("sox -n -r 8000 -b 16 -c 1 '" + folder + "/tone.wav' synth 0.75 sine 440"));
    // The pixels of pic.bmp alone take 20 x 3 x 14 = 840 bytes, so a copy of 400 bytes ends in the
    // middle of its picture data and serves as a damaged source.
    ASSERT_TRUE(
        Shell("cp '" + folder + "/pic.bmp' '" + folder + "/cut.bmp' && truncate -s 400 '" + folder + "/cut.bmp'"));
}

// Set at the start of each test. The spawned process receives the same folder, so the reference
// and the later probes read identical bytes.
std::string sourceFolder;

std::string Source(const char* name) { return sourceFolder + "/" + name; }

// The probe: files, memory pictures and sound into an 8-bit picture sequence and a sound file,
// and pictures at 24 bits with their sound into one movie.
int32_t Probe(const std::string& out) {
    int32_t result = 0;
    for (const bool eightBit : {true, false}) {
        // Each pass has its own Host, so the depth, size and dithering set for the bitmaps do not
        // carry over to the movie through the record.
        Host h;
        h.video = [](KivRec* m, int32_t block) {
            // Blocks 0, 1 and 2 give 3 + 1 + 1 = 5 pictures. Block 3 sets no source, and that ends
            // the video.
            if (block == 0) KivSrcSetFile(m, Source("anim.gif").c_str());
            if (block == 1) {
                const std::vector<uint8_t> frame = kiv_test::NumberedFrame(5);
                KivSrcSetPixels(m, frame.data(), nullptr, kiv_test::kW, kiv_test::kH, 24);
            }
            if (block == 2) KivSrcSetFile(m, Source("pic.bmp").c_str());
        };
        h.audio = [](KivRec* m, int32_t block) {
            if (block == 0) KivSrcSetFile(m, Source("tone.wav").c_str());
            // RampBlocks returns a callback, which is called here at once for block 1, so its
            // second block of 2000 samples follows the tone.
            if (block == 1) kiv_test::RampBlocks(8000, 2000, 2)(m, 1);
        };
        h.videoFunc = [](KivRec*, Qimg*, int32_t) {};
        KivSetFrameRate(h.rec, 4);
        if (eightBit) {
            KivSetBpp(h.rec, 8);
            KivSetDithering(h.rec, KIV_DITHER_DIFFUSION);
            KivSetResolution(h.rec, 24, 18);
            KivSetOutputFile(h.rec, (out + "/p0.bmp").c_str(), (out + "/p.wav").c_str());
        } else {
            KivSetKeepDuration(h.rec, KIV_TRUE);
            // The same name for video and audio puts both into one file.
            KivSetOutputFile(h.rec, (out + "/p.avi").c_str(), (out + "/p.avi").c_str());
            // A codec's quality and key-frame rate, set on any record, stay its defaults for the
            // process (as the codec dialog leaves them); the probe sets its own.
            const int32_t avi = KivGetFileFmtID("p.avi");
            KivSetQuality(h.rec, avi, 75);
            KivSetKeyFrameRate(h.rec, avi, 15);
        }
        // Keeps both results visible in one number: 10 means that the first conversion returned 1
        // and the second 0. The callers expect 0.
        result = result * 10 + h.Convert();
    }
    return result;
}

// ---- The random host -------------------------------------------------------------------------

struct Random {
    std::mt19937 engine;
    // Gives 0 to n - 1, so n must be at least 1. The distribution is made anew for each draw,
    // which leaves the engine as the only state.
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine); }
    // Below(100) gives 0 to 99, so Chance(20) is true for the 20 values 0 to 19.
    bool Chance(int percent) { return Below(100) < percent; }
};

// Shared by the steps and their callbacks. One draw more or less anywhere shifts the choices that
// follow it under the same seed.
Random rnd;
std::string scratch;  // a folder for what the random calls write
int retries = 0;      // answers "retry" given in this conversion

void ScanHost(UniProgressRec* progress);
KivListRec* scannedList = nullptr;  // the list whose KivListAdd is running
int32_t RandomCodec();

// One export that a callback, or the host between conversions, calls.
void SomeExport(KivRec* running) {
    // Allocated for every case and freed after the switch, so a case must leave with break and not
    // with return.
    Qimg* img = KivImgAlloc();
    // The bound must cover the case numbers: 0 to 14 here, with 12 as the only value that falls to
    // default.
    switch (rnd.Below(15)) {
        // MakeSources never writes missing.bmp, so about half of these loads fail.
        case 0: KivImgLoadSingle(img, Source(rnd.Chance(50) ? "pic.bmp" : "missing.bmp").c_str(), 0); break;
        // Draws 0 to 3, and 3 is one past the last frame of the GIF.
        case 1: KivImgLoadSingle(img, Source("anim.gif").c_str(), rnd.Below(4)); break;
        case 2: {
            FileInfo info{};
            KivGetFileInfo(Source(rnd.Chance(50) ? "seq07.bmp" : "tone.wav").c_str(), KIV_SEQ_DETECT, &info, ScanHost,
                           0);
            break;
        }
        case 3: {
            // If ScanHost stops the scan, file is null, and the two loads and the close are then
            // made with a null handle.
            KivFileRec* file = KivFileOpen(Source("anim.gif").c_str(), KIV_SEQ_NONE, nullptr, ScanHost, 0);
            KivImgLoad(img, file, rnd.Below(3));
            KivImgLoadAlpha(img, file, 0);
            KivFileClose(file);
            break;
        }
        case 4: {
            KivListRec* list = KivListAlloc();
            // KivListAdd can come back here through ScanHost and start a second list, so the outer
            // one is kept. With list A outside and B inside, scannedList goes from A to B and back
            // to A.
            KivListRec* outer = std::exchange(scannedList, list);
            KivListAdd(list, Source("*.bmp").c_str(), rnd.Chance(50) ? 0 : KIV_FILE_IMAGES, ScanHost, 0);
            // Restored before the list is freed, or a later ScanHost could hand KivListFree a
            // handle that is gone.
            scannedList = outer;
            KivListGetFrameCount(list);
            KivListFree(list);
            break;
        }
        case 5: {
            KivImgLoadSingle(img, Source("pic.bmp").c_str(), 0);
            const char* names[] = {"x.tga", "x.pcx", "x.gif", "x.bmp", "x.ras"};
            KivImgSaveSingle(img, (scratch + "/" + names[rnd.Below(5)]).c_str(), K_AUTO);
            break;
        }
        case 6:
            if (running != nullptr) KivAbort(running);
            break;
        case 7:
            // The library must refuse this while the record is converting: the later callbacks
            // still receive the same record.
            if (running != nullptr) KivFree(running);
            break;
        case 8:
            if (running != nullptr) KivConvert(running);
            break;
        case 9:
            if (running != nullptr) {
                // Changes the record in mid-conversion. RandomConversion makes a new Host each
                // time, so callbacks removed here are missing only for the rest of this
                // conversion.
                KivSetBpp(running, 16);
                KivSetResolution(running, 7, 5);
                KivSetOutputFile(running, (scratch + "/late.avi").c_str(), nullptr);
                if (rnd.Chance(30)) KivAssignVideoFunc(running, nullptr);
                if (rnd.Chance(30)) KivAssignError(running, nullptr);
                if (rnd.Chance(20)) KivAssignAudioSource(running, nullptr);
            }
            break;
        case 13:
            // Needs no record, so it can run a whole conversion inside a callback of another one.
            KivQuickConvert((scratch + "/q.avi").c_str(), Source("seq*.bmp").c_str(), Source("tone.wav").c_str(), 16,
                            12, 5);
            break;
        case 14: KivLogExtra(rnd.Chance(50) ? KIV_TRUE : KIV_FALSE); break;
        case 10: {
            const char* names[] = {"w.avi", "w.hav", "w.tga", "w.flc", "w.wav"};
            KivFileRec* file = KivFileCreate((scratch + "/" + names[rnd.Below(5)]).c_str());
            // The codec is drawn without regard to the file name, so it may not belong to the
            // format being written.
            KivFileSetVideoCodec(file, RandomCodec(), rnd.Below(101), K_AUTO, K_AUTO, K_AUTO, KIV_FALSE, K_AUTO);
            KivImgLoadSingle(img, Source("pic.bmp").c_str(), 0);
            KivImgSave(img, file);
            KivFileClose(file);
            break;
        }
        case 11: {
            const int32_t avi = KivGetFileFmtID("x.avi");
            CodecInfo info{};
            // The condition calls KivCodecsInit again on each pass with a new random size, so the
            // upper bound can change while n counts up from 1.
            for (int32_t n = 1; n <= KivCodecsInit(avi, 1 + rnd.Below(64), 1 + rnd.Below(64), 24); ++n)
                KivCodecsGetInfo(avi, &info, n);
            break;
        }
        default: {
            SndRec* snd = KivSndAlloc();
            KivFileRec* file = KivFileOpen(Source("tone.wav").c_str(), KIV_SEQ_NONE, nullptr, nullptr, 0);
            KivSndLoad(snd, file, rnd.Below(4000), rnd.Below(3000));
            KivFileClose(file);
            KivSndFree(snd);
        }
    }
    KivImgFree(img);
}

// A codec value of one of the outputs: run-length coding or not, HAV's two coders, AVI FourCCs.
int32_t RandomCodec() {
    const int32_t codecs[] = {0, 1, static_cast<int32_t>(KivMakeFourCC("MJPG")),
                              static_cast<int32_t>(KivMakeFourCC("cvid")), static_cast<int32_t>(KivMakeFourCC("DIB "))};
    return codecs[rnd.Below(5)];
}

// How many exports started by ScanHost are now nested. At 2, a further scan starts no more, which
// bounds the recursion.
int scanDepth = 0;

// A scan callback that calls further exports, stops the scan now and then, and tries to free the
// list that it hears of.
void ScanHost(UniProgressRec* progress) {
    if (rnd.Chance(10)) progress->abort = KIV_TRUE;
    // Must be refused while the list is being added to, because SomeExport goes on to use the list
    // and frees it itself.
    if (scannedList != nullptr && rnd.Chance(20)) KivListFree(scannedList);
    if (scanDepth < 2 && rnd.Chance(30)) {
        ++scanDepth;
        // A scan has no conversion record to offer, so cases 6 to 9 do nothing here.
        SomeExport(nullptr);
        --scanDepth;
    }
}

void MaybeExport(KivRec* m, int percent) {
    if (rnd.Chance(percent)) SomeExport(m);
}

// A conversion with random outputs, settings, sources and callbacks.
void RandomConversion() {
    retries = 0;
    Host h;
    // 0 to 4 blocks. With 0, the first call already sets no source, so the conversion gets no
    // pictures.
    const int videoBlocks = rnd.Below(5);
    const int audioBlocks = rnd.Below(3);
    h.video = [videoBlocks](KivRec* m, int32_t block) {
        MaybeExport(m, 20);
        if (block >= videoBlocks) return;
        // Values 4 and 5 both reach default, so a third of the blocks are memory frames.
        switch (rnd.Below(6)) {
            case 0: KivSrcSetFile(m, Source("anim.gif").c_str()); break;
            case 1: KivSrcSetFile(m, Source("cut.bmp").c_str()); break;
            case 2: KivSrcSetFile(m, Source("seq08.bmp").c_str()); break;
            case 3: KivSrcSetFile(m, Source("missing.bmp").c_str()); break;
            default: {
                const std::vector<uint8_t> frame = kiv_test::NumberedFrame(block);
                KivSrcSetPixels(m, frame.data(), nullptr, kiv_test::kW, kiv_test::kH, 24);
            }
        }
        if (rnd.Chance(20)) KivSrcSetDirection(m, -1);
        if (rnd.Chance(20)) KivSrcSetFrameRate(m, 2 + rnd.Below(20));
        if (rnd.Chance(10)) KivSrcSkip(m);
    };
    if (audioBlocks > 0)
        h.audio = [audioBlocks](KivRec* m, int32_t block) {
            MaybeExport(m, 20);
            if (block >= audioBlocks) return;
            if (rnd.Chance(50))
                KivSrcSetFile(m, Source("tone.wav").c_str());
            else
                kiv_test::RampBlocks(8000 + 3050 * rnd.Below(3), 1000 + rnd.Below(5000), audioBlocks)(m, block);
        };
    h.videoFunc = [](KivRec* m, Qimg* img, int32_t) {
        // The image is only lent, so the free must be refused, and the calls below go on using the
        // handle.
        if (rnd.Chance(10)) KivImgFree(img);
        if (rnd.Chance(10)) KivImgLoadSingle(img, Source("anim.gif").c_str(), 1);
        if (rnd.Chance(5)) KivImgRedim(img, 1 + rnd.Below(40), 1 + rnd.Below(30), rnd.Chance(50) ? 8 : 32);
        if (rnd.Chance(5)) KivImgSkip(img);
        MaybeExport(m, 15);
    };
    h.audioFunc = [](KivRec* m, SndRec* snd, int32_t) {
        if (rnd.Chance(10)) KivSndFree(snd);
        if (rnd.Chance(10)) KivSndResample(snd, 11025, 2, 8);
        MaybeExport(m, 15);
    };
    h.progress = [](KivRec* m, int32_t, int32_t, int32_t) { MaybeExport(m, 10); };
    h.error = [](KivRec* m, const char*, int32_t* action) {
        MaybeExport(m, 30);
        *action = rnd.Below(6);
        // Limits repeated attempts at a source that keeps failing: the first two retries stand,
        // and the third makes the count 3 and becomes a stop.
        if (*action == KIV_ACTION_RETRY && ++retries > 2) *action = KIV_ACTION_STOP_KEEP;
    };
    const char* outputs[] = {"r0.bmp", "r.gif", "r.avi", "r.hav", "r.flc", "r.tga", "r.wav", "r.pcx"};
    const std::string video = scratch + "/" + outputs[rnd.Below(8)];
    // Half of the conversions send the sound to the video's own file, whatever its format.
    const std::string audio = rnd.Chance(50) ? video : scratch + "/r.wav";
    KivSetOutputFile(h.rec, video.c_str(), audio.c_str());
    const int32_t depths[] = {8, 15, 16, 24, 32};
    KivSetBpp(h.rec, depths[rnd.Below(5)]);
    KivSetDithering(h.rec, rnd.Below(3));
    KivSetFrameRate(h.rec, 1 + rnd.Below(30));
    KivSetKeepDuration(h.rec, rnd.Chance(50) ? KIV_TRUE : KIV_FALSE);
    if (rnd.Chance(30)) KivSetResolution(h.rec, 1 + rnd.Below(50), 1 + rnd.Below(40));
    KivForceCompatibility(h.rec, rnd.Chance(20) ? KIV_TRUE : KIV_FALSE);
    KivTruncateAudioToVideo(h.rec, rnd.Chance(30) ? KIV_TRUE : KIV_FALSE);
    if (rnd.Chance(30)) KivSetAudioFormat(h.rec, 22050, 1, 16);
    if (rnd.Chance(40)) {
        const int32_t id = KivGetFileFmtID(video.c_str());
        KivSetCodec(h.rec, id, RandomCodec());
        KivSetQuality(h.rec, id, rnd.Below(101));
        KivSetKeyFrameRate(h.rec, id, 1 + rnd.Below(10));
    }
    // The result is ignored, since an abort or an error is a valid outcome here. The probe that
    // follows is what gets judged.
    h.Convert();
}

// The probe's files in a new process: this test program, running only the probe test.
Files ProbeInNewProcess(const std::string& out) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // Must match the suite and name of the test below. Otherwise the new process runs no probe and
    // writes nothing to out.
    const std::string filter = "--gtest_filter=RandomHost.ProbeWritesWhatOtherToolsRead";
    std::vector<std::string> env = {"KIV_PROBE_OUT=" + out, "KIV_PROBE_SOURCES=" + sourceFolder};
    // The inherited variables go after the two new ones, so a search from the front finds the new
    // values first.
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    // The pointers refer to the strings in env, which must not grow or change until posix_spawn
    // has returned. The list has to end with a null pointer.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = self;
    std::string arg1 = filter;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t child = 0;
    EXPECT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    // Waits for the child to end, so its files are complete before they are read.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return FilesOf(out);
}

// In a new process the probe writes what ImageMagick and sox read as its sources; run by the
// sequence test below with a folder for its files.
TEST(RandomHost, ProbeWritesWhatOtherToolsRead) {
    kiv_test::TempDir dir;
    // Without the variables the test runs on its own with sources and output in its temporary
    // folder.
    const char* given = std::getenv("KIV_PROBE_OUT");
    const std::string out = given != nullptr ? given : dir / "out";
    const char* sources = std::getenv("KIV_PROBE_SOURCES");
    sourceFolder = sources != nullptr ? sources : dir / "sources";
    if (sources == nullptr) MakeSources(sourceFolder);
    // The sequence test passes a folder name without creating the folder, so it is made here.
    fs::create_directories(out);
    ASSERT_EQ(Probe(out), 0);
    // Three GIF frames, the memory frame and the picture, at 24 x 18 and 4 frames per second.
    for (int32_t n = 0; n < 5; ++n) EXPECT_EQ(kiv_test::MagickSize(out + "/p" + std::to_string(n) + ".bmp"), "24x18");
    EXPECT_FALSE(fs::exists(out + "/p5.bmp"));
    const std::vector<int16_t> sound = kiv_test::SoxSamples(out + "/p.wav");
    const std::vector<int16_t> tone = kiv_test::SoxSamples(sourceFolder + "/tone.wav");
    // Guards the comparison below, which reads tone.size() samples from sound. The ramp follows
    // the tone, so the output may be longer.
    ASSERT_GE(sound.size(), tone.size());
    EXPECT_TRUE(std::equal(tone.begin(), tone.end(), sound.begin()));
    EXPECT_EQ(kiv_test::FfprobeFrames(out + "/p.avi"), 5);
}

TEST(RandomHost, AFreshConversionAfterEachGivesWhatANewProcessGives) {
    kiv_test::TempDir dir;
    sourceFolder = dir / "sources";
    MakeSources(sourceFolder);
    const Files reference = ProbeInNewProcess(dir / "reference");
    ASSERT_FALSE(reference.empty());
    scratch = dir / "scratch";
    const std::string probe = dir / "probe";
    kiv_test::ExpectNoLeak([&] {
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            // Seeding anew makes the choices of one seed independent of the draws before it, while
            // the state of the process still carries over from step to step.
            rnd.engine.seed(seed);
            for (int step = 0; step < 8; ++step) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step));
                Empty(scratch);
                if (rnd.Chance(30))
                    SomeExport(nullptr);
                else
                    RandomConversion();
                // Removes the files of the previous probe, which could otherwise hide one that is
                // no longer written.
                Empty(probe);
                EXPECT_EQ(Probe(probe), 0);
                const Files got = FilesOf(probe);
                std::string differing;
                // Lists a missing or changed file as " p3.bmp". The second loop adds files that
                // the reference lacks, such as " +p5.bmp".
                for (const auto& [name, bytes] : reference)
                    if (!got.contains(name) || got.at(name) != bytes) differing += " " + name;
                for (const auto& [name, bytes] : got)
                    if (!reference.contains(name)) differing += " +" + name;
                EXPECT_EQ(differing, "") << "the probe wrote other files";
            }
        }
    });
}

}  // namespace
