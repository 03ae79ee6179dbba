// Files that ffmpeg, ImageMagick and sox write, in the variants that they write of the formats we
// read, are read through the universal handle as the peers decode them: every frame and every
// sample. A row names the program that makes the file and the one whose decoding it is held to.
// Where the peers disagree among themselves, the row's comment says which follows the format's
// own documentation; the variants that we refuse are listed at the end with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/movie/ff_mpg.h"
#include "formats/uni_output.h"
#include "formats/uni_source.h"
#include "foundation/errors.h"
#include "image_check.h"
#include "media/image.h"
#include "media/sound.h"
#include "sound_tools.h"
#include "test_util.h"

namespace {

using namespace kiv;
using kiv_test::TempDir;
using Bytes = std::vector<uint8_t>;

enum class Reference {
    FfmpegFrames,       // ffmpeg's frames, in showing order
    FfmpegWholeChunks,  // the same of the chunks that a file cut short holds whole (see PeerFrames)
    MagickFrames,       // ImageMagick's frames, composed as they are shown
    FfmpegSound,        // ffmpeg's samples
    SoxSound,           // sox's samples
    SoxCopiedSound,     // sox's samples of the sound stream, copied into a WAV file by ffmpeg
};

struct PeerFile {
    const char* name;  // with the extension that the file gets
    std::string make;  // the command; {} stands for the file
    Reference reference;
    int tolerance = 0;      // per colour channel, or per 16-bit sample
    int keepPercent = 100;  // the file cut short to this part of its bytes
};
void PrintTo(const PeerFile& f, std::ostream* out) { *out << f.name; }

std::string Expand(std::string command, const std::string& file) {
    for (size_t at = command.find("{}"); at != std::string::npos; at = command.find("{}", at + file.size()))
        command.replace(at, 2, "'" + file + "'");
    return command;
}

const std::string kPicture = "-size 37x23 -seed 7 plasma: -depth 8";
const std::string kAlpha = kPicture + " \\( -size 37x23 gradient: \\) -alpha off -compose CopyOpacity -composite";
const std::string kClip = "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.48";
const std::string kTone = "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.7";

std::string Magick(const std::string& options) { return "convert " + options + " {}"; }
std::string Ffmpeg(const std::string& options) { return "ffmpeg -nostdin -v error -y " + options + " {}"; }

// The picture's frames as R, G, B rows, one frame after the other. ffmpeg conceals a frame whose
// AVI chunk a file cut short holds only in part unless it is told to discard it; a RIFF chunk is
// as long as its header says, and one that the file does not hold whole is no frame.
Bytes PeerFrames(Reference reference, const std::string& file, const std::string& out) {
    const std::string discard = reference == Reference::FfmpegWholeChunks ? "-fflags +discardcorrupt " : "";
    const std::string command =
        reference != Reference::MagickFrames
            ? "ffmpeg -nostdin -v error -y " + discard + "-i '" + file +
                  "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 '" + out + "'"
            : "convert '" + file + "' -coalesce -auto-orient -alpha off -depth 8 'rgb:" + out + "'";
    if (kiv_test::Shell(command) != 0) return {};
    return kiv_test::ReadBytes(out);
}

// The sound as interleaved 16-bit samples of the channels given; sox without dither.
Bytes PeerSound(Reference reference, std::string file, const std::string& out, int32_t channels) {
    if (reference == Reference::SoxCopiedSound) {
        const std::string copy = out + ".wav";
        if (kiv_test::Shell("ffmpeg -nostdin -v error -y -i '" + file + "' -c:a copy '" + copy + "'") != 0) return {};
        file = copy;
    }
    const std::string command = reference == Reference::FfmpegSound
                                    ? "ffmpeg -nostdin -v error -y -i '" + file + "' -ac " + std::to_string(channels) +
                                          " -f s16le '" + out + "'"
                                    : "sox -D '" + file + "' -t raw -e signed-integer -b 16 -L '" + out + "'";
    if (kiv_test::Shell(command) != 0) return {};
    return kiv_test::ReadBytes(out);
}

void AppendRgb(const Qimg& img, Bytes& out) {
    for (int32_t y = 0; y < img.height; ++y)
        for (int32_t x = 0; x < img.width; ++x) {
            const kiv_test::Rgb p = kiv_test::PixelRgb(img, x, y);
            out.insert(out.end(), p.begin(), p.end());
        }
}

// Our samples as 16-bit ones, the top 16 bits of wider ones; 8-bit samples are unsigned.
Bytes As16(const SndRec& snd) {
    const auto count = static_cast<size_t>(snd.frames) * snd.format.channels;
    const auto bytes = static_cast<size_t>(snd.format.bitsPerSample / 8);
    Bytes out;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = snd.SndData + i * bytes;
        if (bytes == 1)
            out.insert(out.end(), {0, static_cast<uint8_t>(p[0] - 128)});
        else
            out.insert(out.end(), {p[bytes - 2], p[bytes - 1]});
    }
    return out;
}

