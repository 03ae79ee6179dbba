/*
 * Reads gray and colour PNM images (P2, P3, P5, P6) with samples up to 255, and writes 24-bit
 * images as P3 or P6. PnmText cuts the text into tokens, and ReadHeader_ runs on it both for a
 * file held in memory and for one read in chunks. The header leaves in PNMFile where the samples
 * begin and how far to shift them, which the two sample readers rely on. Colour samples are R, G,
 * B in the file and B, G, R in Qimg, so decoding and encoding both exchange them.
 */
#include "formats/still/ff_pnm.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <limits>
#include <utility>

#include "formats/ff_bounds.h"
#include "formats/still/still_codec.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/memory.h"
#include "media/image.h"

namespace kiv {

namespace {

bool asciiOutput = false;

constexpr size_t kMagicLimit = 2;
constexpr size_t kTokenLimit = 511;
constexpr uint32_t kMaxSample = 255;
constexpr size_t kReadBuffer = 4096;

// One decimal token: its value (saturated above 31 bits) and its low 8 bits.
struct Number {
    bool numeric = true;
    int64_t value = 0;
    uint8_t low = 0;
};

// Characters and tokens of the text parts; a number sign starts a comment up to the end of its line.
// The input is the bytes given, followed by what more() gives each time they run out, until it
// gives none.
class PnmText {
public:
    using More = std::function<std::span<const uint8_t>()>;
    // The text keeps only a view, so the bytes must outlive it, or at least stay unchanged until
    // more() is called again.
    explicit PnmText(std::span<const uint8_t> bytes, More more = {}) : bytes_(bytes), more_(std::move(more)) {}

    // The characters taken so far.
    size_t Pos() const { return taken_ + pos_; }

    // Skips whitespace; false when the input ends first.
    bool SkipSpace() {
        while (!AtEnd()) {
            // Stepping back is valid because a result other than whitespace took exactly one byte
            // of the current chunk. Only a comment can carry Next() into another chunk, and a
            // comment counts as whitespace.
            const size_t before = pos_;
            if (!IsSpace(Next())) {
                pos_ = before;
                return true;
            }
        }
        return false;
    }

    // The next token, which the input ends or a whitespace (taken as well) ends. The input
    // ending before the token starts is (7, 9).
    template <class Take>
    void Token(size_t limit, Take&& take) {
        if (!SkipSpace()) SetError(ImageError::DataCorrupted);
        // A token that reaches the limit stops without taking the whitespace behind it. The magic
        // "P6" ends this way, and its line end is skipped before the width.
        for (size_t length = 0; length < limit && !AtEnd(); ++length) {
            const int c = Next();
            if (IsSpace(c)) break;
            take(static_cast<char>(c));
        }
    }

    Number NextNumber() {
        Number n;
        Token(kTokenLimit, [&](char c) {
            if (c < '0' || c > '9') {
                // The rest of the token is still consumed, so reading would go on at the next
                // token. A minus sign also lands here.
                n.numeric = false;
                return;
            }
            const int digit = c - '0';
            // The cap keeps the multiplication within 64 bits for a token of any permitted length.
            // A capped value stays capped and is still above the 31-bit range, so HeaderNumber_
            // rejects it.
            n.value = std::min<int64_t>(n.value * 10 + digit, int64_t{1} << 40);
            // Wraps modulo 256: the token 300 gives 3, 30 and then 44.
            n.low = static_cast<uint8_t>(n.low * 10 + digit);
        });
        return n;
    }

private:
    static bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // Also fetches the next chunk when the current one is used up. Next() reads without a check,
    // so it must follow a call that returned false.
    bool AtEnd() {
        if (pos_ < bytes_.size()) return false;
        if (!more_) return true;
        const std::span<const uint8_t> next = more_();
        if (next.empty()) return true;
        // Keeps Pos() counted from the start of the input: 10 characters into the second chunk,
        // after a first of 4096, it is 4106.
        taken_ += bytes_.size();
        bytes_ = next;
        pos_ = 0;
        return false;
    }

    // A comment stands for the line end that closes it, or for a space at the end of the input.
    int Next() {
        const int c = bytes_[pos_++];
        if (c != '#') return c;
        while (!AtEnd()) {
            const int d = bytes_[pos_++];
            if (d == '\n' || d == '\r') return d;
        }
        return ' ';
    }

