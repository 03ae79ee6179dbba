#include "formats/format_table.h"

#include <array>

#include "formats/still/ff_bay.h"
#include "formats/still/ff_bmp.h"
#include "formats/still/ff_pcx.h"
#include "formats/still/ff_pnm.h"
#include "formats/still/ff_ras.h"
#include "formats/still/ff_sgi.h"
#include "formats/still/ff_tga.h"

namespace kiv {
namespace {

using namespace format_id;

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
};

const FormatRoutines kNone{};

}  // namespace

const FormatRoutines& FFRoutines(int32_t formatId) {
    for (const FormatRoutines& row : kFormats)
        if (row.id == formatId) return row;
    return kNone;
}

}  // namespace kiv
