/*
 * Writes AVI movies and reads them back, with ffmpeg and ffprobe as the independent judge in both
 * directions. MakeFrame and MakeSine supply known pictures and sound, WriteMovie saves them with
 * the codec chosen last, and AviWriter builds streams that the movie functions would not produce.
 * The read tests open files from ffmpeg or from these helpers and compare frames, sought and in
 * order, with a reference decode. Further tests cover damaged files, tags, error pairs and the two
 * layers above the AVI functions. Files go to a TempDir, and the external programs have to be
 * installed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "formats/img_dispatch.h"
#include "formats/movie/avi_codecs.h"
#include "formats/movie/avi_file.h"
#include "formats/movie/ff_avi.h"
#include "formats/mvi_dispatch.h"
#include "formats/uni_output.h"
#include "formats/uni_source.h"
#include "image_check.h"
#include "media/depth.h"
#include "sound_tools.h"
#include "test_util.h"

namespace {

using kiv::AviFile;
using kiv_test::Capture;
using kiv_test::ErrorOf;
using kiv_test::Output;
using kiv_test::TempDir;

// Both sides are multiples of 16, so codecs that work in blocks of 4, 8 or 16 need no cropping.
// The sound that matches the frames is 22050 * 12 / 25 = 10584 samples, a whole number, so lengths
// can be compared exactly.
constexpr int32_t kW = 64;
constexpr int32_t kH = 48;
constexpr int32_t kFrames = 12;
constexpr int32_t kRate = 22050;

// The parentheses make the redirection cover the whole command, even one with several parts. Only
// standard output is discarded; error messages still reach the test log.
bool RunTool(const std::string& command) { return kiv_test::Shell("(" + command + ") >/dev/null") == 0; }

// A smooth picture with a square that moves from frame to frame.
void MakeFrame(kiv::Image& img, int32_t n, int32_t bpp = 24) {
    kiv::Image rgb;
    kiv::_imgalloc_(*rgb, kW, kH, 24, 1, "Test.frame");
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            // The address assumes that rows follow each other without padding, which holds for 64
            // pixels of 3 bytes: 192 is a multiple of 4.
            uint8_t* p = rgb->data + 3 * (static_cast<ptrdiff_t>(y) * kW + x);
            // The square is 16 pixels wide and stays inside the picture: its left edge runs from 4
            // in frame 0 to 37 in frame 11, where its last column is 52.
            const bool square = x >= 4 + 3 * n && x < 20 + 3 * n && y >= 10 && y < 26;
            // The gradients stay within a byte without wrapping: 4 * x ends at 252, 5 * y at 235,
            // and 128 + x - y runs from 81 to 191.
            p[0] = static_cast<uint8_t>(square ? 30 : 4 * x);
            p[1] = static_cast<uint8_t>(square ? 220 : 5 * y);
            p[2] = static_cast<uint8_t>(square ? 40 : 128 + x - y);
        }
    if (bpp == 24) {
        kiv::ImgReplace(*img, rgb);
    } else {
        kiv::ImgConvBpp(*rgb, *img, bpp);
    }
}

// Peak signal-to-noise ratio in decibels over all three channels; the loops follow the size of a,
// so b must be at least as large.
double Psnr(const Qimg& a, const Qimg& b) {
    double sum = 0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            const auto pa = kiv_test::PixelRgb(a, x, y), pb = kiv_test::PixelRgb(b, x, y);
            for (int c = 0; c < 3; ++c) sum += (pa[c] - pb[c]) * (pa[c] - pb[c]);
        }
    const double mse = sum / (3.0 * a.width * a.height);
    // Equal pictures would divide by zero and get 99 instead. At 64 x 48 even a single channel
    // that is off by one scores only about 88, so a demand of 99 means equality.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Sets the codec for the movies written afterwards. The name needs four characters, so plain
// pixels are "DIB " with its blank.
void UseCodec(const char* fourCC) {
    kiv::AviCodecRec rec;
    kiv::AviCodecRecInit(rec, kiv::FFMakeFourCC(fourCC[0], fourCC[1], fourCC[2], fourCC[3]));
    kiv::AviSetCurrentVC(rec);
}

// kFrames frames and their sound, with tags.
void WriteMovie(const std::string& path, int32_t bpp, bool sound = true) {
    AviFile af;
    kiv::AviCreate(af, path, 25);
    // Tags have to be set before the first frame is saved; AviTags.InfoList shows that a later one
    // does not reach the file.
    kiv::AviSetCustomInfo(af, "INAM", "A title");
    kiv::AviSetCustomInfo(af, "IART", "Someone");
    for (int32_t n = 0; n < kFrames; ++n) {
        kiv::Image img;
        MakeFrame(img, n, bpp);
        kiv::AviImgSave(af, *img);
    }
    if (sound) {
        kiv::Sound snd;
        // 10584 samples last 0.48 seconds, as long as the 12 frames at 25 per second.
        kiv_test::MakeSine(*snd, kRate * kFrames / 25, kRate, 1);
        kiv::AviSndSave(af, *snd);
    }
    kiv::AviClose(af);
}

// With -count_frames ffprobe reads the stream through, so nb_read_frames is the number of frames
// it really got and not a figure copied from the header.
std::string Probe(const std::string& path, const std::string& stream, const std::string& entries) {
    return Output("ffprobe -v error -count_frames -select_streams " + stream + " -show_entries " + entries +
                  " -of csv=p=0 '" + path + "'");
}

int64_t FfmpegSamples(const std::string& path, const TempDir& dir) {
    // Mixing down to one channel of 16 bits makes half the byte count equal the sample frames,
    // whatever the file's channels. A failed run gives -1, which cannot be taken for an empty
    // sound.
    if (!RunTool("ffmpeg -y -v error -i '" + path + "' -map 0:a -f s16le -ac 1 '" + dir / "pcm.raw" + "'")) return -1;
    return static_cast<int64_t>(kiv_test::ReadBytes(dir / "pcm.raw").size() / 2);
}

// The codec's key-frame rate reaches the file's key frames.
TEST(AviWriteOptions, KeyFrameRate) {
    TempDir dir;
    const std::string path = dir / "keys.avi";
    kiv::AviCodecRec rec;
    kiv::AviCodecRecInit(rec, kiv::FFMakeFourCC('D', 'I', 'V', 'X'));
    // The rate belongs to the record, so it is set before the record becomes the current codec.
    // With a rate of 4, twelve frames have their keys at frames 1, 5 and 9.
    kiv::AviCodecRecSetKeyFrameRate(rec, 4);
    kiv::AviSetCurrentVC(rec);
    WriteMovie(path, 24, false);
    // The first letter of each packet's flags: K for a key frame.
    EXPECT_EQ(Output("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 '" + path +
                     "' | cut -c1 | tr -d '\\n'"),
              "K___K___K___");
}

// The frames as ffmpeg decodes them, as blue, green, red rows.
std::vector<uint8_t> FfmpegFrames(const std::string& path, const TempDir& dir) {
    // Passthrough keeps ffmpeg from repeating or dropping frames to hold a constant rate;
    // otherwise frame n would not lie at n times the frame size. A failed run returns an empty
    // vector, which the callers' size checks catch.
    if (!RunTool("ffmpeg -y -v error -i '" + path + "' -fps_mode passthrough -f rawvideo -pix_fmt bgr24 '" +
                 dir / "frames.raw" + "'"))
        return {};
    return kiv_test::ReadBytes(dir / "frames.raw");
}

// Brings a picture of another depth to the layout of ffmpeg's bgr24 output and copies the bytes,
// so the result outlives the image.
std::vector<uint8_t> As24(const Qimg& img) {
    kiv::Image rgb;
    kiv::ImgConvBpp(img, *rgb, 24);
    return {rgb->data, rgb->data + rgb->size};
}

// The largest difference of a byte of ours from the same byte of theirs.
int WorstDifference(const std::vector<uint8_t>& ours, const uint8_t* theirs) {
    // The loop is bounded by ours alone: theirs must point at as many bytes. Callers therefore
    // check the reference's size before they step through its frames.
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - theirs[i]));
    return worst;
}

uint32_t FourCC(const char* code) { return kiv::FFMakeFourCC(code[0], code[1], code[2], code[3]); }

// A video stream of width x height pixels (a negative height: rows top down) at bits per pixel,
// plain ("DIB ") or compressed by the handler.
int32_t AddVideoStream(kiv::AviWriter& w, const char* handler, int32_t width, int32_t height, int32_t bits = 24) {
    kiv::AviStreamHeader h;
    h.type = kiv::avi_type::kVideo;
    h.handler = FourCC(handler);
    h.scale = 1;
    h.rate = 25;
    // The stream header's rectangle takes the height without its sign; only the format below keeps
    // the sign that tells the rows' order.
    h.frame[2] = static_cast<int16_t>(width);
    h.frame[3] = static_cast<int16_t>(std::abs(height));
    int32_t s = -1;
    // EXPECT is used because the function returns a value, and the ASSERT macros can only leave a
    // void function.
    EXPECT_EQ(w.CreateStream(h, s), kiv::AviResult::Ok);
    std::vector<uint8_t> info(40, 0);
    // Plain pixels are marked by a compression of 0 in the format, although the stream header
    // names "DIB " as its handler.
    const uint32_t compression = kiv::AVIChk4FullFrames_(h.handler) ? 0 : h.handler;
    // Fills the 40 bytes of a BITMAPINFOHEADER, low byte first. The value at 12 joins two 16-bit
    // fields, one plane and the bit count: 24 bits give 0x00180001. A height of -20 is stored as
    // 0xFFFFFFEC.
    for (const auto& [at, v] : {std::pair<size_t, uint32_t>{0, 40},
                                {4, static_cast<uint32_t>(width)},
                                {8, static_cast<uint32_t>(height)},
                                {12, 1 | static_cast<uint32_t>(bits) << 16},
                                {16, compression}})
        for (size_t i = 0; i < 4; ++i) info[at + i] = static_cast<uint8_t>(v >> (8 * i));
    EXPECT_EQ(w.SetFormat(s, info), kiv::AviResult::Ok);
    return s;
}

// An audio stream of the format, its header counting in frames of rate per second without a
// sample size.
int32_t AddAudioStream(kiv::AviWriter& w, const KivWaveFormat& format, uint32_t rate) {
    kiv::AviStreamHeader h;
    h.type = kiv::avi_type::kAudio;
    h.scale = 1;
    h.rate = rate;
    int32_t s = -1;
    EXPECT_EQ(w.CreateStream(h, s), kiv::AviResult::Ok);
    // The format is passed as the raw bytes of the structure, so the layout of KivWaveFormat is
    // what lands in the file.
    EXPECT_EQ(w.SetFormat(s, {reinterpret_cast<const uint8_t*>(&format), sizeof format}), kiv::AviResult::Ok);
    return s;
}

// One codec and depth to write, with two separate measures: minPsnr compares our decode with the
// source picture, tolerance compares it with ffmpeg's decode of the same file.
struct CodecCase {
    const char* fourCC;
    int32_t bpp;
    double minPsnr;
    int32_t tolerance = 2;  // per channel, against ffmpeg's decode; 7 for 15-bit pixels, which ffmpeg
                            // widens by repeating their high bits
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CodecCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const CodecCase& c, std::ostream* out) { *out << c.fourCC << " " << c.bpp; }

class AviWrite : public testing::TestWithParam<CodecCase> {};

// ffmpeg decodes what we write without a complaint: frames, rate, sound and tags; we read back
// what we wrote.
TEST_P(AviWrite, FfmpegDecodesIt) {
    const CodecCase c = GetParam();
    TempDir dir;
    const std::string path = dir / "out.avi";
    UseCodec(c.fourCC);
    WriteMovie(path, c.bpp);
    // At this log level ffmpeg prints errors only, so an empty output means that it decoded both
    // streams without a complaint.
    EXPECT_EQ(Capture("ffmpeg -v error -i '" + path + "' -f null -"), "");
    EXPECT_EQ(Probe(path, "v:0", "stream=r_frame_rate,nb_read_frames"), "25/1," + std::to_string(kFrames));
    EXPECT_EQ(FfmpegSamples(path, dir), kRate * kFrames / 25);
    EXPECT_EQ(Output("ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 '" + path + "'"),
              "A title");

    AviFile af;
    kiv::AviOpen(af, path);
    ASSERT_EQ(af.d.frameCount, kFrames);
    EXPECT_DOUBLE_EQ(af.d.fps, 25);
    kiv::Image img, want;
    const std::vector<uint8_t> theirs = FfmpegFrames(path, dir);
    const size_t frameBytes = size_t{kW} * kH * 3;
    // An assertion that ends the test, because the loop below steps through theirs without a check
    // of its own.
    ASSERT_EQ(theirs.size(), frameBytes * kFrames);
    for (int32_t n = 0; n < kFrames; ++n) {
        // Position 0 asks for the next frame, so twelve calls walk the movie from its start.
        kiv::AviImgLoad(af, *img, 0, 0);
        // The source is rebuilt at the depth it was saved in. A 15-bit movie is thus compared with
        // 15-bit pixels and can still be required to match exactly.
        MakeFrame(want, n, c.bpp);
        EXPECT_GE(Psnr(*img, *want), c.minPsnr) << "frame " << n;
        // ffmpeg sees the same picture.
        EXPECT_LE(WorstDifference(As24(*img), theirs.data() + frameBytes * static_cast<size_t>(n)), c.tolerance)
            << "frame " << n;
    }
    std::string text;
    kiv::AviGetCustomInfo(af, "IART", text);
    EXPECT_EQ(text, "Someone");
    kiv::Sound snd;
    // Asks for a full second, 22050 frames, and must get only the 10584 that the file holds.
    kiv::AviSndLoad(af, *snd, 0, kRate, 0);
    EXPECT_EQ(snd->frames, kRate * kFrames / 25);
    kiv::AviClose(af);
    EXPECT_EQ(kiv::AviOpenCount(), 0);
    // The pictures and the sound own memory that MemCount would count, so they are released first;
    // whatever remains would be a leak of the AVI functions.
    img = kiv::Image{};
    want = kiv::Image{};
    kiv::SndFree(*snd);
    EXPECT_EQ(kiv::MemCount(), 0);
}

// The numbers are depth, lowest PSNR and tolerance. A tolerance of 7 fits five-bit channels: 31
// becomes 255 when its high bits are repeated and 248 by a plain shift.
INSTANTIATE_TEST_SUITE_P(Codecs, AviWrite,
                         testing::Values(CodecCase{"cvid", 24, 26}, CodecCase{"msvc", 24, 24, 7},
                                         CodecCase{"MJPG", 24, 25}, CodecCase{"DIVX", 24, 25},
                                         CodecCase{"DIB ", 24, 99}, CodecCase{"DIB ", 15, 99, 7},
                                         CodecCase{"DIB ", 8, 26}),
                         [](const auto& p) {
                             // Test names may hold letters, digits and underscores only, so the
                             // cut to three characters removes the blank of "DIB ". The depth then
                             // tells its three cases apart: DIB24, DIB15 and DIB8.
                             return std::string(p.param.fourCC).substr(0, 3) + std::to_string(p.param.bpp);
                         });

// One way to have ffmpeg write a file. The name becomes part of the test's name, so it uses
// underscores where an encoder has hyphens, as in libaom_av1.
struct ReadCase {
    const char* name;
    const char* args;   // ffmpeg's output options
    int32_t tolerance;  // per channel, against ffmpeg's own decode
    int32_t first = 0;  // the frame that shows ffmpeg's first: B-frames leave an empty chunk in front
};

class AviRead : public testing::TestWithParam<ReadCase> {};

// We read what ffmpeg writes: every frame as ffmpeg decodes it, in order and sought, and the
// sound's length. The table holds every video encoder of ffmpeg whose AVI files carry a FourCC
// that libavcodec decodes; those that ffmpeg stores with a FourCC of 0 (bmp, pam, ppm, exr and
// others) are read as plain pixels by every reader and are not listed. The codecs' private data
// lies inside the header's size (HuffYUV, ASUS, WMV2), and YCbCr follows the matrix and range
// that the stream declares.
TEST_P(AviRead, FramesAsFfmpegDecodesThem) {
    const ReadCase c = GetParam();
    TempDir dir;
    const std::string path = dir / "in.avi";
    // 1.2 seconds at 25 frames per second are 30 frames, which the sought positions below rely on.
    ASSERT_TRUE(RunTool(std::string("ffmpeg -y -v error -f lavfi -i testsrc=size=96x64:rate=25:duration=1.2 "
                                    "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1.2 ") +
                        c.args + " -shortest '" + path + "'"));
    const std::vector<uint8_t> ref = FfmpegFrames(path, dir);
    AviFile af;
    kiv::AviOpen(af, path);
    // The frame size comes from the opened file. It must be above zero before it serves as the
    // divisor of the reference's size.
    const auto frameBytes = static_cast<size_t>(af.d.width) * af.d.height * 3;
    ASSERT_GT(frameBytes, 0U);
    ASSERT_EQ(static_cast<size_t>(af.d.frameCount - c.first), ref.size() / frameBytes);
    std::vector<std::vector<uint8_t>> inOrder;
    kiv::Image img;
    for (int32_t n = 1; n <= af.d.frameCount; ++n) {
        kiv::AviImgLoad(af, *img, n, 1);
        inOrder.push_back(As24(*img));
        // With first = 1, our frames 1 and 2 are both compared with ffmpeg's first, frame 3 with
        // its second, and so on. The lower bound of 0 keeps frame 1 from pointing before the
        // buffer.
        const uint8_t* want = ref.data() + frameBytes * static_cast<size_t>(std::max(n - 1 - c.first, 0));
        EXPECT_LE(WorstDifference(inOrder.back(), want), c.tolerance) << "frame " << n;
    }
    // The order jumps both ways, such as from 16 to 29 and back to 2, and ends with a single step
    // back from 15 to 14. A codec that stores differences has to rebuild each frame from an
    // earlier one. The result must equal our own pass in order exactly, with no tolerance.
    for (const int32_t n : {17, 3, 30, 1, 16, 29, 2, 15, 14}) {
        if (n > af.d.frameCount) continue;
        kiv::AviImgLoad(af, *img, n, 0);
        EXPECT_EQ(As24(*img), inOrder[static_cast<size_t>(n - 1)]) << "sought frame " << n;
    }
    const int64_t samples = FfmpegSamples(path, dir);
    kiv::Sound snd;
    // 44100 frames are asked for, more than 1.2 seconds contain, so the load brings the whole
    // sound. The 1152 samples of leeway apply to the loaded length and to the announced one alike.
    kiv::AviSndLoad(af, *snd, 0, 2 * kRate, 0);
    EXPECT_LE(std::abs(snd->frames - samples), 1152);
    EXPECT_LE(std::abs(af.d.sl.outFrames - samples), 1152);
    // A sound sought equals the same samples read from the start.
    kiv::Sound part;
    kiv::AviSndLoad(af, *part, 12345, 1000, 0);
    ASSERT_EQ(part->frames, 1000);
    // Offsets are in bytes, and the block size differs between the cases, for example between
    // 8-bit and 16-bit PCM.
    const int64_t block = part->format.blockAlign;
    EXPECT_EQ(std::memcmp(part->SndData, snd->SndData + 12345 * block, static_cast<size_t>(1000 * block)), 0);
    kiv::AviClose(af);
}

// Most cases demand equality with ffmpeg. A tolerance of 7 goes to the two with 15-bit pixels,
// rgb555 and msvideo1, and 6 to mjpeg and mpeg4bframes, the latter also having the extra frame in
// front.
INSTANTIATE_TEST_SUITE_P(
    Ffmpeg, AviRead,
    testing::Values(
        ReadCase{"bgr24", "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le", 0},
        ReadCase{"bgra", "-c:v rawvideo -pix_fmt bgra -c:a pcm_u8", 0},
        ReadCase{"rgb555", "-c:v rawvideo -pix_fmt rgb555le -c:a pcm_s16le", 7},
        ReadCase{"pal8", "-c:v rawvideo -pix_fmt pal8 -c:a pcm_s16le", 0},
        ReadCase{"gray", "-c:v rawvideo -pix_fmt gray -c:a pcm_s16le", 0},
        ReadCase{"mjpeg", "-c:v mjpeg -q:v 3 -c:a adpcm_ms", 6},
        ReadCase{"mpeg4bframes", "-c:v mpeg4 -bf 2 -g 12 -q:v 4 -c:a libmp3lame -b:a 64k", 6, 1},
        ReadCase{"cinepak", "-c:v cinepak -c:a pcm_s16le", 0}, ReadCase{"amv", "-c:v amv -c:a pcm_s16le", 0},
        ReadCase{"asv1", "-c:v asv1 -c:a pcm_s16le", 0}, ReadCase{"asv2", "-c:v asv2 -c:a pcm_s16le", 0},
        ReadCase{"libaom_av1", "-c:v libaom-av1 -c:a pcm_s16le", 0}, ReadCase{"ayuv", "-c:v ayuv -c:a pcm_s16le", 0},
        ReadCase{"cfhd", "-c:v cfhd -c:a pcm_s16le", 0}, ReadCase{"cljr", "-c:v cljr -c:a pcm_s16le", 0},
        ReadCase{"vc2", "-c:v vc2 -c:a pcm_s16le", 0}, ReadCase{"dpx", "-c:v dpx -c:a pcm_s16le", 0},
        ReadCase{"ffv1", "-c:v ffv1 -c:a pcm_s16le", 0}, ReadCase{"ffvhuff", "-c:v ffvhuff -c:a pcm_s16le", 0},
        ReadCase{"flashsv", "-c:v flashsv -c:a pcm_s16le", 0}, ReadCase{"flv", "-c:v flv -c:a pcm_s16le", 0},
        ReadCase{"h263p", "-c:v h263p -c:a pcm_s16le", 0}, ReadCase{"libx264", "-c:v libx264 -c:a pcm_s16le", 0},
        ReadCase{"libx264bt709", "-c:v libx264 -colorspace bt709 -c:a pcm_s16le", 0},
        ReadCase{"libx264full", "-c:v libx264 -color_range pc -c:a pcm_s16le", 0},
        ReadCase{"libx264rgb", "-c:v libx264rgb -c:a pcm_s16le", 0}, ReadCase{"hap", "-c:v hap -c:a pcm_s16le", 0},
        ReadCase{"huffyuv", "-c:v huffyuv -c:a pcm_s16le", 0},
        ReadCase{"huffyuvrgb", "-c:v huffyuv -pix_fmt rgb24 -c:a pcm_s16le", 0},
        ReadCase{"ffvhuffrgba", "-c:v ffvhuff -pix_fmt bgra -c:a pcm_s16le", 0},
        ReadCase{"jpeg2000", "-c:v jpeg2000 -c:a pcm_s16le", 0}, ReadCase{"jpegls", "-c:v jpegls -c:a pcm_s16le", 0},
        ReadCase{"ljpeg", "-c:v ljpeg -c:a pcm_s16le", 0}, ReadCase{"magicyuv", "-c:v magicyuv -c:a pcm_s16le", 0},
        ReadCase{"mpeg1video", "-c:v mpeg1video -c:a pcm_s16le", 0},
        ReadCase{"mpeg2video", "-c:v mpeg2video -c:a pcm_s16le", 0},
        ReadCase{"libxvid", "-c:v libxvid -c:a pcm_s16le", 0},
        ReadCase{"msmpeg4v2", "-c:v msmpeg4v2 -c:a pcm_s16le", 0},
        ReadCase{"msmpeg4", "-c:v msmpeg4 -c:a pcm_s16le", 0}, ReadCase{"msvideo1", "-c:v msvideo1 -c:a pcm_s16le", 7},
        ReadCase{"png", "-c:v png -c:a pcm_s16le", 0}, ReadCase{"prores", "-c:v prores -c:a pcm_s16le", 0},
        ReadCase{"r10k", "-c:v r10k -c:a pcm_s16le", 0}, ReadCase{"r210", "-c:v r210 -c:a pcm_s16le", 0},
        ReadCase{"snow", "-c:v snow -c:a pcm_s16le", 0}, ReadCase{"speedhq", "-c:v speedhq -c:a pcm_s16le", 0},
        ReadCase{"svq1", "-c:v svq1 -c:a pcm_s16le", 0}, ReadCase{"targa", "-c:v targa -c:a pcm_s16le", 0},
        ReadCase{"libtheora", "-c:v libtheora -c:a pcm_s16le", 0},
        ReadCase{"utvideo", "-c:v utvideo -c:a pcm_s16le", 0}, ReadCase{"v210", "-c:v v210 -c:a pcm_s16le", 0},
        ReadCase{"v308", "-c:v v308 -c:a pcm_s16le", 0}, ReadCase{"v408", "-c:v v408 -c:a pcm_s16le", 0},
        ReadCase{"v410", "-c:v v410 -c:a pcm_s16le", 0}, ReadCase{"libvpx", "-c:v libvpx -c:a pcm_s16le", 0},
        ReadCase{"libvpx_vp9", "-c:v libvpx-vp9 -c:a pcm_s16le", 0}, ReadCase{"wmv1", "-c:v wmv1 -c:a pcm_s16le", 0},
        ReadCase{"wmv2", "-c:v wmv2 -c:a pcm_s16le", 0}, ReadCase{"y41p", "-c:v y41p -c:a pcm_s16le", 0},
        ReadCase{"yuv4", "-c:v yuv4 -c:a pcm_s16le", 0}, ReadCase{"zlib", "-c:v zlib -c:a pcm_s16le", 0},
        ReadCase{"zmbv", "-c:v zmbv -c:a pcm_s16le", 0}),
    [](const auto& p) { return std::string(p.param.name); });

// DV comes from the second reader, with its sound.
TEST(AviRead, Dv) {
    TempDir dir;
    const std::string path = dir / "dv.avi";
    // DV fixes its picture size: 720 x 576 at 25 frames per second with 4:2:0 colour is the PAL
    // form. 0.4 seconds make the 10 frames expected below.
    ASSERT_TRUE(
        RunTool("ffmpeg -y -v error -f lavfi -i testsrc=size=720x576:rate=25:duration=0.4 -f lavfi -i "
                "sine=sample_rate=48000:duration=0.4 -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le '" +
                path + "'"));
    AviFile af;
    kiv::AviOpen(af, path);
    EXPECT_TRUE(af.d.ddVideo);
    EXPECT_EQ(af.d.frameCount, 10);
    EXPECT_EQ(af.d.width, 720);
    kiv::Image img;
    kiv::AviImgLoad(af, *img, 10, 0);
    EXPECT_EQ(img->height, 576);
    kiv::AviClose(af);
}

// A file larger than one RIFF form (OpenDML: AVIX forms, indx and ix## indexes) is read whole.
TEST(AviRead, OpenDmlWhole) {
    TempDir dir;
    const std::string path = dir / "big.avi";
    const std::string source = "-f lavfi -i testsrc=size=1920x1080:rate=25";
    // A frame takes 1920 * 1080 * 4 = 8294400 bytes, so 140 frames come to about 1.16 billion
    // bytes, more than 1 GiB. That pushes the last frames into a second RIFF form.
    ASSERT_TRUE(RunTool("ffmpeg -y -v error " + source + ":duration=5.6 -c:v rawvideo -pix_fmt bgra '" + path + "'"));
    // The reference is made from the test source, not from the file, and holds the last frame
    // only. The select filter counts from 0, so 139 is our frame 140.
    ASSERT_TRUE(RunTool("ffmpeg -y -v error " + source +
                        " -vf 'select=eq(n\\,139)' -frames:v 1 -f rawvideo -pix_fmt "
                        "bgr24 '" +
                        dir / "last.raw" + "'"));
    // Looks for the second form in the 16 MiB from 1 GiB on, a window of about two frames. If it
    // were missing, the rest would pass without testing what it is for.
    std::ifstream file(path, std::ios::binary);
    std::string around(size_t{1} << 24, '\0');
    file.seekg(int64_t{1} << 30);
    file.read(around.data(), static_cast<std::streamsize>(around.size()));
    ASSERT_NE(around.find("AVIX"), std::string::npos);
    AviFile af;
    kiv::AviOpen(af, path);
    EXPECT_FALSE(af.d.ddVideo);
    EXPECT_EQ(af.d.ddInfo.frames, 140);
    ASSERT_EQ(af.d.frameCount, 140);
    kiv::Image img;
    kiv::AviImgLoad(af, *img, 140, 0);
    // Frame 140 lies in the second form, so it is found only if the indexes of all forms are
    // followed.
    EXPECT_EQ(As24(*img), kiv_test::ReadBytes(dir / "last.raw"));
    kiv::AviClose(af);
}

// An index-less file and a file cut short are read by the second reader; an empty chunk
// repeats the frame before it.
TEST(AviRead, Rescue) {
    TempDir dir;
    const std::string path = dir / "noidx.avi";
    ASSERT_TRUE(
        RunTool("ffmpeg -y -v error -f lavfi -i testsrc=size=64x48:rate=25:duration=1 -f lavfi -i "
                "sine=sample_rate=8000:duration=1 -c:v mjpeg -c:a pcm_s16le '" +
                dir / "idx.avi" + "'"));
    std::vector<uint8_t> file = kiv_test::ReadBytes(dir / "idx.avi");
    // The search runs from the end, where the index lies. Renaming it to JUNK in place leaves all
    // sizes valid, so the file differs from the intact one in those four bytes only.
    const auto idx1 = std::string(file.begin(), file.end()).rfind("idx1");
    ASSERT_NE(idx1, std::string::npos);
    std::memcpy(&file[idx1], "JUNK", 4);
    kiv_test::WriteBytes(path, file);
    AviFile af;
    kiv::AviOpen(af, path);
    EXPECT_TRUE(af.d.ddVideo);
    EXPECT_EQ(af.d.frameCount, 25);
    // The sound comes from the second reader too, from the start and sought.
    EXPECT_TRUE(af.d.ddAudio);
    kiv::Sound sound, start;
    kiv::AviSndLoad(af, *sound, 0, 8000, 0);
    // The intact file gives the expected length; the damage touched the index alone.
    EXPECT_EQ(sound->frames, FfmpegSamples(dir / "idx.avi", dir));
    kiv::AviSndLoad(af, *start, 0, 500, 1);
    // 500 frames of 16-bit mono are 1000 bytes.
    EXPECT_EQ(std::memcmp(start->SndData, sound->SndData, 1000), 0);
    kiv::Image a, b;
    // Frame 20 is reached once going forward and once after going back to frame 3; both ways must
    // give the same picture.
    kiv::AviImgLoad(af, *a, 20, 0);
    kiv::AviImgLoad(af, *b, 3, 0);
    kiv::AviImgLoad(af, *b, 20, 0);
    EXPECT_EQ(As24(*a), As24(*b));
    kiv::AviClose(af);

    const std::string whole = dir / "whole.avi", cut = dir / "cut.avi";
    UseCodec("MJPG");
    WriteMovie(whole, 24, false);
    const std::vector<uint8_t> bytes = kiv_test::ReadBytes(whole);
    // Half the bytes drop the index at the end together with the later frames. How many survive
    // depends on their compressed sizes, so the count is only bounded, and the last one must still
    // load.
    kiv_test::WriteBytes(cut, {bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(bytes.size() / 2)});
    kiv::AviOpen(af, cut);
    EXPECT_TRUE(af.d.ddVideo);
    EXPECT_GT(af.d.frameCount, 3);
    EXPECT_LT(af.d.frameCount, kFrames);
    kiv::AviImgLoad(af, *a, af.d.frameCount, 0);
    kiv::AviClose(af);
}

// A file cut short inside a frame's chunk (no index) ends at the last whole frame, and its sound
// at the last whole chunk: a chunk is as long as its header says, and one that the file holds only
// in part is no frame. ffmpeg conceals such a frame unless told to discard corrupt packets.
TEST(AviRead, CutInsideAChunk) {
    // Each entry is pasted into the command line, so it can bring further options, as rawvideo
    // does with its pixel format.
    for (const char* codec : {"mjpeg", "huffyuv", "cinepak", "rawvideo -pix_fmt bgr24"}) {
        SCOPED_TRACE(codec);
        TempDir dir;
        const std::string whole = dir / "whole.avi", cut = dir / "cut.avi";
        ASSERT_TRUE(RunTool(std::string("ffmpeg -y -v error -f lavfi -i testsrc=size=64x48:rate=25:duration=1.2 -f "
                                        "lavfi -i sine=sample_rate=8000:duration=1.2 -c:v ") +
                            codec + " -c:a pcm_s16le '" + whole + "'"));
        const std::vector<uint8_t> bytes = kiv_test::ReadBytes(whole);
        const std::string text(bytes.begin(), bytes.end());
        size_t chunk = text.find("movi");
        // Steps to the fifteenth video chunk after "movi", which leaves fourteen whole ones before
        // the cut. The prefix "00d" matches compressed (00dc) and plain (00db) chunks; adding 4
        // moves the search past the hit before.
        for (int n = 0; n < 15 && chunk != std::string::npos; ++n) chunk = text.find("00d", chunk + 4);
        ASSERT_NE(chunk, std::string::npos);
        // The chunk's size follows its code, low byte first. Three of its four bytes are enough
        // here: a plain frame of 64 x 48 has 9216 bytes.
        const size_t size = bytes[chunk + 4] | bytes[chunk + 5] << 8 | bytes[chunk + 6] << 16;
        // Keeps the 8 bytes of the chunk's header and half of its data, so the header promises
        // more than the file holds. A plain frame keeps 4608 of its 9216 bytes.
        kiv_test::WriteBytes(cut, {bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(chunk + 8 + size / 2)});
        const size_t frameBytes = size_t{64} * 48 * 3;
        ASSERT_TRUE(RunTool("ffmpeg -y -v quiet -fflags +discardcorrupt -i '" + cut +
                            "' -fps_mode passthrough -f rawvideo -pix_fmt bgr24 '" + dir / "frames.raw" +
                            "' -f s16le '" + dir / "pcm.raw" + "'"));
        const std::vector<uint8_t> ref = kiv_test::ReadBytes(dir / "frames.raw");
        ASSERT_EQ(ref.size(), frameBytes * 14);
        AviFile af;
        kiv::AviOpen(af, cut);
        ASSERT_EQ(af.d.frameCount, 14);
        kiv::Image img;
        // Going backwards means that no load can profit from the frame before it having just been
        // decoded.
        for (int32_t n = 14; n >= 1; --n) {
            kiv::AviImgLoad(af, *img, n, 0);
            const auto at = ref.begin() + static_cast<ptrdiff_t>(frameBytes) * (n - 1);
            EXPECT_EQ(As24(*img), std::vector(at, at + static_cast<ptrdiff_t>(frameBytes))) << "frame " << n;
        }
        kiv::Sound snd;
        kiv::AviSndLoad(af, *snd, 0, 8000, 0);
        // The sound is 16-bit mono, so twice the frames is the byte count of ffmpeg's raw output.
        EXPECT_EQ(snd->frames * 2, static_cast<int32_t>(kiv_test::ReadBytes(dir / "pcm.raw").size()));
        kiv::AviClose(af);
    }
}

// A file of one video stream (as AddVideoStream makes it) of the chunks; an empty chunk stays empty.
void WriteChunks(const std::string& path, const char* handler, int32_t width, int32_t height, int32_t bits,
                 const std::vector<std::vector<uint8_t>>& chunks) {
    // A failed ASSERT in here leaves this function only, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    kiv::AviWriter w;
    ASSERT_EQ(w.Create(path), kiv::AviResult::Ok);
    const int32_t s = AddVideoStream(w, handler, width, height, bits);
    // Every chunk is written as one unit, so an empty one still takes its place in the frame
    // count.
    for (const std::vector<uint8_t>& chunk : chunks) ASSERT_EQ(w.Write(s, chunk, 1, true), kiv::AviResult::Ok);
    ASSERT_EQ(w.Close(), kiv::AviResult::Ok);
}

TEST(AviRead, EmptyChunkRepeatsTheFrameBefore) {
    TempDir dir;
    const std::string path = dir / "empty.avi";
    // MJPEG frames that ffmpeg made, one empty chunk between.
    ASSERT_TRUE(
        RunTool("ffmpeg -y -v error -f lavfi -i testsrc=size=32x32:rate=25:duration=0.12 -c:v mjpeg -f "
                "image2 '" +
                dir / "f%d.jpg" + "'"));
    // The chunks are a picture, nothing, and another picture. Frame 2 must equal frame 1, and
    // frame 3 must differ, which shows that the reader moves on after the repeat.
    ASSERT_NO_FATAL_FAILURE(WriteChunks(
        path, "MJPG", 32, 32, 24, {kiv_test::ReadBytes(dir / "f1.jpg"), {}, kiv_test::ReadBytes(dir / "f2.jpg")}));
    AviFile af;
    kiv::AviOpen(af, path);
    EXPECT_EQ(af.d.ddInfo.frames, 3);
    ASSERT_EQ(af.d.frameCount, 3);
    kiv::Image first, second, third;
    kiv::AviImgLoad(af, *first, 1, 0);
    kiv::AviImgLoad(af, *second, 2, 0);
    kiv::AviImgLoad(af, *third, 3, 0);
    EXPECT_EQ(As24(*first), As24(*second));
    EXPECT_NE(As24(*first), As24(*third));
    kiv::AviClose(af);
}

struct PlainCase {
    const char* name;
    int32_t bpp;
    bool topDown;  // a negative height in the format
};
void PrintTo(const PlainCase& c, std::ostream* out) { *out << c.name; }

class AviPlain : public testing::TestWithParam<PlainCase> {};

// Plain pixels are read straight from their chunks, whatever the rows' order and padding, with
// an empty chunk repeating the frame before it, in order and sought; ffmpeg sees the same.
TEST_P(AviPlain, FramesAsStored) {
    const PlainCase c = GetParam();
    constexpr int32_t kWidth = 30, kHeight = 20;  // 24-bit rows of 90 bytes are padded to 92
    // Rows are padded to a multiple of four bytes: 90 becomes (90 + 3) / 4 * 4 = 92, while 30
    // pixels of 32 bits fill 120 and need nothing.
    const size_t row = size_t{kWidth} * static_cast<size_t>(c.bpp / 8), padded = (row + 3) / 4 * 4;
    // Frame n top-down, and as its chunk stores it.
    const auto pixels = [&](int32_t n) {
        std::vector<uint8_t> p(row * kHeight);
        // The frame number shifts every byte by 29, so frames 1 and 3 differ by 58 in each
        // position and cannot be mistaken for one another.
        for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + static_cast<size_t>(n) * 29);
        return p;
    };
    const auto chunk = [&](const std::vector<uint8_t>& p) {
        std::vector<uint8_t> out(padded * kHeight, 0);
        // Stored bottom up, row 0 goes into slot 19 and row 19 into slot 0. The padding bytes keep
        // their zeros.
        for (size_t y = 0; y < kHeight; ++y)
            std::memcpy(&out[padded * (c.topDown ? y : kHeight - 1 - y)], &p[row * y], row);
        return out;
    };
    TempDir dir;
    const std::string path = dir / "plain.avi";
    ASSERT_NO_FATAL_FAILURE(WriteChunks(path, "DIB ", kWidth, c.topDown ? -kHeight : kHeight, c.bpp,
                                        {chunk(pixels(1)), {}, chunk(pixels(3))}));

    AviFile af;
    kiv::AviOpen(af, path);
    // Shows that the direct path for plain pixels was taken; the pictures alone would not tell
    // which path delivered them.
    EXPECT_NE(af.d.plainVideo, nullptr);
    ASSERT_EQ(af.d.frameCount, 3);
    kiv::Image img;
    // Frame 2 is empty and is asked for after frame 1 and after frame 3. In both cases it must
    // show frame 1, the one before it in the file and not the one loaded last.
    for (const int32_t n : {1, 2, 3, 2, 1, 3}) {
        kiv::AviImgLoad(af, *img, n, 0);
        ASSERT_EQ(img->bpp, c.bpp);
        // The loaded picture has its rows top down and unpadded, whatever the file's layout, so it
        // can be compared with pixels() byte by byte.
        EXPECT_EQ(std::vector<uint8_t>(img->data, img->data + img->size), pixels(n == 3 ? 3 : 1)) << "frame " << n;
    }
    kiv::AviImgLoad(af, *img, 1, 0);
    const std::vector<uint8_t> first = As24(*img);
    kiv::AviClose(af);
    ASSERT_TRUE(RunTool("ffmpeg -y -v error -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt bgr24 '" +
                        dir / "first.raw" + "'"));
    EXPECT_EQ(kiv_test::ReadBytes(dir / "first.raw"), first);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AviPlain,
                         testing::Values(PlainCase{"bottomUp24", 24, false}, PlainCase{"topDown24", 24, true},
                                         PlainCase{"bottomUp32", 32, false}, PlainCase{"topDown32", 32, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A write that would pass the 32-bit sizes is refused, and the file stays whole.
TEST(AviWriter, TooLargeKeepsTheFileValid) {
    TempDir dir;
    const std::string path = dir / "limit.avi";
    // The constructor's limit lets 64 KiB play the part of the 32-bit bound, so no huge file is
    // needed. A frame has 3072 bytes and 22 of them would be 67584, so the loop below must end
    // after 21 at the latest.
    kiv::AviWriter w(int64_t{64} * 1024);
    ASSERT_EQ(w.Create(path), kiv::AviResult::Ok);
    const int32_t s = AddVideoStream(w, "DIB ", 32, 32);
    const std::vector<uint8_t> frame(size_t{32} * 32 * 3, 77);
    int written = 0;
    kiv::AviResult r = kiv::AviResult::Ok;
    while ((r = w.Write(s, frame, 1, true)) == kiv::AviResult::Ok) ++written;
    EXPECT_EQ(r, kiv::AviResult::TooLarge);
    // Closing has to succeed after the refused write, and ffprobe must find just the frames whose
    // write returned Ok.
    ASSERT_EQ(w.Close(), kiv::AviResult::Ok);
    EXPECT_LE(kiv_test::ReadBytes(path).size(), 64U * 1024);
    EXPECT_EQ(Probe(path, "v:0", "stream=nb_read_frames"), std::to_string(written));
    EXPECT_EQ(Capture("ffmpeg -v error -i '" + path + "' -f null -"), "");
}

// PCM whose stream header gives no sample size is still counted in sample frames.
TEST(AviWriter, PcmWithoutSampleSize) {
    TempDir dir;
    const std::string path = dir / "pcm.avi";
    kiv::AviWriter w;
    ASSERT_EQ(w.Create(path), kiv::AviResult::Ok);
    // The format says PCM, mono, 8000 samples per second, 16 bits, 2 bytes per sample frame.
    const int32_t s = AddAudioStream(w, KivWaveFormat{1, 1, 8000, 16000, 2, 16, 0}, 8000);
    const std::vector<uint8_t> samples(2000, 0);
    // Each write passes 2000 bytes but declares one unit. Counting units would give 2; counting
    // bytes by the block size gives 4000 / 2 = 2000 sample frames.
    ASSERT_EQ(w.Write(s, samples, 1, true), kiv::AviResult::Ok);
    ASSERT_EQ(w.Write(s, samples, 1, true), kiv::AviResult::Ok);
    ASSERT_EQ(w.Close(), kiv::AviResult::Ok);
    AviFile af;
    kiv::AviOpen(af, path);
    EXPECT_EQ(af.d.sl.outFrames, 2000);
    kiv::Sound snd;
    // From 500 on, 1500 of the 2000 frames remain, so the load returns fewer than were asked for.
    kiv::AviSndLoad(af, *snd, 500, 2000, 0);
    EXPECT_EQ(snd->frames, 1500);
    kiv::AviClose(af);
}

// Audio that no decoder serves is dropped with the warning (9, 8): the video stays, the second
// reader is not asked, and a sound load is (9, 3).
TEST(AviRead, UndecodableAudioIsIgnored) {
    TempDir dir;
    const std::string path = dir / "odd.avi";
    kiv::AviWriter w;
    ASSERT_EQ(w.Create(path), kiv::AviResult::Ok);
    const int32_t video = AddVideoStream(w, "DIB ", 32, 32);
    // The format has a tag without a decoder and blocks of 4 bytes, so the 400 bytes written per
    // round below are 100 units.
    const int32_t audio = AddAudioStream(w, KivWaveFormat{0x1234, 1, 8000, 4000, 4, 4, 0}, 1000);
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(w.Write(video, std::vector<uint8_t>(size_t{32} * 32 * 3, 99), 1, true), kiv::AviResult::Ok);
        ASSERT_EQ(w.Write(audio, std::vector<uint8_t>(400, 0x11), 100, true), kiv::AviResult::Ok);
    }
    ASSERT_EQ(w.Close(), kiv::AviResult::Ok);
    AviFile af;
    kiv::AviOpen(af, path);
    // Opening succeeds and only leaves the pair of group and code behind as a warning, whereas the
    // sound load further down raises an error that ErrorOf catches.
    EXPECT_EQ(std::make_pair(kiv::GetWarningGroup(), kiv::GetWarningCode()), std::make_pair(9, 8));
    EXPECT_EQ(af.d.frameCount, 3);
    EXPECT_EQ(af.d.audio, nullptr);
    EXPECT_FALSE(af.d.ddAudio);
    EXPECT_EQ(ErrorOf([&] { kiv::AviSndLoad(af, *kiv::Sound{}, 0, 10, 0); }), std::make_pair(9, 3));
    kiv::AviClose(af);
    kiv::FFInfoRec info;
    kiv::AviInfo(path, info);
    // A tag that is no printable code is shown as a decimal number: 0x1234 is 4660.
    EXPECT_EQ(info.audioCompression, "(4660) Unknown codec");
    EXPECT_FALSE(info.audioReadable);
    EXPECT_TRUE(info.videoReadable);
}

TEST(AviTags, InfoList) {
    TempDir dir;
    const std::string path = dir / "tags.avi";
    UseCodec("DIB ");
    AviFile af;
    kiv::AviCreate(af, path, 10);
    // The text is longer than an item can hold and comes back cut to 255 characters.
    kiv::AviSetCustomInfo(af, "ICMT", std::string(300, 'c'));
    // A name of three characters and, on the next line, an empty text: neither leaves an item in
    // the list.
    kiv::AviSetCustomInfo(af, "ABC", "short tag");
    kiv::AviSetCustomInfo(af, "ICOP", "");
    kiv::AviSetCustomInfo(af, "ISBJ", "Subject");
    kiv::Image img;
    MakeFrame(img, 0);
    kiv::AviImgSave(af, *img);
    // A frame has been saved by now, so this tag comes too late and must not be found.
    kiv::AviSetCustomInfo(af, "IENG", "too late");
    kiv::AviClose(af);

    kiv::AviOpen(af, path);
    std::string text;
    kiv::AviGetCustomInfo(af, "ICMT", text);
    EXPECT_EQ(text, std::string(255, 'c'));
    kiv::AviGetCustomInfo(af, "ISBJ", text);
    EXPECT_EQ(text, "Subject");
    // The string still holds the text read before, so an empty result shows that a missing tag
    // clears it.
    for (const char* tag : {"IENG", "ABC ", "ICOP"}) {
        kiv::AviGetCustomInfo(af, tag, text);
        EXPECT_EQ(text, "") << tag;
    }
    kiv::AviClose(af);
    // Two items of 264 bytes behind the list type.
    const std::vector<uint8_t> bytes = kiv_test::ReadBytes(path);
    const std::string all(bytes.begin(), bytes.end());
    const size_t info = all.find("INFOICMT");
    ASSERT_NE(info, std::string::npos);
    // An item is 8 bytes of header and 256 of text, the 255 characters and a closing zero, which
    // makes 264. The second item therefore starts 264 bytes after the first.
    EXPECT_EQ(all.substr(info + 4 + 264, 4), "ISBJ");
    // The list's size stands in the four bytes before "INFO" and counts that type as well: 4 + 528
    // = 532, which fits its two low bytes.
    EXPECT_EQ(bytes[info - 4] | bytes[info - 3] << 8, 4 + 2 * 264);

    // Sound alone: no INFO list.
    const std::string sound = dir / "sound.avi";
    kiv::AviCreate(af, sound, 10);
    kiv::AviSetCustomInfo(af, "INAM", "name");
    kiv::Sound snd;
    kiv_test::MakeSine(*snd, 1000, kRate, 2);
    kiv::AviSndSave(af, *snd);
    kiv::AviClose(af);
    const std::vector<uint8_t> soundBytes = kiv_test::ReadBytes(sound);
    EXPECT_EQ(std::string(soundBytes.begin(), soundBytes.end()).find("INFO"), std::string::npos);
    kiv::AviOpen(af, sound);
    kiv::AviGetCustomInfo(af, "INAM", text);
    EXPECT_EQ(text, "");
    kiv::AviClose(af);

    // Sound first, frames after: the frames bring the list.
    kiv::AviCreate(af, sound, 10);
    kiv::AviSetCustomInfo(af, "INAM", "late name");
    kiv::AviSndSave(af, *snd);
    kiv::AviImgSave(af, *img);
    kiv::AviClose(af);
    kiv::AviOpen(af, sound);
    kiv::AviGetCustomInfo(af, "INAM", text);
    EXPECT_EQ(text, "late name");
    EXPECT_EQ(af.d.frameCount, 1);
    kiv::AviClose(af);
    EXPECT_EQ(Capture("ffmpeg -v error -i '" + sound + "' -f null -"), "");
}

// Odd item sizes of other writers are passed with their pad byte; ffmpeg's tags are found.
TEST(AviTags, OtherWriters) {
    TempDir dir;
    const std::string path = dir / "ff.avi";
    // "Artist" with its closing zero takes seven bytes, so its item is followed by a pad byte that
    // its size does not count.
    ASSERT_TRUE(
        RunTool("ffmpeg -y -v error -f lavfi -i testsrc=size=32x32:rate=5:duration=1 -c:v mjpeg -metadata "
                "title=Odd -metadata artist=Artist -metadata comment=Cmt '" +
                path + "'"));
    AviFile af;
    kiv::AviOpen(af, path);
    std::string text;
    kiv::AviGetCustomInfo(af, "IART", text);
    EXPECT_EQ(text, "Artist");
    kiv::AviGetCustomInfo(af, "ICMT", text);
    EXPECT_EQ(text, "Cmt");
    kiv::AviClose(af);
}

TEST(AviSound, SeekAndEnd) {
    TempDir dir;
    const std::string path = dir / "snd.avi";
    UseCodec("DIB ");
    WriteMovie(path, 24);
    AviFile af;
    kiv::AviOpen(af, path);
    const int32_t total = kRate * kFrames / 25;
    kiv::Sound whole, part;
    kiv::AviSndLoad(af, *whole, 0, total, 0);
    ASSERT_EQ(whole->frames, total);
    kiv::AviSndLoad(af, *part, 1234, 100, 0);
    ASSERT_EQ(part->frames, 100);
    // The sound is 16-bit mono: sample 1234 starts at byte 2468, and 100 samples are 200 bytes.
    EXPECT_EQ(std::memcmp(part->SndData, whole->SndData + ptrdiff_t{2} * 1234, 200), 0);
    // Past the end, and after the last frame was delivered: (9, 3), never old samples.
    EXPECT_EQ(ErrorOf([&] { kiv::AviSndLoad(af, *part, total + 10, 100, 0); }), std::make_pair(9, 3));
    // A failed load leaves the sound empty, although it held 100 frames before the call.
    EXPECT_EQ(part->frames, 0);
    // Only 50 frames are left here. The partial load is no error; the next one, which starts
    // exactly at the end, is.
    kiv::AviSndLoad(af, *part, total - 50, 100, 0);
    EXPECT_EQ(part->frames, 50);
    EXPECT_EQ(ErrorOf([&] { kiv::AviSndLoad(af, *part, total, 100, 1); }), std::make_pair(9, 3));
    kiv::AviClose(af);
}

// Sound of another format than the first is converted to the first one's.
TEST(AviSound, LaterSoundsTakeTheFirstFormat) {
    TempDir dir;
    const std::string path = dir / "two.avi";
    AviFile af;
    kiv::AviCreate(af, path, 10);
    kiv::Sound first, second;
    kiv_test::MakeSine(*first, 1000, kRate, 1);
    kiv_test::MakeSine(*second, 800, 8000, 2);
    kiv::AviSndSave(af, *first);
    kiv::AviSndSave(af, *second);
    // While writing, this field counts the sample frames written; it is read before AviClose ends
    // the movie.
    const int64_t written = af.d.sl.unitsRead;
    kiv::AviClose(af);
    // 800 frames at 8000 per second become 800 * 22050 / 8000 = 2205, so about 3205 are expected
    // in all. The margin of 2 allows for rounding in the rate conversion.
    EXPECT_NEAR(static_cast<double>(written), 1000 + 800.0 * kRate / 8000, 2);
    EXPECT_EQ(FfmpegSamples(path, dir), written);
    EXPECT_EQ(Probe(path, "a:0", "stream=sample_rate,channels"), std::to_string(kRate) + ",1");
}

TEST(AviDamage, ErrorPairs) {
    TempDir dir;
    EXPECT_EQ(ErrorOf([&] {
                  AviFile af;
                  kiv::AviOpen(af, dir / "missing.avi");
              }).first,
              10);
    // 5000 equal bytes contain no RIFF header, so the file opens but is turned down as not being
    // an AVI.
    kiv_test::WriteBytes(dir / "junk.avi", std::vector<uint8_t>(5000, 0x5A));
    EXPECT_EQ(ErrorOf([&] {
                  AviFile af;
                  kiv::AviOpen(af, dir / "junk.avi");
              }),
              std::make_pair(10, static_cast<int32_t>(kiv::AviResult::NotAvi)));
    EXPECT_EQ(ErrorOf([&] {
                  AviFile af;
                  kiv::AviCreate(af, dir / "no folder/new.avi", 25);
              }),
              std::make_pair(10, static_cast<int32_t>(kiv::AviResult::CannotOpen)));
    // An open or a create that fails must not leave a movie counted as open.
    EXPECT_EQ(kiv::AviOpenCount(), 0);

    const std::string path = dir / "movie.avi";
    UseCodec("cvid");
    WriteMovie(path, 24, false);
    AviFile af;
    kiv::AviOpen(af, path);
    kiv::Image img;
    // Frame 13 of 12. The handle survives this error and the missing sound below: the last frame
    // still loads afterwards.
    EXPECT_EQ(ErrorOf([&] { kiv::AviImgLoad(af, *img, kFrames + 1, 0); }), std::make_pair(9, 1));
    EXPECT_EQ(ErrorOf([&] { kiv::AviSndLoad(af, *kiv::Sound{}, 0, 10, 0); }), std::make_pair(9, 3));
    kiv::AviImgLoad(af, *img, kFrames, 0);
    kiv::AviClose(af);
    img = kiv::Image{};
    EXPECT_EQ(kiv::MemCount(), 0);
}

// Through the movie dispatch and the format table, by name.
TEST(AviDispatch, OpenAndCreateByName) {
    TempDir dir;
    const std::string path = dir / "d.avi";
    UseCodec("cvid");
    kiv::MviRec rec;
    kiv::MviCreate(rec, path, 10, 3);
    kiv::Image img;
    for (int32_t n = 0; n < 3; ++n) {
        MakeFrame(img, n);
        kiv::MviImgSave(rec, *img);
    }
    kiv::MviClose(rec);
    kiv::MviOpen(rec, path, K_AUTO, kiv::FileScan{});
    EXPECT_EQ(kiv::MviGetState(rec).frameCount, 3);
    kiv::MviImgLoad(rec, *img, 2, 0, nullptr);
    EXPECT_EQ(img->width, kW);
    // A position set makes that frame the next one.
    kiv::Image first, next;
    kiv::MviImgLoad(rec, *first, 1, 0, nullptr);
    // After frame 1 the next would be frame 2, the picture that img holds. Setting the position to
    // 1 must bring frame 1 again, which is why the result is compared with both.
    kiv::MviImgSetPos(rec, 1);
    kiv::MviImgLoad(rec, *next, 0, 0, nullptr);
    EXPECT_EQ(As24(*next), As24(*first));
    EXPECT_NE(As24(*next), As24(*img));
    kiv::MviClose(rec);
    kiv::FFInfoRec info;
    kiv::AviInfo(path, info);
    EXPECT_EQ(info.frames, 3);
    EXPECT_TRUE(info.videoReadable);
    EXPECT_EQ(info.videoCompression, "(cvid) Cinepak Codec");
}

// The universal handle writes and reads ".avi" with the tags that it was given.
TEST(AviDispatch, UniversalHandle) {
    TempDir dir;
    const std::string path = dir / "u.avi";
    UseCodec("MJPG");
    kiv::UniRec out;
    kiv::UniCreate(out, path);
    // Frame count, rate and tags are given before the first picture is saved.
    kiv::UniSetFrames(out, 4);
    kiv::UniSetFps(out, 12.5);
    kiv::UniAddCustomInfo(out, "ICOP", "Copyright");
    kiv::Image img;
    for (int32_t n = 0; n < 4; ++n) {
        MakeFrame(img, n);
        kiv::UniImgSave(out, *img);
    }
    kiv::Sound snd;
    kiv_test::MakeSine(*snd, 4000, 8000, 2);
    kiv::UniSndSave(out, *snd);
    kiv::UniClose(out);
    // 12.5 frames per second are reported as the fraction 25/2.
    EXPECT_EQ(Probe(path, "v:0", "stream=r_frame_rate,nb_read_frames"), "25/2,4");
    EXPECT_EQ(Output("ffprobe -v error -show_entries format_tags=copyright -of default=nw=1:nk=1 '" + path + "'"),
              "Copyright");

    kiv::QUniInfo info;
    // UniOpen below takes the record filled here, so the test cannot go on if this call fails.
    ASSERT_TRUE(kiv::UniInfo(path, info, 1, false, {}));
    EXPECT_EQ(info.formatId, kiv::format_id::kAvi);
    EXPECT_GT(info.maxDataRate, 0);
    kiv::UniRec in;
    kiv::UniOpen(in, info);
    kiv::UniImgLoad(in, *img, 4, 0);
    EXPECT_EQ(img->width, kW);
    kiv::Sound back;
    kiv::UniSndLoad(in, *back, 0, 4000, 0);
    EXPECT_EQ(back->frames, 4000);
    kiv::UniClose(in);
}

// A Cinepak frame as the second reader decodes it, written out to be looked at.
TEST(AviCinepak, FrameAsPng) {
    TempDir dir;
    const std::string path = dir / "c.avi";
    UseCodec("cvid");
    WriteMovie(path, 24, false);
    AviFile af;
    kiv::AviOpen(af, path);
    // Cinepak is served by the second reader even though the file is intact.
    EXPECT_TRUE(af.d.ddVideo);
    kiv::Image img;
    kiv::AviImgLoad(af, *img, 6, 0);
    kiv::AviClose(af);
    // The picture is kept only if this environment variable names a file; otherwise the test just
    // checks that the frame decodes. The image stays usable after AviClose.
    const char* keep = std::getenv("KIV_AVI_PNG");
    if (keep != nullptr) kiv::ImgSave(keep, *img, K_AUTO);
}

}  // namespace
