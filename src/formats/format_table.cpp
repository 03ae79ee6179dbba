/*
 * Binds each format id to the functions of its format unit, so that dispatchers can call a reader,
 * writer or Info routine without naming the format. A caller asks FFRoutines for a row, tests the
 * pointer it needs and calls through it. Output settings travel separately: writerOptions hands
 * the fields of an FFSaveRec to the unit's setters, which receive no file or image. They therefore
 * have to run before the save or create call that they are meant for.
 */
#include "formats/format_table.h"

#include <array>

#include "formats/movie/ff_avi.h"
#include "formats/movie/ff_flc.h"
#include "formats/movie/ff_hav.h"
#include "formats/movie/ff_mpg.h"
#include "formats/movie/ff_ogg.h"
#include "formats/movie/ff_wav.h"
#include "formats/still/ff_bay.h"
#include "formats/still/ff_bmp.h"
#include "formats/still/ff_gif.h"
#include "formats/still/ff_jpg.h"
#include "formats/still/ff_pcx.h"
#include "formats/still/ff_png.h"
#include "formats/still/ff_pnm.h"
#include "formats/still/ff_ras.h"
#include "formats/still/ff_sgi.h"
#include "formats/still/ff_tga.h"
#include "formats/still/ff_tif.h"
#include "formats/still/ff_xpm.h"

namespace kiv {
namespace {

using namespace format_id;

// Each id occurs once, so the order of the rows does not matter, but the designated initializers
// must follow the order of the fields in FormatRoutines. The lambdas capture nothing, which lets
// them convert to plain function pointers. codec means something else in each row: a switch for
// TGA, Sun and PNM, a value passed on unchanged for SGI, PNG and TIFF. GIF fills loadAlpha in
// place of load, and both MPEG rows fill scanInfo in place of info, so a caller has to look at
// both members of such a pair.
const std::array kFormats{
    FormatRoutines{.id = kTga,
                   .load = TGALoad_,
                   .save = TGASave_,
                   .info = TGAInfo,
                   .writerOptions = [](const FFSaveRec& s) { TGASetRLE(s.codec != 0); }},
    FormatRoutines{.id = kPcx, .load = PCXLoad_, .save = PCXSave_, .info = PCXInfo},
    FormatRoutines{.id = kBmp, .load = DIBLoad_, .save = DIBSave_, .info = DIBInfo},
    FormatRoutines{.id = kSgi,
                   .load = SGILoad,
                   .save = SGISave,
                   .info = SGIInfo,
                   .writerOptions = [](const FFSaveRec& s) { SGISetRLE(s.codec); }},
    FormatRoutines{.id = kSun,
                   .load = RASLoad,
                   .save = RASSave,
                   .info = RASInfo,
                   .writerOptions = [](const FFSaveRec& s) { RASSetRLE(s.codec != 0); }},
    FormatRoutines{.id = kPnm,
                   .load = PNMLoad,
                   .save = PNMSave,
                   .info = PNMInfo,
                   .writerOptions = [](const FFSaveRec& s) { PNMSetAscii(s.codec != 0); }},
    FormatRoutines{.id = kBay, .load = BayLoad, .info = BayInfo},
    FormatRoutines{.id = kGif,
                   .loadAlpha = GIFLoadFirst,
                   .info = [](const std::string& n, FFInfoRec& i) { GIFInfo(n, i, true); },
                   .open = GIFMviOpen},
    FormatRoutines{.id = kXpm, .load = XPMLoad, .save = XPMSave, .info = XPMInfo},
    FormatRoutines{.id = kJpeg,
                   .load = JPGLoad,
                   .save = JPGSave,
                   .info = JPGInfo,
                   .writerOptions = [](const FFSaveRec& s) { JPGSetQuality(s.quality); }},
    FormatRoutines{.id = kPng,
                   .load = PNGLoad,
                   .save = PNGSave,
                   .info = PNGInfo,
                   .writerOptions = [](const FFSaveRec& s) { PNGSetCompressionLevel(s.codec); }},
    FormatRoutines{.id = kTiff,
                   .load = TIFLoad,
                   .save = TIFSave,
                   .info = TIFInfo,
                   .writerOptions = [](const FFSaveRec& s) { TIFSetCompression(s.codec); }},
    FormatRoutines{.id = kWav, .info = WAVInfo, .open = WAVOpenFile, .create = WAVCreateFile},
    FormatRoutines{.id = kOgg,
                   .info = OggInfo,
                   .open = OggOpenFile,
                   .create = OggCreateFile,
                   .writerOptions = [](const FFSaveRec& s) { OggSetQuality(s.audioQuality); }},
    FormatRoutines{
        .id = kAvi, .info = AviInfo, .open = AviOpenFile, .create = AviCreateFile, .writerOptions = AviWriterOptions},
    FormatRoutines{.id = kFlic, .info = FLCInfo, .open = FLCOpen, .create = FLCCreate},
    FormatRoutines{
        .id = kHav, .info = HAVInfo, .open = HAVOpen, .create = HAVCreate, .writerOptions = HAVWriterOptions},
    FormatRoutines{.id = kMpeg,
                   .scanInfo = MpgInfo,
                   .open = MpgOpenFile,
                   .create = MpgCreateFile,
                   .writerOptions = MpgWriterOptions},
    FormatRoutines{.id = kMpegAudio,
                   .scanInfo = MpgInfo,
                   .open = MpaOpenFile,
                   .create = MpaCreateFile,
                   .writerOptions = MpaWriterOptions},
};

// A static object, so that FFRoutines can return a reference for an unknown id too.
const FormatRoutines kNone{};

}  // namespace

// The result is never a null row, yet no row fills every pointer, so the one needed must be tested
// before the call. For kBay, load and info are set while save, open and create are null.
const FormatRoutines& FFRoutines(int32_t formatId) {
    for (const FormatRoutines& row : kFormats)
        if (row.id == formatId) return row;
    return kNone;
}

}  // namespace kiv