int WorstByte(const Bytes& a, const Bytes& b) {
    int worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

int WorstSample(const Bytes& a, const Bytes& b) {
    int worst = 0;
    for (size_t i = 0; i + 1 < std::min(a.size(), b.size()); i += 2)
        worst = std::max(worst, std::abs(kiv_test::Sample16(&a[i]) - kiv_test::Sample16(&b[i])));
    return worst;
}

// MPEG-2 is read once the host switches it on.
class PeerFiles : public testing::TestWithParam<PeerFile> {
protected:
    void SetUp() override { MpgEnableMPEG2(true); }
};

TEST_P(PeerFiles, EveryFrameAndSampleAsThePeerDecodesIt) {
    const PeerFile& c = GetParam();
    TempDir dir;
    const std::string file = dir / c.name;
    ASSERT_EQ(kiv_test::Shell(Expand(c.make, file) + " >/dev/null"), 0) << Expand(c.make, file);
    if (c.keepPercent < 100) {
        const Bytes whole = kiv_test::ReadBytes(file);
        kiv_test::WriteBytes(
            file, Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(whole.size()) * c.keepPercent / 100));
    }
    QUniInfo info;
    ASSERT_TRUE(UniInfo(file, info, 1, false, {})) << file;
    UniRec uni;
    UniOpen(uni, info);
    if (c.reference != Reference::FfmpegSound && c.reference != Reference::SoxSound &&
        c.reference != Reference::SoxCopiedSound) {
        ASSERT_TRUE(info.video.readable);
        const int32_t frames = info.kind == UniKind::Single ? 1 : info.video.frames;
        Bytes ours;
        Image img;
        for (int32_t f = 1; f <= frames; ++f) {
            UniImgLoad(uni, *img, 0, 1);
            ASSERT_TRUE(NoError()) << "frame " << f;
            ASSERT_EQ(img->width, info.video.width);
            ASSERT_EQ(img->height, info.video.height);
            AppendRgb(*img, ours);
        }
        const Bytes theirs = PeerFrames(c.reference, file, dir / "peer.rgb");
        const size_t frameBytes = size_t{3} * static_cast<size_t>(info.video.width) * info.video.height;
        EXPECT_EQ(ours.size() / frameBytes, theirs.size() / frameBytes) << "frames";
        EXPECT_LE(WorstByte(ours, theirs), c.tolerance);
    } else {
        ASSERT_TRUE(info.audio.readable);
        Sound snd;
        UniSndLoad(uni, *snd, 0, info.audio.sampleFrames, 0);
        ASSERT_TRUE(NoError());
        EXPECT_EQ(snd->frames, info.audio.sampleFrames);
        const Bytes ours = As16(*snd);
        const Bytes theirs = PeerSound(c.reference, file, dir / "peer.pcm", snd->format.channels);
        EXPECT_EQ(ours.size(), theirs.size()) << "samples";
        EXPECT_LE(WorstSample(ours, theirs), c.tolerance);
    }
    UniClose(uni);
}

