// What the TGA, PCX and BMP codecs share: the per-file record that each opener fills from its
// header, and the steps that read and write rows and bodies.
#pragma once

#include <cstdint>
#include <string>

#include "formats/ff_info.h"
#include "foundation/files.h"
#include "foundation/memory.h"
#include "media/image.h"

namespace kiv {

struct ImgFile {
    OpenFile file;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bypp = 0;
    int32_t bpp = 0;  // as the image holds it: 15 for 16-bit TGA and BMP files
    int64_t fileSize = 0;
    int64_t palOffset = 0;
    int64_t palBytes = 0;
    int64_t dataOffset = 0;
    int32_t palEntryBytes = 0;  // TGA
    int32_t firstPalIndex = 0;  // TGA
    int64_t lineBytes = 0;      // stored bytes of one row, without padding
    int64_t planeBytes = 0;     // PCX: bytes from one colour plane of a line to the next
    bool compressed = false;
    bool supported = false;
    bool bottomUp = false;     // the first stored row is the bottom row
    bool rightToLeft = false;  // TGA: each row's first stored pixel is its rightmost
    bool os2 = false;          // BMP
};

// Opens the file for reading and takes its size.
void ImgFileOpen(ImgFile& f, const std::string& name);
// count bytes from offset; a file that ends before them is (6, 3).
Buffer<uint8_t> ImgFileRead(const ImgFile& f, int64_t offset, int64_t count, std::string_view blockName);
// Everything from the data offset to the end of the file, less tail bytes.
Buffer<uint8_t> ImgFileBody(const ImgFile& f, int64_t tail);
// Allocates the image for the record's geometry with zeroed pixels.
void ImgFileAlloc(const ImgFile& f, Qimg& img, int32_t bpp, std::string_view blockName);
// (6, 3) when the file is too short for height rows of line bytes, each followed by pad bytes; a
// loader tests it before it allocates the image.
void ImgFileCheckRows(const ImgFile& f, int64_t pad);
// (6, 3) when the file's data, packed at most ratio to one, cannot fill height rows of line
// bytes: the file is cut short, and a loader refuses it before it allocates the image.
void ImgFileCheckPacked(const ImgFile& f, int64_t ratio);
// Reads those rows into the start of each image row, bottom-up files from the bottom row up.
void ImgFileReadRows(const ImgFile& f, Qimg& img, int64_t pad);
// The geometry part of an Info routine.
void ImgFileInfo(const ImgFile& f, FFInfoRec& info, bool compressedText, bool hasVideo);

// The image's rows from the bottom row up, each followed by pad zero bytes.
void ImgWriteRows(const OpenFile& out, const Qimg& img, int64_t pad);
// Deletes an existing file and creates it.
void ImgCreate(OpenFile& out, const std::string& name);

inline constexpr const char* kRleText = "Run Length Encoding (RLE)";

}  // namespace kiv
