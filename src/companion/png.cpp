/*
 * Wraps libpng in a reader and a writer whose steps report failure as a bool. A libpng error runs
 * the error handler, which stores the text and jumps back to the setjmp of the step in progress;
 * that step then returns false. The reader pulls bytes through a caller's callback and goes
 * Create, ReadInfo, Transform, ReadImage, ReadEnd; the writer goes Create, Write and collects the
 * file in a vector. Later steps use the structures without checking them, so Create must have
 * succeeded first.
 */
#include "companion/png.h"

#include <csetjmp>

namespace kiv {

namespace {

// Copying the text can throw when memory runs out. The exception stops here because the callers
// are libpng callbacks, and it must not unwind through C code; the slot is then left empty.
void Record(std::string& slot, png_const_charp text) noexcept {
    try {
        slot = text != nullptr ? text : "";
    } catch (...) {
        slot.clear();
    }
}

// libpng's error callback must not return: it leaves by the jump of the step in progress.
[[noreturn]] void error_handler_(png_structp png, png_const_charp text) {
    if (auto* messages = static_cast<PngMessages*>(png_get_error_ptr(png))) Record(messages->error, text);
    png_longjmp(png, 1);
}

void warning_handler_(png_structp png, png_const_charp text) {
    if (auto* messages = static_cast<PngMessages*>(png_get_error_ptr(png))) Record(messages->warning, text);
}

void flush_data_(png_structp /*png*/) {}

}  // namespace

void read_data_(png_structp png, png_bytep data, size_t length) {
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    if (!reader->read_(reader->source_, {data, length})) {
        // The flag is set before png_error, which does not return. It lets the caller tell a file
        // that ended early from damaged data.
        reader->messages_.shortRead = true;
        png_error(png, "Read error");
    }
}

void write_data_(png_structp png, png_bytep data, size_t length) {
    auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
    try {
        writer->output_.insert(writer->output_.end(), data, data + length);
    } catch (...) {
        png_error(png, "Out of memory");
    }
}

PngReader::~PngReader() {
    // Also cleans up after a Create that failed halfway, when png_ exists but info_ does not.
    if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
}

bool PngReader::Create() {
    // libpng keeps the address of messages_, and later that of this object, so the reader must
    // stay where it is while png_ lives.
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &messages_, error_handler_, warning_handler_);
    if (png_ == nullptr) return false;
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) return false;
    if (setjmp(png_jmpbuf(png_)) != 0) return false;
    png_set_read_fn(png_, this, read_data_);
    return true;
}

bool PngReader::ReadInfo(PngHeader& header) {
    // Each step arms its own jump: the one set by an earlier step points into a function that has
    // already returned.
    if (setjmp(png_jmpbuf(png_)) != 0) return false;
    png_read_info(png_, info_);
    GetHeader(header);
    return true;
}

void PngReader::GetHeader(PngHeader& header) const {
    int bitDepth = 0, colourType = 0, interlace = 0, compression = 0, filter = 0;
    png_get_IHDR(png_, info_, &header.width, &header.height, &bitDepth, &colourType, &interlace, &compression, &filter);
    header.bitDepth = bitDepth;
    header.colourType = colourType;
    header.interlace = interlace;
    header.compression = compression;
    header.filter = filter;
}

bool PngReader::Transform(PngHeader& header, int32_t& channels, size_t& rowBytes) {
    if (setjmp(png_jmpbuf(png_)) != 0) return false;
    // These requests only take effect in png_read_update_info, so they must come before it, and
    // the channels and row bytes must be read after it. A 10-pixel row of 8-bit grey with alpha
    // goes from 2 channels and 20 bytes to 4 channels and 40 bytes.
    png_set_strip_16(png_);
    png_set_packing(png_);
    png_set_bgr(png_);
    if (header.colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png_);
    png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    channels = png_get_channels(png_, info_);
    rowBytes = png_get_rowbytes(png_, info_);
    GetHeader(header);
    return true;
}

bool PngReader::ReadImage(std::span<uint8_t> pixels, size_t stride) {
    if (setjmp(png_jmpbuf(png_)) != 0) return false;
    const uint32_t height = png_get_image_height(png_, info_);
    // Refuses a buffer that libpng would overrun. For 10 rows at a stride of 32, the span needs
    // 320 bytes and a row may take at most 32. This failure leaves no message.
    if (size_t{height} * stride > pixels.size() || png_get_rowbytes(png_, info_) > stride) return false;
    // An interlaced image comes in seven passes over the full height. Each pass adds its pixels to
    // rows already partly filled, so the buffer must not be changed between passes.
    const int passes = png_get_interlace_type(png_, info_) == PNG_INTERLACE_NONE ? 1 : 7;
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < height; ++y) png_read_row(png_, pixels.data() + stride * y, nullptr);
    return true;
}

bool PngReader::ReadEnd() {
    if (setjmp(png_jmpbuf(png_)) != 0) return false;
    png_read_end(png_, nullptr);
    return true;
}

std::span<const png_color> PngReader::Palette() const {
    png_colorp palette = nullptr;
    int count = 0;
    // The span points into memory owned by libpng and ends with the reader. It is empty when the
    // file has no palette.
    if (png_get_PLTE(png_, info_, &palette, &count) == 0 || palette == nullptr || count < 0) return {};
    return {palette, static_cast<size_t>(count)};
}

PngWriter::~PngWriter() {
    if (png_ != nullptr) png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
}

bool PngWriter::Create() {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &messages_, error_handler_, warning_handler_);
    if (png_ == nullptr) return false;
    info_ = png_create_info_struct(png_);
    return info_ != nullptr;
}

// Appends to output_ as libpng produces bytes, so after a failure Output() can hold the beginning
// of a file; use it only when this returned true.
bool PngWriter::Write(const PngPicture& picture) {
    if (setjmp(png_jmpbuf(png_)) != 0) return false;
    png_set_compression_level(png_, picture.compressionLevel);
    png_set_write_fn(png_, this, write_data_, flush_data_);
    png_set_IHDR(png_, info_, static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height), 8,
                 picture.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette has to be set before png_write_info, which writes the chunks that precede the
    // pixels.
    if (picture.colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png_, info_, picture.palette.data(), static_cast<int>(picture.palette.size()));
    png_write_info(png_, info_);
    png_set_bgr(png_);
    // Rows are packed without padding: an RGB image 5 pixels wide has a stride of 15 bytes.
    const size_t stride = png_get_rowbytes(png_, info_);
    // png_error jumps to the setjmp above, so Write returns false with this text as the error
    // message.
    if (stride * static_cast<size_t>(picture.height) > picture.pixels.size()) png_error(png_, "Image too small");
    for (int32_t y = 0; y < picture.height; ++y)
        // libpng reads the row but does not declare it constant.
        png_write_row(png_, const_cast<png_bytep>(picture.pixels.data() + stride * static_cast<size_t>(y)));
    png_write_end(png_, info_);
    return true;
}

}  // namespace kiv