    std::span<const uint8_t> bytes_;
    More more_;
    size_t pos_ = 0;
    size_t taken_ = 0;  // the characters of the bytes before these
};

// Rejects tokens with other characters than digits and values above 31 bits. Input that ends
// before the number is raised by Token() as corrupted data instead.
int32_t HeaderNumber_(PnmText& text) {
    const Number n = text.NextNumber();
    if (!n.numeric || n.value > std::numeric_limits<int32_t>::max()) SetError(ImageError::HeaderInvalid);
    return static_cast<int32_t>(n.value);
}

// The shift that moves the maximum's top bit to bit 7. For 15 the loop stops at bit 3 and gives 4,
// so a sample of 15 becomes 240; 255 gives 0.
int32_t SampleShift_(int64_t maximum) {
    for (int32_t bit = 7; bit >= 1; --bit)
        if ((maximum >> bit) != 0) return 7 - bit;
    return 0;
}

void ReadAscii_(PnmText& text, const PNMFile& file, std::span<uint8_t> samples) {
    for (uint8_t& s : samples) {
        const Number n = text.NextNumber();
        if (!n.numeric) SetError(ImageError::DataCorrupted);
        // Uses only the low 8 bits of the number, and the cast drops what the shift moves beyond
        // them.
        s = static_cast<uint8_t>(n.low << file.shift);
    }
}

// The caller must have checked that all samples lie within bytes, since subspan does not check.
void ReadBinary_(std::span<const uint8_t> bytes, const PNMFile& file, std::span<uint8_t> samples) {
    const auto data = bytes.subspan(file.dataStart, samples.size());
    std::transform(data.begin(), data.end(), samples.begin(),
                   [&](uint8_t v) { return static_cast<uint8_t>(v << file.shift); });
}

void AppendText_(ByteWriter& out, std::string_view text) {
    out.Bytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void AppendNumber_(ByteWriter& out, int64_t value, char end) {
    // A 64-bit number takes at most 20 characters, and one byte is held back from to_chars for the
    // end character.
    char digits[24];
    char* last = std::to_chars(digits, digits + sizeof digits - 1, value).ptr;
    *last++ = end;
    AppendText_(out, {digits, static_cast<size_t>(last - digits)});
}

void ReadHeader_(PnmText& text, PNMFile& file) {
    Monitored("FF_PNM.PNMReadHeader_", [&] {
        // Callers store the size before the header is read, and the reset would lose it.
        const int64_t fileSize = file.fileSize;
        file = PNMFile{};
        file.fileSize = fileSize;
        std::string magic;
        text.Token(kMagicLimit, [&](char c) { magic += c; });
        if (magic.empty() || magic[0] != 'P') SetError(ImageError::InvalidFormat);
        // A lone "P" becomes a kind that matches nothing, so it returns below without reading a
        // size.
        const char kind = magic.size() > 1 ? magic[1] : ' ';
        file.ascii = kind == '1' || kind == '2' || kind == '3';
        if (kind == '2' || kind == '5') file.bpp = 8;
        if (kind == '3' || kind == '6') file.bpp = 24;
        file.bypp = (file.bpp + 7) / 8;
        // Bitmaps are described with their size and not read; other members only by their magic.
        const bool bitmap = kind == '1' || kind == '4';
        if (file.bpp == 0 && !bitmap) return;
        file.width = HeaderNumber_(text);
        file.height = HeaderNumber_(text);
        if (bitmap) return;  // a bitmap has no maximum value
        const int32_t maximum = HeaderNumber_(text);
        file.shift = SampleShift_(maximum);
        // A larger maximum means two bytes per sample in binary files, while the readers here take
        // one.
        file.supported = maximum <= static_cast<int32_t>(kMaxSample);
        // The token of the maximum also took the one whitespace that ended it, so this is the
        // first sample's position.
        file.dataStart = text.Pos();
    });
}

}  // namespace

void PNMReadHeader_(std::span<const uint8_t> bytes, PNMFile& file) {
    PnmText text(bytes);
    ReadHeader_(text, file);
}

void PNMDecode(std::span<const uint8_t> bytes, Qimg& result) {
    Monitored("FF_PNM.PNMDecode", [&] {
        PNMFile file;
        file.fileSize = static_cast<int64_t>(bytes.size());
        PNMReadHeader_(bytes, file);
        if (!file.supported) SetError(ImageError::NotSupported);
        // Must come before the product below, which sizes the sample span and both length checks.
        FFCheckFrame(file.width, file.height, file.bypp);
        const size_t count = size_t(file.width) * size_t(file.height) * size_t(file.bypp);
        // Cannot wrap, because dataStart counts characters taken from these same bytes. Ten ASCII
        // samples need at least 19 characters, ten binary ones 10.
        const size_t remaining = bytes.size() - file.dataStart;
        // Each ASCII sample but the last is followed by a whitespace.
        if (file.ascii && remaining < 2 * count - 1) SetError(ImageError::DataCorrupted);
        if (!file.ascii && remaining < count) SetError(FileError::CannotRead);
        Image decoded;
        Qimg& img = *decoded;
        _imgalloc_(img, file.width, file.height, file.bpp, 3020, "FF_PNM.PNMLoad.img");
        const std::span<uint8_t> samples(img.data, count);
        if (file.ascii) {
            // Starts afresh at the samples, with comments between them skipped as in the header.
            PnmText text(bytes.subspan(file.dataStart));
            ReadAscii_(text, file, samples);
        } else {
            ReadBinary_(bytes, file, samples);
        }
        if (file.bpp == 8) SetGrayPalette(img.pal);
        if (file.bpp == 24)
            for (size_t i = 0; i < count; i += 3) std::swap(samples[i], samples[i + 2]);
        ImgReplace(result, decoded);
    });
}

void PNMEncode(const Qimg& img, bool ascii, ByteWriter& out) {
    Monitored("FF_PNM.PNMEncode", [&] {
        if (img.bpp != 24) SetError(ImageError::NotSupported);
        // An image of 640 by 480 starts with "P6", "640 480" and "255", each on its own line.
        AppendText_(out, ascii ? "P3\n" : "P6\n");
        AppendNumber_(out, img.width, ' ');
        AppendNumber_(out, img.height, '\n');
        AppendText_(out, "255\n");
        Buffer<uint8_t> line(int64_t{img.width} * 3, 3021, "FF_PNM.PNMSave.tmpdata");
        for (int32_t y = 0; y < img.height; ++y) {
            const auto row = ImgRow(img, y);
            for (size_t i = 0; i < row.size(); i += 3) {
                line[static_cast<int64_t>(i)] = row[i + 2];
                line[static_cast<int64_t>(i) + 1] = row[i + 1];
                line[static_cast<int64_t>(i) + 2] = row[i];
            }
            if (!ascii) {
                out.Bytes(line.span());
                continue;
            }
            // One sample per line, so each number, the last included, is followed by a whitespace.
            for (const uint8_t sample : line.span()) AppendNumber_(out, sample, '\n');
        }
    });
}

// Reads the header only: the file's characters are taken as the header needs them.
void PNMOpen_(PNMFile& file, const std::string& name) {
    Monitored("FF_PNM.PNMOpen_", [&] {
        OpenFile in;
        in.Open(name, file_flags::kRead);
        file.fileSize = in.Size();
        // One buffer serves all chunks. Refilling it is valid because PnmText asks for more only
        // after using up the previous bytes.
        std::array<uint8_t, kReadBuffer> buffer{};
        PnmText text({}, [&]() -> std::span<const uint8_t> {
            int64_t got = 0;
            // Running out of file is not an error at this point: a short chunk is used as it is,
            // and an empty one ends the input.
            in.ReadEx(buffer, got);
            return std::span<const uint8_t>(buffer).first(static_cast<size_t>(got));
        });
        ReadHeader_(text, file);
        in.Close();
    });
}

void PNMLoad(const std::string& name, Qimg& img) {
    Monitored("FF_PNM.PNMLoad", [&] { LoadDecoded(name, img, PNMDecode); });
}

void PNMSave(const std::string& name, const Qimg& img) {
    Monitored("FF_PNM.PNMSave", [&] {
        SaveEncoded(format_id::kPnm, name, img,
                    [](const Qimg& prepared, ByteWriter& out) { PNMEncode(prepared, asciiOutput, out); });
    });
}

void PNMInfo(const std::string& name, FFInfoRec& info) {
    Monitored("FF_PNM.PNMInfo", [&] {
        PNMFile file;
        PNMOpen_(file, name);
        // Bitmaps keep a bypp of 0 and are therefore described with their size and 0 bits.
        SetStillInfo(info, file.fileSize, file.width, file.height, file.bypp, file.bypp * 8,
                     file.ascii ? "Ascii encoded" : "Binary encoded", file.supported);
    });
}

// Holds for all later PNMSave calls, which read the setting when they encode; PNMEncode itself
// takes the choice as an argument.
void PNMSetAscii(bool on) { asciiOutput = on; }

}  // namespace kiv
