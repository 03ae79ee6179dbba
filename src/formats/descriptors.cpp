/*
 * Maps file names and format ids to rows of two constant tables, one for reading and one for
 * writing. FFFindDesc goes from a name's extension to a row and FFGetFmtID keeps just that row's
 * id, while FFCanSave and FFGetFlags start from an id and search through FindById. Both directions
 * get their table from FFDescTable, so the choice between reading and writing is made in one
 * place. No file is opened and the tables never change, so the calls need no order.
 */
#include "formats/descriptors.h"

#include <array>
#include <string>

namespace kiv {
namespace {

using namespace format_id;

// The second value of a row adds up format_flags: 9 is a still image (1 + 8), 11 a still image
// that may have several frames (1 + 2 + 8), 10 frames without sound (2 + 8), 20 sound only (4 +
// 16) and 26 frames with images and audio (2 + 8 + 16). Lookups stop at the first hit, so an
// extension listed twice would belong to the upper row.
constexpr std::array<QffDesc, 19> kReadTable{{
    {kHav, 26, ".hav", "HAV", "High quality Audio Video", "HAV, High quality Audio Video"},
    {kGif, 11, ".gif", "GIF", "Graphics Interchange Format", "GIF, Graphics Interchange Format"},
    {kBmp, 9, ".bmp.dib.rle", "BMP", "Windows Device Independent Bitmap", "BMP/DIB, Windows Device Independent Bitmap"},
    {kFlic, 10, ".flc.fli", "FLIC", "Autodesk FLIC", "FLIC/FLIC-Pro, Autodesk"},
    {kSun, 9, ".ras.sun.im1", "RGB", "Sun Raster Image", "RAS, Sun Raster Image"},
    {kSgi, 9, ".rgb.rgba.bw.sgi", "SGI", "Silicon Graphics Image", "RGB, Silicon Graphics Image"},
    {kPnm, 9, ".pnm.ppm.pgm", "PNM", "Portable Image", "PNM, Portable Image"},
    {kPcx, 9, ".pcx", "PCX", "Zsoft Paintbrush", "PCX, Zsoft Paintbrush"},
    {kPng, 9, ".png", "PNG", "Portable Network Graphics", "PNG, Portable Network Graphics"},
    {kAvi, 26, ".avi.ivf", "AVI", "Windows Audio Video Interleaved", "AVI, Windows Audio Video Interleaved"},
    {kWav, 20, ".wav", "WAV", "Windows Wave Sound", "WAV, Windows Wave Sound"},
    {kJpeg, 9, ".jpg.jpeg.jfif.jpe.J", "JPEG", "Joint Photographic Experts Group",
     "JPEG, Joint Photographic Experts Group"},
    {kTiff, 9, ".tif.tiff", "TIFF", "Tagged Image File Format", "TIFF, Tagged Image File Format"},
    {kMpeg, 26, ".mpg.mpeg.m1v.m2v.mpe.dat", "MPEG", "Moving Pictures Experts Group",
     "MPEG, Moving Pictures Experts Group"},
    {kTga, 9, ".tga", "TGA", "Truevision Targa", "TGA, Truevision Targa"},
    {kBay, 9, ".bay", "BAY", "Bayer Image", "BAY, Bayer Image"},
    {kXpm, 9, ".xpm", "XPM", "X PixMap", "XPM, X PixMap"},
    {kMpegAudio, 20, ".mp3.mp2.m2a.mpa", "MPA", "MPEG Audio Layer I/II/III", "MP3/MPA, MPEG Audio Layer I/II/III"},
    {kOgg, 20, ".ogg", "OGG", "Ogg Vorbis Audio", "OGG, Ogg Vorbis Audio"},
}};

// GIF and BAY have no row here, which is what makes FFCanSave false for them. Some extension lists
// are shorter too: .rle and .mp3 find a reader but no writer.
constexpr std::array<QffDesc, 17> kWriteTable{{
    {kAvi, 26, ".avi", "AVI", "Windows Audio Video Interleaved", "AVI, Windows Audio Video Interleaved"},
    {kBmp, 9, ".bmp.dib", "BMP", "Windows Device Independent Bitmap", "BMP/DIB, Windows Device Independent Bitmap"},
    {kFlic, 10, ".flc", "FLIC", "Autodesk FLIC", "FLIC/FLIC-Pro, Autodesk"},
    {kHav, 26, ".hav", "HAV", "High quality Audio Video", "HAV, High quality Audio Video"},
    {kJpeg, 9, ".jpg.jpeg", "JPEG", "Joint Photographic Experts Group", "JPEG, Joint Photographic Experts Group"},
    {kPcx, 9, ".pcx", "PCX", "Zsoft Paintbrush", "PCX, Zsoft Paintbrush"},
    {kPng, 9, ".png", "PNG", "Portable Network Graphics", "PNG, Portable Network Graphics"},
    {kTga, 9, ".tga", "TGA", "Truevision Targa", "TGA, Truevision Targa"},
    {kMpeg, 26, ".mpg.mpeg.m1v.m2v.dat", "MPEG", "Moving Pictures Experts Group",
     "MPEG, Moving Pictures Experts Group"},
    {kWav, 20, ".wav", "WAV", "Windows Wave Sound", "WAV, Windows Wave Sound"},
    {kSgi, 9, ".rgb.sgi", "SGI", "Silicon Graphics Image", "RGB, Silicon Graphics Image"},
    {kSun, 9, ".ras.sun.im1", "RGB", "Sun Raster Image", "RAS, Sun Raster Image"},
    {kPnm, 9, ".ppm.pnm", "PPM", "Portable PixelMap", "PPM, Portable PixelMap"},
    {kTiff, 9, ".tif.tiff", "TIFF", "Tagged Image File Format", "TIFF, Tagged Image File Format"},
    {kXpm, 9, ".xpm", "XPM", "X PixMap", "XPM, X PixMap"},
    {kMpegAudio, 20, ".mp2", "MPA", "MPEG Audio Layer II", "MP2, MPEG Audio Layer II"},
    {kOgg, 20, ".ogg", "OGG", "Ogg Vorbis Audio", "OGG, Ogg Vorbis Audio"},
}};

// Changes only A to Z, whatever the locale; the bytes of accented letters pass through as they
// are.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

const QffDesc* FindById(int32_t formatId, DescTable table) {
    for (const QffDesc& row : FFDescTable(table))
        if (row.id == formatId) return &row;
    return nullptr;
}

}  // namespace

// The span refers to a constant that lives as long as the program, so pointers to its rows stay
// valid.
std::span<const QffDesc> FFDescTable(DescTable table) {
    if (table == DescTable::Write) return kWriteTable;
    return kReadTable;
}

QffDesc FFFindDesc(std::string_view fileName, DescTable table) {
    const size_t point = fileName.rfind('.');
    const size_t slash = fileName.rfind('/');
    // Only a point after the last slash starts an extension: dir.d/file has none.
    if (point == std::string_view::npos || (slash != std::string_view::npos && point < slash)) return {};
    // With a point appended on both sides, a substring match finds exactly the listed elements.
    const std::string wanted = Lower(fileName.substr(point)) + ".";
    // photo.JPG gives .jpg. and matches the JPEG row, while photo.jp gives .jp. and matches
    // nothing. The row is lowered as well because the JPEG list holds a capital .J, which would
    // otherwise never match.
    for (const QffDesc& row : FFDescTable(table))
        if ((Lower(row.extensions) + ".").find(wanted) != std::string::npos) return row;
    return {};
}

int32_t FFGetFmtID(std::string_view fileName, DescTable table) { return FFFindDesc(fileName, table).id; }

bool FFCanSave(int32_t formatId) { return FindById(formatId, DescTable::Write) != nullptr; }

int32_t FFGetFlags(int32_t formatId, DescTable table) {
    const QffDesc* row = FindById(formatId, table);
    return row != nullptr ? row->flags : K_AUTO;
}

}  // namespace kiv
