#include "platform/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <iconv.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

namespace kiv {
namespace {

constexpr int32_t kDefaultCell = 16;
constexpr int64_t kMaxCell = 16384;  // in pixels; a glyph's bitmap stays small enough to render
constexpr const char* kDefaultFace = "Arial";

// Windows-1252 from 0x80 to 0x9F; every other byte is its own Latin-1 code point, and so are the
// five bytes that the code page leaves undefined.
constexpr char32_t kCp1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                  0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// The Windows code pages of the character sets other than the Western one.
const char* CodePage(int32_t charset) {
    switch (charset) {
        case 128: return "CP932";
        case 129: return "CP949";
        case 134: return "CP936";
        case 136: return "CP950";
        case 161: return "CP1253";
        case 162: return "CP1254";
        case 163: return "CP1258";
        case 177: return "CP1255";
        case 178: return "CP1256";
        case 186: return "CP1257";
        case 204: return "CP1251";
        case 222: return "CP874";
        case 238: return "CP1250";
        default: return nullptr;
    }
}

std::u32string FromCp1252(std::string_view text) {
    std::u32string codes;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        codes.push_back(byte >= 0x80 && byte < 0xA0 ? kCp1252[byte - 0x80] : byte);
    }
    return codes;
}

// The code points of text in the character set's code page; a byte that the code page cannot
// read becomes a question mark.
std::u32string CodePoints(std::string_view text, int32_t charset) {
    const char* page = CodePage(charset);
    if (page == nullptr) return FromCp1252(text);
    const iconv_t converter = iconv_open("UTF-32LE", page);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv's value for failure
    if (converter == reinterpret_cast<iconv_t>(-1)) return FromCp1252(text);
    std::u32string codes;
    std::string in(text);
    char* inPtr = in.data();
    size_t inLeft = in.size();
    while (inLeft > 0) {
        unsigned char out[4];
        char* outPtr = reinterpret_cast<char*>(out);
        size_t outLeft = sizeof out;
        const size_t done = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
        if (outLeft == 0) {
            codes.push_back(out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24);
        } else if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            codes.push_back(U'?');
            ++inPtr;
            --inLeft;
        }
    }
    iconv_close(converter);
    return codes;
}

struct FaceFile {
    std::string file, family;
    int index = 0;
    bool bold = false, italic = false;
};

using Pattern = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;

// Fontconfig's configuration with the list of fonts, loaded once and freed when the library is
// unloaded.
FcConfig* Config() {
    static const std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcInitLoadConfigAndFonts(),
                                                                              FcConfigDestroy);
    return config.get();
}

// The face that fontconfig chooses for a family (the default family when empty) and style.
std::optional<FaceFile> Choose(const std::string& family, bool bold, bool italic) {
    FcConfig* config = Config();
    if (config == nullptr) return std::nullopt;
    const Pattern pattern(FcPatternCreate(), FcPatternDestroy);
    if (!family.empty()) FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const Pattern match(FcFontMatch(config, pattern.get(), &result), FcPatternDestroy);
    FcChar8* file = nullptr;
    FcChar8* name = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
    FaceFile face;
    face.file = reinterpret_cast<const char*>(file);
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &name) == FcResultMatch) {
        face.family = reinterpret_cast<const char*>(name);
    }
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &face.index);
    FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match.get(), FC_SLANT, 0, &slant);
    face.bold = weight >= FC_WEIGHT_DEMIBOLD;
    face.italic = slant != FC_SLANT_ROMAN;
    return face;
}

// A family that fontconfig knows gives a face of that name or of a family that it stands in for
// (Liberation Sans for Arial); one that it does not know gives the default family's face, and
// is then replaced by Arial.
std::optional<FaceFile> ChooseOrDefault(const std::string& family, bool bold, bool italic) {
    std::optional<FaceFile> face = Choose(family, bold, italic);
    if (!face || strcasecmp(face->family.c_str(), family.c_str()) == 0) return face;
    const std::optional<FaceFile> fallback = Choose("", bold, italic);
    if (fallback && fallback->family == face->family) return Choose(kDefaultFace, bold, italic);
    return face;
}