const PeerFile kFiles[] = {
    // TGA
    {"rgb.tga", Magick(kPicture), Reference::MagickFrames},
    {"rgba.tga", Magick(kAlpha), Reference::MagickFrames},
    {"rle.tga", Magick(kPicture + " -compress RLE"), Reference::MagickFrames},
    {"palette.tga", Magick(kPicture + " -colors 40 -type Palette"), Reference::MagickFrames},
    {"ff-bgr24.tga", Ffmpeg(kClip + " -frames:v 1 -pix_fmt bgr24"), Reference::FfmpegFrames},
    {"ff-bgra.tga", Ffmpeg(kClip + " -frames:v 1 -pix_fmt bgra"), Reference::FfmpegFrames},
    {"ff-rgb555.tga", Ffmpeg(kClip + " -frames:v 1 -pix_fmt rgb555le"), Reference::FfmpegFrames, 7},
    {"ff-pal8.tga", Ffmpeg(kClip + " -frames:v 1 -pix_fmt pal8"), Reference::FfmpegFrames},
    {"ff-rle.tga", Ffmpeg(kClip + " -frames:v 1 -pix_fmt bgr24 -rle 1"), Reference::FfmpegFrames},
    // PCX
    {"rgb.pcx", Magick(kPicture), Reference::MagickFrames},
    {"palette.pcx", Magick(kPicture + " -colors 40 -type Palette"), Reference::MagickFrames},
    {"ff-rgb24.pcx", Ffmpeg(kClip + " -frames:v 1 -pix_fmt rgb24"), Reference::FfmpegFrames},
    {"ff-pal8.pcx", Ffmpeg(kClip + " -frames:v 1 -pix_fmt pal8"), Reference::FfmpegFrames},
    {"ff-gray.pcx", Ffmpeg(kClip + " -frames:v 1 -pix_fmt gray"), Reference::FfmpegFrames},
    {"mono.pcx", Magick(kPicture + " -monochrome"), Reference::MagickFrames},
    {"sixteen.pcx", Magick(kPicture + " -colors 16 -type Palette"), Reference::MagickFrames},
    // BMP
    {"rgb.bmp", Magick(kPicture), Reference::MagickFrames},
    {"rgb3.bmp", Magick(kPicture + " -define bmp:format=bmp3"), Reference::MagickFrames},
    {"os2.bmp", Magick(kPicture + " -define bmp:format=bmp2"), Reference::MagickFrames},
    {"palette.bmp", Magick(kPicture + " -colors 40 -type Palette"), Reference::MagickFrames},
    {"sixteen.bmp", Magick(kPicture + " -colors 16 -type Palette"), Reference::MagickFrames},
    {"mono.bmp", Magick(kPicture + " -monochrome"), Reference::MagickFrames},
    {"rle8.bmp", Magick(kPicture + " -colors 40 -type Palette -compress RLE"), Reference::MagickFrames},
    {"ff-bgr24.bmp", Ffmpeg(kClip + " -frames:v 1 -pix_fmt bgr24"), Reference::FfmpegFrames},
    {"ff-rgb555.bmp", Ffmpeg(kClip + " -frames:v 1 -pix_fmt rgb555le"), Reference::FfmpegFrames, 7},
    {"ff-pal8.bmp", Ffmpeg(kClip + " -frames:v 1 -pix_fmt pal8"), Reference::FfmpegFrames},
    {"ff-monow.bmp", Ffmpeg(kClip + " -frames:v 1 -pix_fmt monow"), Reference::FfmpegFrames},
    {"ff-bgra.bmp", Ffmpeg(kClip + " -frames:v 1 -pix_fmt bgra"), Reference::FfmpegFrames},
    {"ff-rgb565.bmp", Ffmpeg(kClip + " -frames:v 1 -pix_fmt rgb565le"), Reference::FfmpegFrames, 7},
    {"ff-rgb444.bmp", Ffmpeg(kClip + " -frames:v 1 -pix_fmt rgb444le"), Reference::FfmpegFrames, 15},
    {"ff-gray.bmp", Ffmpeg(kClip + " -frames:v 1 -pix_fmt gray"), Reference::FfmpegFrames},
    {"rgba.bmp", Magick(kAlpha), Reference::MagickFrames},
    {"rgb565.bmp", Magick(kPicture + " -define bmp:subtype=RGB565"), Reference::MagickFrames, 7},
    {"argb1555.bmp", Magick(kAlpha + " -define bmp:subtype=ARGB1555"), Reference::MagickFrames, 7},
    // GIF
    {"still.gif", Magick(kPicture + " -colors 200"), Reference::MagickFrames},
    {"interlaced.gif", Magick(kPicture + " -colors 64 -interlace GIF"), Reference::MagickFrames},
    {"transparent.gif", Magick(kAlpha + " -colors 64"), Reference::MagickFrames},
    {"ff.gif", Ffmpeg(kClip), Reference::FfmpegFrames},
    {"anim.gif",
     "convert -delay 10 -size 32x24 xc:white -fill blue -draw 'rectangle 2,2 9,9' \\( +clone -fill red -draw "
     "'rectangle 12,4 20,12' \\) \\( +clone -fill green -draw 'circle 16,16 16,20' \\) -layers Optimize {}",
     Reference::MagickFrames},
    {"ff-palette.gif", Ffmpeg(kClip + " -filter_complex 'split[a][b];[a]palettegen[p];[b][p]paletteuse'"),
     Reference::FfmpegFrames},
    // PNM
    {"rgb.ppm", Magick(kPicture), Reference::MagickFrames},
    {"ascii.ppm", Magick(kPicture + " -compress none"), Reference::MagickFrames},
    {"grey.pgm", Magick(kPicture + " -colorspace gray"), Reference::MagickFrames},
    {"ascii.pgm", Magick(kPicture + " -colorspace gray -compress none"), Reference::MagickFrames},
    // PNG
    {"rgb.png", Magick(kPicture), Reference::MagickFrames},
    {"rgba.png", Magick(kAlpha), Reference::MagickFrames},
    {"deep.png", Magick(kPicture + " -depth 16"), Reference::MagickFrames},
    {"palette.png", Magick(kPicture + " -colors 40 -type Palette"), Reference::MagickFrames},
    {"grey.png", Magick(kPicture + " -colorspace gray"), Reference::MagickFrames},
    {"grey-alpha.png", Magick(kAlpha + " -colorspace gray -type GrayscaleAlpha"), Reference::MagickFrames},
    {"mono.png", Magick(kPicture + " -monochrome"), Reference::MagickFrames},
    {"palette-alpha.png", Magick(kAlpha + " -colors 40 -type PaletteAlpha"), Reference::MagickFrames},
    {"adam7.png", Magick(kPicture + " -interlace PNG"), Reference::MagickFrames},
    // 16-bit samples keep their high byte, which the PNG format allows; ffmpeg rounds.
    {"ff-rgb48.png", Ffmpeg(kClip + " -frames:v 1 -pix_fmt rgb48be"), Reference::FfmpegFrames, 1},
    {"ff-gray16.png", Ffmpeg(kClip + " -frames:v 1 -pix_fmt gray16be"), Reference::FfmpegFrames, 1},
    {"ff-ya8.png", Ffmpeg(kClip + " -frames:v 1 -pix_fmt ya8"), Reference::FfmpegFrames},
    // TIFF
    {"lzw.tif", Magick(kPicture + " -compress lzw"), Reference::MagickFrames},
    {"zip.tif", Magick(kAlpha + " -compress zip"), Reference::MagickFrames},
    // Colour map entries keep their high byte; ImageMagick rounds.
    {"palette.tif", Magick(kPicture + " -colors 40 -type Palette"), Reference::MagickFrames, 1},
    {"ff-rgb24.tif", Ffmpeg(kClip + " -frames:v 1 -pix_fmt rgb24"), Reference::FfmpegFrames},
    {"ff-packbits.tif", Ffmpeg(kClip + " -frames:v 1 -pix_fmt rgba -compression_algo packbits"),
     Reference::FfmpegFrames},
    {"ff-gray.tif", Ffmpeg(kClip + " -frames:v 1 -pix_fmt gray -compression_algo lzw"), Reference::FfmpegFrames},
    // JPEG
    {"baseline.jpg", Magick(kPicture + " -quality 90"), Reference::MagickFrames, 1},
    {"progressive.jpg", Magick(kPicture + " -quality 90 -interlace JPEG"), Reference::MagickFrames, 1},
    {"grey.jpg", Magick(kPicture + " -colorspace gray"), Reference::MagickFrames, 1},
    {"full.jpg", Magick(kPicture + " -sampling-factor 1x1"), Reference::MagickFrames, 1},
    {"ff.jpg", Ffmpeg(kClip + " -frames:v 1"), Reference::MagickFrames, 1},
    {"cmyk.jpg", Magick(kPicture + " -colorspace CMYK"), Reference::MagickFrames, 1},
    // SGI
    {"rgb.sgi", Magick(kPicture), Reference::MagickFrames},
    {"rle.sgi", Magick(kAlpha + " -compress RLE"), Reference::MagickFrames},
    {"grey.sgi", Magick(kPicture + " -colorspace gray"), Reference::MagickFrames},
    {"ff-rgb24.sgi", Ffmpeg(kClip + " -frames:v 1 -pix_fmt rgb24 -rle 0"), Reference::FfmpegFrames},
    // Sun raster
    {"rgb.ras", Magick(kPicture), Reference::MagickFrames},
    {"palette.ras", Magick(kPicture + " -colors 40 -type Palette"), Reference::MagickFrames},
    {"mono.ras", Magick(kPicture + " -monochrome"), Reference::MagickFrames},
    {"rgba.ras", Magick(kAlpha), Reference::MagickFrames},
    {"ff-bgr24.ras", Ffmpeg(kClip + " -frames:v 1 -pix_fmt bgr24"), Reference::FfmpegFrames},
    {"ff-rle.ras", Ffmpeg(kClip + " -frames:v 1 -pix_fmt pal8 -rle 1"), Reference::FfmpegFrames},
    // XPM
    {"picture.xpm", Magick(kPicture + " -colors 40"), Reference::MagickFrames},
    {"transparent.xpm", Magick(kAlpha + " -colors 40"), Reference::MagickFrames},
    // AVI
    {"mjpeg.avi", Ffmpeg(kClip + " -c:v mjpeg"), Reference::FfmpegFrames},
    {"huffyuv.avi", Ffmpeg(kClip + " -c:v huffyuv"), Reference::FfmpegFrames},
    {"cut.avi", Ffmpeg(kClip + " -c:v huffyuv"), Reference::FfmpegWholeChunks, 0, 61},
    {"adpcm.avi", Ffmpeg(kTone + " -c:a adpcm_ms"), Reference::FfmpegSound},
    {"mp3.avi", Ffmpeg(kTone + " -c:a libmp3lame"), Reference::FfmpegSound},
    {"u8.avi", Ffmpeg(kTone + " -c:a pcm_u8"), Reference::FfmpegSound},
    {"ima.avi", Ffmpeg(kTone + " -c:a adpcm_ima_wav"), Reference::SoxCopiedSound},
    {"ima-stereo.avi", Ffmpeg(kTone + " -ac 2 -c:a adpcm_ima_wav"), Reference::SoxCopiedSound},
    {"mp2.avi", Ffmpeg(kTone + " -c:a mp2"), Reference::FfmpegSound, 1},
    // MPEG
    {"mpeg1.mpg", Ffmpeg(kClip + " -c:v mpeg1video -bf 2"), Reference::FfmpegFrames, 2},
    {"mpeg2.mpg", Ffmpeg(kClip + " -c:v mpeg2video -bf 2 -f vob"), Reference::FfmpegFrames, 2},
    {"elementary.m1v", Ffmpeg(kClip + " -c:v mpeg1video"), Reference::FfmpegFrames, 2},
    {"sound.mpg", Ffmpeg(kTone + " -c:a mp2 -f mpeg"), Reference::FfmpegSound, 1},
    {"cut.mpg", Ffmpeg(kClip + " -c:v mpeg1video -bf 2"), Reference::FfmpegFrames, 2, 61},
    {"elementary.m2v", Ffmpeg(kClip + " -c:v mpeg2video"), Reference::FfmpegFrames, 2},
    // WAV
    {"s16.wav", "sox -n -r 22050 -c 2 -b 16 {} synth 0.7 sine 440 sine 660", Reference::SoxSound},
    {"u8.wav", "sox -n -r 11025 -c 1 -b 8 {} synth 0.7 sine 440", Reference::SoxSound, 0},
    // IMA ADPCM as sox decodes it, by the shifts and additions of the IMA's recommended practice;
    // ffmpeg multiplies instead and comes up to 28 off.
    {"ima.wav", "sox -n -r 22050 -c 1 -e ima-adpcm {} synth 0.7 sine 440", Reference::SoxSound},
    {"ima-stereo.wav", "sox -n -r 22050 -c 2 -e ima-adpcm {} synth 0.7 sine 440 sine 660", Reference::SoxSound},
    // sox and ffmpeg differ in the last, partial block of sox's MS ADPCM; we decode it as ffmpeg.
    {"ms-adpcm.wav", "sox -n -r 22050 -c 2 -e ms-adpcm {} synth 0.7 sine 440 sine 660", Reference::FfmpegSound},
    {"alaw.wav", "sox -n -r 8000 -c 1 -e a-law {} synth 0.7 sine 440", Reference::SoxSound},
    {"ulaw.wav", "sox -n -r 8000 -c 1 -e u-law {} synth 0.7 sine 440", Reference::SoxSound},
    {"gsm.wav", "sox -n -r 8000 -c 1 -e gsm-full-rate {} synth 0.7 sine 440", Reference::SoxSound},
    {"ff-s16.wav", Ffmpeg(kTone + " -c:a pcm_s16le"), Reference::FfmpegSound},
    {"ff-u8.wav", Ffmpeg(kTone + " -c:a pcm_u8"), Reference::FfmpegSound},
    {"ff-ima.wav", Ffmpeg(kTone + " -c:a adpcm_ima_wav"), Reference::SoxSound},
    {"ff-ima-stereo.wav", Ffmpeg(kTone + " -ac 2 -c:a adpcm_ima_wav"), Reference::SoxSound},
    {"ff-ms.wav", Ffmpeg(kTone + " -c:a adpcm_ms"), Reference::FfmpegSound},
    {"ff-alaw.wav", Ffmpeg(kTone + " -c:a pcm_alaw"), Reference::FfmpegSound},
    // Wider samples are compared in their top 16 bits, which ffmpeg keeps and sox rounds.
    {"s24.wav", "sox -n -r 22050 -c 2 -b 24 {} synth 0.7 sine 440 sine 660", Reference::FfmpegSound},
    {"s32.wav", "sox -n -r 22050 -c 1 -b 32 {} synth 0.7 sine 440", Reference::FfmpegSound},
    // Floating point rounded to 16 bits by another rounding than sox's.
    {"float.wav", "sox -n -r 22050 -c 1 -e floating-point {} synth 0.7 sine 440", Reference::SoxSound, 1},
    {"three.wav", "sox -n -r 22050 -c 3 -b 16 {} synth 0.7 sine 440 sine 550 sine 660", Reference::SoxSound},
    {"ff-s24.wav", Ffmpeg(kTone + " -c:a pcm_s24le"), Reference::FfmpegSound},
    {"ff-f32.wav", Ffmpeg(kTone + " -c:a pcm_f32le"), Reference::FfmpegSound},
    {"cut.wav", "sox -n -r 22050 -c 2 -b 16 {} synth 0.7 sine 440 sine 660", Reference::SoxSound, 0, 61},
    // MPEG audio
    // Decoded to floating point and rounded to 16 bits by another rounding than ffmpeg's.
    {"layer2.mp2", Ffmpeg(kTone + " -c:a mp2"), Reference::FfmpegSound, 1},
    {"cut.mp2", Ffmpeg(kTone + " -c:a mp2"), Reference::FfmpegSound, 1, 61},
    // Layer III without the encoder's delay and padding that its Info tag records, at the rates
    // of the three MPEG versions, in constant and variable bit rate.
    {"layer3.mp3", Ffmpeg(kTone + " -c:a libmp3lame"), Reference::FfmpegSound},
    {"stereo.mp3", Ffmpeg(kTone + " -ac 2 -ar 44100 -c:a libmp3lame -b:a 128k"), Reference::FfmpegSound},
    {"vbr.mp3", Ffmpeg(kTone + " -ac 2 -ar 32000 -c:a libmp3lame -q:a 2"), Reference::FfmpegSound},
    {"low.mp3", Ffmpeg(kTone + " -ar 8000 -c:a libmp3lame -q:a 6"), Reference::FfmpegSound},
    {"mpeg2.mp3", Ffmpeg(kTone + " -ac 2 -ar 16000 -c:a libmp3lame -b:a 32k"), Reference::FfmpegSound},
    {"cut.mp3", Ffmpeg(kTone + " -c:a libmp3lame"), Reference::FfmpegSound, 0, 61},
    {"untagged.mp3", Ffmpeg(kTone + " -c:a libmp3lame -write_xing 0"), Reference::FfmpegSound},
    // Ogg Vorbis
    // The last page's granule position ends the sound (Vorbis I, section A.2); ffmpeg delivers the
    // whole last packet, sox (libvorbisfile) ends where the granule position says, as we do.
    {"ff.ogg", Ffmpeg(kTone + " -c:a libvorbis"), Reference::SoxSound, 1},
    {"sox.ogg", "sox -n -r 44100 -c 2 {} synth 0.7 sine 440 sine 660", Reference::SoxSound, 1},
};

