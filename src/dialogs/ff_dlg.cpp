/*
 * Asks for the options of one output format at a time. The FFDlg functions copy their fields into
 * a dialog record, run the dialog inside FormatDialog and copy the answer back only after OK.
 * Choose serves the lists of fixed values and AskNumber the single numbers, while the HAV and MPEG
 * functions fill records of their own.
 */
#include "dialogs/ff_dlg.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "dialogs/dlg_bit.h"
#include "dialogs/dlg_choose.h"
#include "dialogs/dlg_hav.h"
#include "dialogs/dlg_mpg.h"
#include "dialogs/dlg_one.h"
#include "foundation/errors.h"

namespace kiv {

namespace {
// The largest bit rates, in kilobits per second, that the 30-bit field of an MPEG-2 and the
// 18-bit field of an MPEG-1 sequence header hold in units of 400 bit/s.
constexpr int32_t kMpeg2RateLimit = 429496729;
// The largest 18-bit number, 262143, times 400 bit/s is 104857200 bit/s, so 104857 whole kilobits.
// The 30 bits hold 1073741823, which gives 429496729 in the same way.
constexpr int32_t kMpeg1RateLimit = 104857;
// Type codes from 2 up get the larger limit, 0 and 1 the smaller one.
constexpr int32_t kFirstMpeg2Type = 2;

// The body returns true when the user accepted. A failure inside it ends here: its text is shown
// in a box and the caller gets a plain result.
template <class Body>
bool FormatDialog(const char* name, Body&& body) {
    const bool ok = MonitoredProtected(name, std::forward<Body>(body));
    if (!NoError()) ErrorBox(GetErrorText());
    return ok;
}

using Choice = std::pair<const char*, int32_t>;

// A list must fit into the arrays of QdlgChooseData; the longest one here has 8 rows. The user
// picks a name, and the field gets the number paired with it.
bool Choose(const char* name, int32_t& field, const char* caption, std::initializer_list<Choice> choices) {
    return FormatDialog(name, [&] {
        QdlgChooseData data;
        data.caption = caption;
        for (const auto& [item, value] : choices) {
            data.items[data.count] = item;
            data.values[data.count] = value;
            ++data.count;
        }
        data.value = field;
        if (!DlgChoose(data)) return false;
        field = data.value;
        return true;
    });
}

bool AskNumber(const char* name, int32_t& field, QdlgOneData data) {
    return FormatDialog(name, [&] {
        data.value = field;
        if (!DlgOne(data)) return false;
        // The slider dialog works in doubles. The nearest whole number is stored, so 74.6 becomes
        // 75, where a plain cast would give 74.
        field = static_cast<int32_t>(std::lround(data.value));
        return true;
    });
}

QdlgOneData WholeNumbers(const char* caption, const char* title, int32_t lo, int32_t hi, int32_t page) {
    QdlgOneData data;
    data.caption = caption;
    data.title = title;
    data.min = lo;
    data.max = hi;
    data.step = 1;
    data.pageStep = page;
    data.decimals = 0;
    return data;
}

// RLE stands first in the lists although its value is 1; the field gets the value, not the row.
constexpr Choice kRle = {"RLE Compressed", 1};
constexpr Choice kUncompressed = {"Uncompressed", 0};
}  // namespace

bool FFDlgTGA(int32_t& rle) { return Choose("FFDlg.FFDlgTGA", rle, "TGA Compression", {kRle, kUncompressed}); }

bool FFDlgTIF(int32_t& compression) {
    // The values are the codes of TIFF's Compression tag, so they do not follow the rows: the
    // second row stores 5.
    return Choose("FFDlg.FFDlgTIF", compression, "TIFF Compression",
                  {{"Deflate (ZIP)", 32946},
                   {"LZW Compressed", 5},
                   {"JPEG DCT", 7},
                   {"PackBits (Macintosh RLE)", 32773},
                   {"CCITT modified Huffman RLE", 2},
                   {"CCITT Group 3 fax encoding", 3},
                   {"CCITT Group 4 fax encoding", 4},
                   {"Uncompressed", 1}});
}

bool FFDlgSGI(int32_t& rle) { return Choose("FFDlg.FFDlgSGI", rle, "SGI Compression", {kRle, kUncompressed}); }
bool FFDlgRAS(int32_t& rle) { return Choose("FFDlg.FFDlgRAS", rle, "RAS Compression", {kRle, kUncompressed}); }

bool FFDlgPNM(int32_t& ascii) {
    return Choose("FFDlg.FFDlgPNM", ascii, "PNM Format", {{"Binary Encoded", 0}, {"ASCII Encoded", 1}});
}

bool FFDlgJPG(int32_t& quality) {
    return AskNumber("FFDlg.FFDlgJPG", quality, WholeNumbers("JPEG Quality", "", 0, 100, 5));
}

bool FFDlgPNG(int32_t& level) {
    return AskNumber("FFDlg.FFDlgPNG", level, WholeNumbers("PNG Compression Level", "", 0, 9, 1));
}

// The caller sets the limits; FFSaveDlg passes 0 and 10.
bool FFDlgOGG(int32_t& quality, int32_t lo, int32_t hi) {
    return AskNumber("FFDlg.FFDlgOGG", quality, WholeNumbers("Ogg Vorbis Audio", "Quality", lo, hi, 1));
}

bool FFDlgHAV(int32_t& method, int32_t& keyFrameRate) {
    return FormatDialog("FFDlg.FFDlgHAV", [&] {
        QdlgHAVData data;
        data.caption = "HAV Settings";
        // Names and values pair up by index: FAST stores 1 and BEST stores 0.
        data.names = {"FAST Codec", "BEST Codec"};
        data.values = {1, 0};
        data.method = method;
        data.keyFrameEvery = keyFrameRate;
        if (!DlgHAV(data)) return false;
        method = data.method;
        keyFrameRate = data.keyFrameEvery;
        return true;
    });
}

bool FFDlgMPG(int32_t& type, int32_t& bitRate, int32_t& maxRate, int32_t& minRate, bool& constantRate,
              bool& qualityFlag, int32_t& aspectRatio) {
    return FormatDialog("FFDlg.FFDlgMPG", [&] {
        QdlgMPGData data;
        data.caption = "MPEG Compression";
        data.format = type;
        data.bitRate = bitRate;
        data.maxRate = maxRate;
        data.minRate = minRate;
        data.cbr = constantRate;
        data.rateLimit = type >= kFirstMpeg2Type ? kMpeg2RateLimit : kMpeg1RateLimit;
        data.hiQ = qualityFlag;
        data.aspect = aspectRatio;
        // The dialog edits data alone, so after Cancel all seven fields keep their values.
        if (!DlgMPG(data)) return false;
        type = data.format;
        bitRate = data.bitRate;
        maxRate = data.maxRate;
        minRate = data.minRate;
        constantRate = data.cbr;
        qualityFlag = data.hiQ;
        aspectRatio = data.aspect;
        return true;
    });
}

bool FFDlgMPA(int32_t& bitRate, int32_t lo, int32_t hi) {
    return FormatDialog("FFDlg.FFDlgMPA", [&] {
        QdlgBitRate data;
        data.caption = "MPEG Audio Bit Rate";
        data.minRate = lo;
        data.maxRate = hi;
        data.bitRate = bitRate;
        if (!DlgBit(data)) return false;
        bitRate = data.bitRate;
        return true;
    });
}

}  // namespace kiv
