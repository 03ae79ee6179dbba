/*
 * Reads and writes XPM text. Decoding cuts the text into strings, takes the sizes from the first,
 * builds a table from pixel characters to colours from the next ones, and looks up every pixel of
 * the rows that follow. Encoding does the reverse: it numbers the distinct colours, then spells
 * each number in pixel characters. The file functions add opening, an early check of the
 * signature, and naming of the C array. Colours travel as 0xRRGGBB, while pixels in memory are
 * blue, green, red.
 */
#include "companion/xpm.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace kiv {
namespace {

constexpr std::string_view kSignature = "/* XPM */";
constexpr std::string_view kSignature2 = "! XPM2";  // the older form: plain lines, no C syntax
constexpr int32_t kMaxCharsPerPixel = 8;            // a pixel's characters make one 64-bit key
// Pixel characters: the printable ones but the quote and the backslash.
constexpr std::string_view kPixelChars =
    " .XoO+@#$%&*=-;:>,<1234567890qwertyuipasdfghjklzxcvbnmMNBVCZASDFGHJKLPIUYTREWQ!~^/()_`'][{}|?";

// The quoted strings of the text, in order, passing over comments and all between strings; or,
// in the older form, its lines.
class XpmStrings {
public:
    XpmStrings(std::string_view text, bool lines) : text_(text), lines_(lines) {}

    bool Next(std::string& out) {
        out.clear();
        if (lines_) return Line(out);
        while (pos_ < text_.size()) {
            if (text_.substr(pos_, 2) == "/*") {
                const size_t end = text_.find("*/", pos_ + 2);
                pos_ = end == std::string_view::npos ? text_.size() : end + 2;
            } else if (text_[pos_++] == '"') {
                return Quoted(out);
            }
        }
        return false;
    }

private:
    bool Line(std::string& out) {
        if (pos_ >= text_.size()) return false;
        // Without a final newline find gives npos, and min turns it into the end of the text; pos_
        // then passes the end and the next call returns false.
        const size_t end = std::min(text_.find('\n', pos_), text_.size());
        out = text_.substr(pos_, end - pos_);
        if (out.ends_with('\r')) out.pop_back();
        pos_ = end + 1;
        return true;
    }

    // Starts after the opening quote. A backslash makes the next character literal, so \" does not
    // end the string. False means that the closing quote never came.
    bool Quoted(std::string& out) {
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c == '"') return true;
            if (c == '\\' && pos_ < text_.size()) c = text_[pos_++];
            out += c;
        }
        return false;
    }

    std::string_view text_;
    bool lines_;
    size_t pos_ = 0;
};

std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> words;
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t start = s.find_first_not_of(" \t", pos);
        if (start == std::string_view::npos) break;
        const size_t end = std::min(s.find_first_of(" \t", start), s.size());
        words.push_back(s.substr(start, end - start));
        pos = end;
    }
    return words;
}