struct Library {
    FT_Library handle = nullptr;
    Library() {
        if (FT_Init_FreeType(&handle) != 0) handle = nullptr;
    }
    ~Library() {
        if (handle != nullptr) FT_Done_FreeType(handle);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

struct Face {
    FT_Face handle = nullptr;
    Face(FT_Library library, const FaceFile& file) {
        if (FT_New_Face(library, file.file.c_str(), file.index, &handle) != 0) handle = nullptr;
    }
    ~Face() {
        if (handle != nullptr) FT_Done_Face(handle);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
};

// Vertical metrics in pixels, and the scale from font units.
struct Metrics {
    int32_t ascent = 0, descent = 0;
    double scale = 0;
};

// Sizes the face for the requested height. The cell is the face's Windows ascent and descent.
bool SetSize(FT_Face face, int32_t height, Metrics& metrics) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const bool windows = os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0;
    const double ascent = windows ? os2->usWinAscent : face->ascender;
    const double descent = windows ? os2->usWinDescent : -face->descender;
    if (face->units_per_EM == 0 || ascent + descent <= 0) return false;
    const int64_t cell = height == 0 ? kDefaultCell : height;
    const double em =
        cell > 0 ? static_cast<double>(cell) * face->units_per_EM / (ascent + descent) : -static_cast<double>(cell);
    if (FT_Set_Char_Size(face, 0, std::lround(em * 64), 72, 72) != 0) return false;
    metrics.scale = em / face->units_per_EM;
    if (cell > 0) {
        metrics.ascent = static_cast<int32_t>(std::lround(static_cast<double>(cell) * ascent / (ascent + descent)));
        metrics.descent = static_cast<int32_t>(cell - metrics.ascent);
    } else {
        metrics.ascent = static_cast<int32_t>(std::lround(ascent * metrics.scale));
        metrics.descent = static_cast<int32_t>(std::lround(descent * metrics.scale));
    }
    return true;
}

void SetBit(TextBitmap& out, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= out.width || y >= out.height) return;
    out.bits[static_cast<size_t>(y * out.stride + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// Draws a rendered glyph with its top-left pixel at (x, y).
void Draw(TextBitmap& out, const FT_Bitmap& bitmap, int64_t x, int64_t y) {
    const auto rows = static_cast<int32_t>(bitmap.rows);
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t from = bitmap.pitch >= 0 ? r : rows - 1 - r;
        const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(from) * bitmap.pitch;
        for (uint32_t c = 0; c < bitmap.width; ++c) {
            if ((row[c / 8] & (0x80 >> (c % 8))) != 0) SetBit(out, x + c, y + r);
        }
    }
}

// A stroke across the text, its top `top` pixels below the cell's top.
void Stroke(TextBitmap& out, int64_t top, int64_t thickness) {
    top = std::clamp<int64_t>(top, 0, std::max<int64_t>(out.height - thickness, 0));
    for (int64_t y = top; y < top + thickness; ++y)
        for (int64_t x = 0; x < out.extentX; ++x) SetBit(out, x, y);
}

// The face that a font request names, sized, with the glyph of one code point at a time loaded in
// the request's style; its advance is known before any glyph is rendered.
class StyledFace {
public:
    explicit StyledFace(const FontRequest& font)
        : font_(font), file_(ChooseOrDefault(font.face, font.bold, font.italic)) {
        if (file_ && library_.handle != nullptr) face_.emplace(library_.handle, *file_);
        ok_ = face_ && face_->handle != nullptr && SetSize(face_->handle, font.height, metrics_) &&
              metrics_.ascent + int64_t{metrics_.descent} <= kMaxCell;
    }
    // False when no face can be loaded or the cell is higher than 16384 pixels.
    bool ok() const { return ok_; }
    FT_Face face() const { return face_->handle; }
    const Metrics& metrics() const { return metrics_; }
    FT_GlyphSlot Load(char32_t code) const {
        FT_Face f = face_->handle;
        if (FT_Load_Glyph(f, FT_Get_Char_Index(f, code), FT_LOAD_TARGET_MONO) != 0) return nullptr;
        if (font_.bold && !file_->bold) FT_GlyphSlot_Embolden(f->glyph);
        if (font_.italic && !file_->italic) FT_GlyphSlot_Oblique(f->glyph);
        return f->glyph;
    }
    // The pen's advance over the text, in 1/64 pixel.
    int64_t Advance(std::u32string_view codes) const {
        int64_t pen = 0;
        for (const char32_t code : codes)
            if (const FT_GlyphSlot slot = Load(code)) pen += slot->advance.x;
        return pen;
    }

private:
    const FontRequest& font_;
    std::optional<FaceFile> file_;
    Library library_;
    std::optional<Face> face_;
    Metrics metrics_;
    bool ok_ = false;
};

// The extent and the geometry of the bitmap; false when the bitmap would exceed 31 bits of pixels.
bool Extent(const StyledFace& face, std::u32string_view codes, TextBitmap& out) {
    out = TextBitmap{};
    out.extentX = static_cast<int32_t>(std::min<int64_t>((face.Advance(codes) + 63) / 64, INT32_MAX));
    out.extentY = face.metrics().ascent + face.metrics().descent;
    out.stride = static_cast<int32_t>((int64_t{out.extentX} + 7) / 8);
    out.stride = static_cast<int32_t>((int64_t{out.stride} + 3) / 4 * 4);
    out.width = out.extentX > 0 ? static_cast<int32_t>(std::min<int64_t>(int64_t{out.stride} * 8, INT32_MAX)) : 0;
    out.height = out.width > 0 ? out.extentY : 0;
    return int64_t{out.width} * out.height <= INT32_MAX;
}

}  // namespace

bool MeasureText(const FontRequest& font, std::string_view text, int32_t& extentX, int32_t& extentY) {
    extentX = extentY = 0;
    const StyledFace face(font);
    if (!face.ok()) return false;
    TextBitmap geometry;
    Extent(face, CodePoints(text, font.charset), geometry);
    extentX = geometry.extentX;
    extentY = geometry.extentY;
    return true;
}

bool RenderText(const FontRequest& font, std::string_view text, TextBitmap& out) {
    const StyledFace face(font);
    if (!face.ok()) return false;
    const std::u32string codes = CodePoints(text, font.charset);
    // The size is known, and refused, before the first glyph is rendered.
    if (!Extent(face, codes, out)) return false;
    out.bits.assign(static_cast<size_t>(out.stride) * out.height, 0);
    const Metrics& metrics = face.metrics();
    int64_t pen = 0;  // 1/64 pixel
    for (const char32_t code : codes) {
        const FT_GlyphSlot slot = face.Load(code);
        if (slot == nullptr) continue;
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0)
            Draw(out, slot->bitmap, pen / 64 + slot->bitmap_left, int64_t{metrics.ascent} - slot->bitmap_top);
        pen += slot->advance.x;
    }
    const FT_Face f = face.face();
    const int64_t lineThickness = std::max<int64_t>(1, std::lround(f->underline_thickness * metrics.scale));
    if (font.underline) {
        Stroke(out, metrics.ascent - std::lround(f->underline_position * metrics.scale) - lineThickness / 2,
               lineThickness);
    }
    if (font.strikeout) {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
        const double position = os2 != nullptr ? os2->yStrikeoutPosition : f->ascender / 3.0;
        const int64_t thickness =
            os2 != nullptr ? std::max<int64_t>(1, std::lround(os2->yStrikeoutSize * metrics.scale)) : lineThickness;
        Stroke(out, metrics.ascent - std::lround(position * metrics.scale), thickness);
    }
    return true;
}

}  // namespace kiv