std::string TestName(const char* file) {
    std::string name = file;
    std::replace_if(
        name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerFiles, testing::ValuesIn(kFiles),
                         [](const auto& p) { return TestName(p.param.name); });

// What the peers write and we do not read, each with the reason. Such a file is described as
// not readable, or not at all, or its load fails: it never gives pixels with success.
struct Refused {
    const char* name;
    std::string make;
    int keepPercent = 100;
};
void PrintTo(const Refused& f, std::ostream* out) { *out << f.name; }

class RefusedFiles : public testing::TestWithParam<Refused> {};

TEST_P(RefusedFiles, AreNotReadAndSaySo) {
    const Refused& c = GetParam();
    TempDir dir;
    const std::string file = dir / c.name;
    ASSERT_EQ(kiv_test::Shell(Expand(c.make, file) + " >/dev/null"), 0) << Expand(c.make, file);
    if (c.keepPercent < 100) {
        const Bytes whole = kiv_test::ReadBytes(file);
        kiv_test::WriteBytes(
            file, Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(whole.size()) * c.keepPercent / 100));
    }
    QUniInfo info;
    if (!UniInfo(file, info, 1, false, {})) return;
    UniRec uni;
    UniOpen(uni, info);
    Image img;
    EXPECT_TRUE(kiv_test::ErrorOf([&] { UniImgLoad(uni, *img, 1, 0); }).first != 0);
    UniClose(uni);
}

