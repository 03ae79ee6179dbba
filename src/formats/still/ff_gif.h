// GIF reader, versions 87a and 89a, still and animated. An open file keeps its own index of image
// positions and its own canvas, so that any number of files can be read at the same time and any
// order of loads and seeks gives the frames that reading from the start gives. The delays become
// a constant frame rate: each image is shown for a whole number of frames.
#pragma once

#include <cstdint>
#include <string>

#include "formats/ff_info.h"
#include "formats/mvi_file.h"
#include "formats/still/gif_canvas.h"
#include "formats/still/gif_stream.h"
#include "foundation/files.h"
#include "foundation/memory.h"
#include "kiv.h"

namespace kiv {

struct GifIndexEntry {
    int64_t position = 0;  // the image's first header byte
    int32_t repeats = 1;   // frames that the image stands for (during the scan: its delay)
};

// One open GIF file.
struct GIFFile {
    int32_t width = 0;  // the screen
    int32_t height = 0;
    int32_t bypp = 1;
    int32_t bpp = 8;
    int32_t frameCount = 0;
    int32_t imageCount = 0;
    int32_t currentFrame = 0;  // frames delivered since the open or the last rewind
    int32_t imageIndex = 0;    // images decoded
    int32_t repeatsLeft = 0;
    double fps = 0;
    int64_t fileSize = 0;
    int32_t background = -1;  // -1 without a global table
    bool paletteChanged = false;
    bool localPalette = false;
    bool partialImages = false;  // some image after the first does not cover the screen
    GifPalette palette{};        // of the current image

    GifScreen screen;
    Buffer<GifIndexEntry> index;
    GifCanvas canvas;
    OpenFile file;
};

// Reads the header and the global table, and indexes the first image only (quick) or every
// image. A file without an image opens without an error, with no frame.
void GIFOpen(GIFFile& gif, const std::string& name, bool quick);
// Delivers the next frame as an 8-bit image of the screen's size, and, when alpha is given, its
// alpha plane (0 where the current image is transparent, 255 elsewhere).
void GIFLoadNext(GIFFile& gif, Qimg& img, Qimg* alpha);
// Frame 0 is the next frame, frames count from 1; flags as in mvi_flags.
void GIFLoad(GIFFile& gif, Qimg& img, int32_t frame, int32_t flags, Qimg* alpha);
// Makes frame (from 1) the next one that GIFLoadNext delivers.
void GIFSetPos(GIFFile& gif, int32_t frame);
void GIFClose(GIFFile& gif);
void GIFInfo(const std::string& name, FFInfoRec& info, bool fullScan);
// The first frame of a file: open in quick mode, one frame, close.
void GIFLoadFirst(const std::string& name, Qimg& img, Qimg* alpha);
// The movie dispatch's file of a GIF: a full scan, then frames by number with their alpha plane.
Owned<MviFile> GIFMviOpen(const std::string& name, const FileScan& scan);

}  // namespace kiv
