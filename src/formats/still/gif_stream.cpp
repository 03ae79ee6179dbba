/*
 * Reads the block structure of a GIF file through a buffered window over a source callback.
 * ReadGifScreen takes the header and the global palette, then each FindGifImage call walks the
 * blocks up to the next image descriptor. It leaves the input just behind that descriptor, where
 * the local palette, if localColors is not 0, and then the image data have to be read in this
 * order. All functions share the position in GifInput, so each one starts where the one before
 * stopped.
 */
#include "formats/still/gif_stream.h"

#include <algorithm>
#include <cstring>

#include "foundation/errors.h"

namespace kiv {
namespace {

constexpr size_t kWindow = 1 << 16;
constexpr int32_t kExtension = 0x21;
constexpr int32_t kDescriptor = 0x2C;
constexpr int32_t kTrailer = 0x3B;
constexpr int32_t kControlLabel = 0xF9;
constexpr size_t kScreenBytes = 13;
constexpr size_t kDescriptorBytes = 9;  // after its 2Ch

// The low three bits give the size as a power of two: 0 means 2 entries, 7 means 256.
int32_t TableEntries(uint8_t packed) { return 2 << (packed & 7); }

// The control extension's first sub-block: packed byte, delay, transparent index.
void ReadControl(GifInput& in, GifImageHeader& header) {
    std::array<uint8_t, 255> block{};
    const int32_t length = in.Get();
    // A length of 0 is already the terminator; skipping sub-blocks after it would swallow the
    // block that follows.
    if (length <= 0) return;
    const size_t got = in.Read(std::span(block).first(static_cast<size_t>(length)));
    if (got >= 4) {
        // A packed byte of 09h, for example, gives disposal 2 and a valid transparent index.
        header.disposal = (block[0] >> 2) & 7;
        header.delay = block[1] | block[2] << 8;
        header.transparent = (block[0] & 1) != 0 ? block[3] : -1;
    }
    SkipGifSubBlocks(in);
}

}  // namespace

GifInput::GifInput(Source source) : source_(std::move(source)), window_(kWindow, 4301, "FF_GIF.GifInput.window") {}

// Makes the window cover pos_, loading it afresh from there when pos_ lies outside. An empty read
// from the source counts as the end of the input.
bool GifInput::Fill() {
    if (pos_ >= windowStart_ && pos_ < windowStart_ + static_cast<int64_t>(windowLength_)) return true;
    if (pos_ < 0) return false;
    windowStart_ = pos_;
    windowLength_ = source_(pos_, window_.span());
    return windowLength_ > 0;
}

int32_t GifInput::Get() {
    if (!Fill()) return -1;
    return window_[pos_++ - windowStart_];
}

size_t GifInput::Read(std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size() && Fill()) {
        const auto offset = static_cast<size_t>(pos_ - windowStart_);
        const size_t count = std::min(out.size() - done, windowLength_ - offset);
        std::memcpy(out.data() + done, window_.data() + offset, count);
        done += count;
        pos_ += static_cast<int64_t>(count);
    }
    return done;
}

void ReadGifScreen(GifInput& in, GifScreen& screen) {
    Monitored("FF_GIF.ReadGifScreen", [&] {
        std::array<uint8_t, kScreenBytes> bytes{};
        if (in.Read(bytes) < bytes.size()) SetError(FileError::CannotRead);
        if (std::memcmp(bytes.data(), "GIF87a", 6) != 0 && std::memcmp(bytes.data(), "GIF89a", 6) != 0)
            SetError(ImageError::InvalidFormat);
        ByteReader reader(bytes, FileError::CannotRead);
        reader.Skip(6);
        screen = GifScreen{};
        screen.width = reader.U16LE();
        screen.height = reader.U16LE();
        const uint8_t packed = reader.U8();
        const uint8_t background = reader.U8();
        screen.hasGlobal = (packed & 0x80) != 0;
        // Without a global palette the background index has nothing to refer to, so it keeps its
        // default.
        if (!screen.hasGlobal) return;
        screen.background = background;
        if (!ReadGifPalette(in, TableEntries(packed), screen.palette)) SetError(FileError::CannotRead);
    });
}

bool FindGifImage(GifInput& in, bool strict, GifImageHeader& header) {
    header = GifImageHeader{};
    for (;;) {
        const int64_t position = in.Pos();
        const int32_t byte = in.Get();
        if (byte < 0 || byte == kTrailer) return false;
        if (byte == kExtension) {
            const int32_t label = in.Get();
            if (label < 0) return false;
            if (label == kControlLabel) {
                // The position is that of the first control extension before the image, or of the
                // descriptor if there is none, so reading again from there also recovers the
                // control values.
                if (header.position < 0) header.position = position;
                ReadControl(in, header);
            } else {
                SkipGifSubBlocks(in);
            }
        } else if (byte == kDescriptor) {
            std::array<uint8_t, kDescriptorBytes> bytes{};
            if (in.Read(bytes) < bytes.size()) return false;
            if (header.position < 0) header.position = position;
            header.left = bytes[0] | bytes[1] << 8;
            header.top = bytes[2] | bytes[3] << 8;
            header.width = bytes[4] | bytes[5] << 8;
            header.height = bytes[6] | bytes[7] << 8;
            header.interlaced = (bytes[8] & 0x40) != 0;
            header.localColors = (bytes[8] & 0x80) != 0 ? TableEntries(bytes[8]) : 0;
            return true;
        } else if (byte != 0 && strict) {
            return false;
        }
    }
}

void SkipGifSubBlocks(GifInput& in) {
    // Stops at the zero terminator as well as at the end of the input, where Get gives -1.
    for (int32_t length = in.Get(); length > 0; length = in.Get()) in.Skip(length);
}

// The file stores red, green, blue and the palette blue first. Entries from count on stay black,
// and so does the whole palette when the data is short. count may be at most 256.
bool ReadGifPalette(GifInput& in, int32_t count, GifPalette& palette) {
    palette.fill(0);
    std::array<uint8_t, 768> rgb{};
    const auto bytes = static_cast<size_t>(count) * 3;
    if (in.Read(std::span(rgb).first(bytes)) < bytes) return false;
    for (size_t i = 0; i < bytes; i += 3) {
        palette[i] = rgb[i + 2];
        palette[i + 1] = rgb[i + 1];
        palette[i + 2] = rgb[i];
    }
    return true;
}

bool ReadGifImageData(GifInput& in, int32_t& minCodeSize, ByteWriter& data) {
    minCodeSize = in.Get();
    if (minCodeSize < 0) return false;
    std::array<uint8_t, 255> block{};
    for (int32_t length = in.Get(); length > 0; length = in.Get()) {
        const size_t got = in.Read(std::span(block).first(static_cast<size_t>(length)));
        data.Bytes(std::span(block).first(got));
        // Truncated data still counts as success: the bytes that arrived are kept, and the decoder
        // gives as many indices as they hold.
        if (got < static_cast<size_t>(length)) break;
    }
    return true;
}

}  // namespace kiv