const Refused kRefused[] = {
    // TGA image types 3 and 11 (grey): the reader takes colour-mapped and true-colour images only.
    {"ff-gray.tga", Ffmpeg(kClip + " -frames:v 1 -pix_fmt gray")},
    {"grey.tga", Magick(kPicture + " -type Grayscale")},
    // PCX with 1 bit per plane: the reader takes 8 bits per plane only.
    {"ff-monob.pcx", Ffmpeg(kClip + " -frames:v 1 -pix_fmt monob")},
    // PNM bitmaps (P1, P4) and samples of two bytes (a maximum above 255) are not read.
    {"mono.pnm", "convert " + kPicture + " -monochrome pbm:{}"},
    {"ascii-mono.pnm", "convert " + kPicture + " -monochrome -compress none pbm:{}"},
    {"deep.ppm", Magick(kPicture + " -depth 16")},
    // SGI with two bytes per channel.
    {"deep.sgi", Magick(kPicture + " -depth 16")},
    {"ff-rgb48.sgi", Ffmpeg(kClip + " -frames:v 1 -pix_fmt rgb48be")},
    // TIFF in tiles, in separate planes, in CMYK or floating point.
    {"tiled.tif", Magick(kPicture + " -define tiff:tile-geometry=16x16")},
    {"planes.tif", Magick(kPicture + " -interlace plane")},
    {"cmyk.tif", Magick(kPicture + " -colorspace cmyk")},
    {"float.tif", Magick(kPicture + " -depth 32 -define quantum:format=floating-point -compress zip")},
    // A PNG file cut short fails its checksums; ImageMagick and ffmpeg refuse it too.
    {"cut.png", Magick(kPicture), 61},
    // A JPEG file cut short: libjpeg's warning of the data's early end is our error, where
    // ImageMagick and ffmpeg show the rows that decoded and grey below them.
    {"cut.jpg", Magick(kPicture + " -quality 90"), 61},
};

INSTANTIATE_TEST_SUITE_P(Peers, RefusedFiles, testing::ValuesIn(kRefused),
                         [](const auto& p) { return TestName(p.param.name); });

}  // namespace