bool ToInt(std::string_view word, int64_t& value) {
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be a number: "12x" is refused, although from_chars would accept its
    // first two characters.
    return error == std::errc{} && end == word.data() + word.size();
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// "#" with 1 to 4 hexadecimal digits per channel, each scaled to 8 bits (rounded down).
std::optional<uint32_t> HexColour(std::string_view hex) {
    // Three channels of 1 to 4 digits give lengths of 3, 6, 9 or 12. The limit also keeps the
    // shift below within 32 bits, at 16 at most.
    if (hex.empty() || hex.size() % 3 != 0 || hex.size() > 12) return std::nullopt;
    const size_t digits = hex.size() / 3;
    const uint32_t max = (1U << (4 * digits)) - 1;
    uint32_t rgb = 0;
    for (size_t channel = 0; channel < 3; ++channel) {
        uint32_t v = 0;
        const char* first = hex.data() + channel * digits;
        const auto [end, error] = std::from_chars(first, first + digits, v, 16);
        if (error != std::errc{} || end != first + digits) return std::nullopt;
        // "#F80" has one digit per channel and max 15: F gives 15 * 255 / 15 = 255, 8 gives 136
        // and 0 gives 0, so the result is 0xFF8800.
        rgb = rgb << 8 | v * 255 / max;
    }
    return rgb;
}

std::optional<uint32_t> ColourValue(std::string_view value) {
    if (EqualNoCase(value, "none")) return 0;  // transparent: the pixels have no alpha
    if (value.starts_with('#')) return HexColour(value.substr(1));
    return XpmNamedColour(value);
}

// A colour line's value, from the text after its pixel characters: the colour visual's ("c"), else
// grey scale, four-level grey or mono.
std::optional<uint32_t> LineColour(std::string_view text) {
    // "s" is a key but not a preferred one: its words must be collected apart, or they would be
    // taken for part of the value before it, yet they never supply the colour.
    constexpr std::array<std::string_view, 4> kPreferred = {"c", "g", "g4", "m"};
    constexpr std::array<std::string_view, 5> kKeys = {"c", "g", "g4", "m", "s"};
    const std::vector<std::string_view> words = Words(text);
    std::array<std::string, kKeys.size()> values;
    std::string* current = nullptr;
    for (const std::string_view word : words) {
        const auto* key = std::ranges::find(kKeys, word);
        if (key != kKeys.end()) {
            current = &values[static_cast<size_t>(key - kKeys.begin())];
            current->clear();
        } else if (current != nullptr) {
            // A colour name may be several words, so "c light grey" collects "light grey" under
            // "c".
            if (!current->empty()) *current += ' ';
            *current += word;
        } else {
            return std::nullopt;
        }
    }
    // The first key with a value decides. If that value is not a known colour, the result is
    // empty, and the other keys are not tried.
    for (size_t i = 0; i < kPreferred.size(); ++i)
        if (!values[i].empty()) return ColourValue(values[i]);
    return std::nullopt;
}

// Packs the characters into one number, the first highest: "ab" becomes 0x6162. Keys are unique
// only among strings of equal length up to 8, which holds within an image because all its pixels
// use the same count.
uint64_t PixelKey(std::string_view chars) {
    uint64_t key = 0;
    for (const char c : chars) key = key << 8 | static_cast<uint8_t>(c);
    return key;
}

}  // namespace

XpmResult XpmDecode(std::string_view text, XpmImage& image) {
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return XpmResult::Invalid;
    const std::string_view body = text.substr(start);
    const bool lines = body.starts_with(kSignature2);
    if (!lines && !body.starts_with(kSignature)) return XpmResult::Invalid;
    // The older form starts after its signature line. If that line has no newline, min gives the
    // last position, plus one the end, and the body is empty rather than out of range.
    XpmStrings strings(lines ? body.substr(std::min(body.find('\n'), body.size() - 1) + 1) : body, lines);
    std::string line;
    if (!strings.Next(line)) return XpmResult::Invalid;
    const std::vector<std::string_view> values = Words(line);
    int64_t width = 0, height = 0, colours = 0, cpp = 0;
    if (values.size() < 4 || !ToInt(values[0], width) || !ToInt(values[1], height) || !ToInt(values[2], colours) ||
        !ToInt(values[3], cpp))
        return XpmResult::Invalid;
    // The pixel count may be at most 2147483647 / 3 = 715827882, so that three bytes per pixel
    // still fit an int32_t.
    if (width < 1 || height < 1 || width * height > std::numeric_limits<int32_t>::max() / 3 || colours < 1 || cpp < 1 ||
        cpp > kMaxCharsPerPixel)
        return XpmResult::Invalid;
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    // A query for the size ends here, so Ok says nothing yet about the colours and rows. Callers
    // ask first, allocate, then decode again with the pointer set.
    if (image.pixels == nullptr) return XpmResult::Ok;

    const auto chars = static_cast<size_t>(cpp);
    std::unordered_map<uint64_t, uint32_t> table;
    for (int64_t i = 0; i < colours; ++i) {
        if (!strings.Next(line) || line.size() < chars) return XpmResult::Invalid;
        const std::optional<uint32_t> rgb = LineColour(std::string_view(line).substr(chars));
        if (!rgb) return XpmResult::Invalid;
        // emplace keeps the first entry when the same pixel characters are defined twice.
        table.emplace(PixelKey(std::string_view(line).substr(0, chars)), *rgb);
    }
    uint8_t* out = image.pixels;
    for (int64_t y = 0; y < height; ++y) {
        // A row may be longer than needed, and the rest is ignored; a shorter one makes the image
        // invalid. Rows before it have by then been written to the pixels.
        if (!strings.Next(line) || line.size() < static_cast<size_t>(width) * chars) return XpmResult::Invalid;
        for (int64_t x = 0; x < width; ++x, out += 3) {
            const auto found =
                table.find(PixelKey(std::string_view(line).substr(static_cast<size_t>(x) * chars, chars)));
            if (found == table.end()) return XpmResult::Invalid;
            out[0] = static_cast<uint8_t>(found->second);
            out[1] = static_cast<uint8_t>(found->second >> 8);
            out[2] = static_cast<uint8_t>(found->second >> 16);
        }
    }
    return XpmResult::Ok;
}

std::string XpmEncode(const XpmImage& image, std::string_view identifier) {
    const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    std::unordered_map<uint32_t, size_t> index;
    std::vector<uint32_t> colours;
    std::vector<size_t> pixels(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = image.pixels + 3 * i;
        const uint32_t rgb = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        // A new colour gets the next free number, so colours are listed in order of first
        // appearance and pixels[i] indexes that list.
        const auto [it, added] = index.emplace(rgb, colours.size());
        if (added) colours.push_back(rgb);
        pixels[i] = it->second;
    }
    size_t cpp = 1;
    // Finds the fewest characters that give every colour its own key. There are 93 pixel
    // characters, so 93 colours need one, 94 need two, and two suffice up to 8649.
    for (size_t capacity = kPixelChars.size(); capacity < colours.size(); capacity *= kPixelChars.size()) ++cpp;
    const auto key = [&](size_t n) {
        std::string chars(cpp, ' ');
        // Writes n in base 93 with the lowest digit first. With two characters, colour 94 leaves
        // 1, then 1, and becomes "..".
        for (size_t i = 0; i < cpp; ++i, n /= kPixelChars.size()) chars[i] = kPixelChars[n % kPixelChars.size()];
        return chars;
    };
    std::ostringstream out;
    out << "/* XPM */\nstatic char *" << identifier << "[] = {\n/* columns rows colors chars-per-pixel */\n\""
        << image.width << ' ' << image.height << ' ' << colours.size() << ' ' << cpp << "\",\n";
    for (size_t i = 0; i < colours.size(); ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06X", colours[i]);
        out << '"' << key(i) << " c #" << hex << "\",\n";
    }
    out << "/* pixels */\n";
    for (int32_t y = 0; y < image.height; ++y) {
        out << '"';
        for (int32_t x = 0; x < image.width; ++x) out << key(pixels[static_cast<size_t>(y) * image.width + x]);
        out << (y + 1 < image.height ? "\",\n" : "\"\n");
    }
    out << "};\n";
    return out.str();
}

XpmResult ReadXpm(const std::string& name, XpmImage& image) {
    std::ifstream file(name, std::ios::binary);
    if (!file) return XpmResult::CannotOpen;
    // Only text that starts as XPM is read on: another file is refused by its first characters.
    std::string text;
    std::array<char, 4096> chunk{};
    // The last read usually comes up short and sets the fail state, so the loop goes by the bytes
    // received, not by the stream.
    while (file.read(chunk.data(), chunk.size()), file.gcount() > 0) {
        text.append(chunk.data(), static_cast<size_t>(file.gcount()));
        const size_t start = text.find_first_not_of(" \t\r\n");
        if (start == std::string::npos) continue;
        const std::string_view body = std::string_view(text).substr(start);
        const auto begins = [&](std::string_view signature) {
            return signature.starts_with(body.substr(0, signature.size()));
        };
        if (!begins(kSignature) && !begins(kSignature2)) return XpmResult::Invalid;
        // Once the longer signature could be checked in full, the rest of the file is taken in one
        // go below.
        if (body.size() >= std::max(kSignature.size(), kSignature2.size())) break;
    }
    std::ostringstream rest;
    rest << file.rdbuf();
    if (file.bad()) return XpmResult::CannotOpen;
    return XpmDecode(text + rest.str(), image);
}

XpmResult WriteXpm(const std::string& name, const XpmImage& image) {
    // The array is named after the file, as a C identifier.
    std::string identifier = std::filesystem::path(name).stem().string();
    // "my-icon.xpm" gives my_icon, and "3d.xpm" gives xpm_3d, since a C identifier cannot start
    // with a digit.
    for (char& c : identifier)
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
    if (identifier.empty() || std::isdigit(static_cast<unsigned char>(identifier[0])) != 0)
        identifier.insert(0, "xpm_");
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    if (!file) return XpmResult::CannotWrite;
    file << XpmEncode(image, identifier);
    // Closing flushes the buffer, so a full disk may only show now; the state is therefore tested
    // after it.
    file.close();
    return file ? XpmResult::Ok : XpmResult::CannotWrite;
}

}  // namespace kiv
