/*
 * Each of the three entry points opens a file, runs a Decompressor or Compressor on it and turns
 * the outcome into 0 or 1. Both classes own a libjpeg struct and its error manager, and each
 * method that calls libjpeg sets its own jump point first, since a jump may only go to a method
 * still running. Reading goes from ReadHeader, which picks the output colour space, through
 * Components, which derives the channel count from it, to ReadPixels, so that order is fixed. In
 * both entry points that read, the size outputs are set on success only.
 */
#include "companion/jpeg.h"

// libjpeg's header needs the definitions of stdio first.
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jerror.h>
#include <jpeglib.h>

namespace kiv {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// An error leaves the libjpeg call by a jump back to the method that made it. Warnings are
// counted, and data that ends early is remembered.
struct ErrorManager {
    // Must stay the first member: the callbacks get a pointer to mgr and cast it to the whole
    // ErrorManager.
    jpeg_error_mgr mgr{};
    std::jmp_buf jump{};
    bool endedEarly = false;
};

// Replaces libjpeg's default, which ends the process. The jump runs no destructors, so a method
// that calls libjpeg must not hold a local that needs one after its setjmp.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }

void EmitMessage(j_common_ptr cinfo, int level) {
    // Warnings have level -1; 0 and above are trace messages.
    if (level >= 0) return;
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    const int code = errors->mgr.msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) errors->endedEarly = true;
    ++errors->mgr.num_warnings;
}

void InstallErrors(ErrorManager& errors) {
    // Fills in every callback, so the two replacements must come after it.
    jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = ErrorExit;
    errors.mgr.emit_message = EmitMessage;
}

// Adobe's CMYK files store inverted samples: 255 is no ink.
void CmykRowToBgr(const JSAMPLE* cmyk, uint8_t* bgr, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        const unsigned k = inverted ? cmyk[3] : 255U - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned ink = inverted ? cmyk[c] : 255U - cmyk[c];
            // Ink and black are brought to the scale where 255 means none, then multiplied; adding
            // 127 rounds to nearest. With 200 and 128: (25600 + 127) / 255 = 100. Index 2 - c
            // turns the cyan, magenta, yellow order into blue, green, red.
            bgr[2 - c] = static_cast<uint8_t>((ink * k + 127) / 255);
        }
    }
}

class Decompressor {
public:
    Decompressor() {
        InstallErrors(errors_);
        // Set before the struct is created, because creation can already report an error; libjpeg
        // keeps this pointer when it clears the rest.
        cinfo_.err = &errors_.mgr;
    }
    // Also right when ReadHeader never ran: the struct is zeroed, and libjpeg releases nothing
    // without a memory manager.
    ~Decompressor() { jpeg_destroy_decompress(&cinfo_); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // False when the file is no JPEG file. One of a kind that libjpeg cannot decode gives no
    // components.
    bool ReadHeader(std::FILE* file) {
        if (setjmp(errors_.jump) != 0) {
            const int code = errors_.mgr.msg_code;
            // Makes Components return 0, whatever was chosen before the error.
            cinfo_.out_color_space = JCS_UNKNOWN;
            return code == JERR_BAD_PRECISION || code == JERR_SOF_UNSUPPORTED || code == JERR_ARITH_NOTIMPL;
        }
        jpeg_create_decompress(&cinfo_);
        jpeg_stdio_src(&cinfo_, file);
        jpeg_read_header(&cinfo_, TRUE);
        switch (cinfo_.jpeg_color_space) {
            case JCS_GRAYSCALE: cinfo_.out_color_space = JCS_GRAYSCALE; break;
            case JCS_YCbCr:
            case JCS_RGB: cinfo_.out_color_space = JCS_EXT_BGR; break;
            case JCS_CMYK:
            // libjpeg converts YCCK to CMYK but not to BGR; ReadPixels does that last step itself.
            case JCS_YCCK: cinfo_.out_color_space = JCS_CMYK; break;
            default: cinfo_.out_color_space = JCS_UNKNOWN; break;
        }
        return true;
    }

    int32_t Components() const {
        switch (cinfo_.out_color_space) {
            case JCS_GRAYSCALE: return 1;
            case JCS_EXT_BGR:
            case JCS_CMYK: return 3;
            default: return 0;
        }
    }
    int32_t Width() const { return static_cast<int32_t>(cinfo_.image_width); }
    int32_t Height() const { return static_cast<int32_t>(cinfo_.image_height); }

    // Rows of width x Components() bytes, one after another.
    bool ReadPixels(std::span<uint8_t> pixels) {
        if (setjmp(errors_.jump) != 0) return false;
        jpeg_start_decompress(&cinfo_);
        const bool cmyk = cinfo_.out_color_space == JCS_CMYK;
        // CMYK rows have four samples per pixel in libjpeg but three bytes in the result.
        const size_t stride = size_t{cinfo_.output_width} * (cmyk ? 3 : cinfo_.output_components);
        // Checked before the first row is written: 100 x 50 in colour needs 300 * 50 = 15000
        // bytes.
        if (stride * cinfo_.output_height > pixels.size()) return false;
        // The row comes from libjpeg's image pool, so it is released with the struct even when an
        // error jumps out of the loop.
        JSAMPARRAY cmykRow = cmyk ? (*cinfo_.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo_), JPOOL_IMAGE,
                                                                cinfo_.output_width * 4, 1)
                                  : nullptr;
        while (cinfo_.output_scanline < cinfo_.output_height) {
            uint8_t* row = pixels.data() + stride * cinfo_.output_scanline;
            if (cmyk) {
                jpeg_read_scanlines(&cinfo_, cmykRow, 1);
                CmykRowToBgr(cmykRow[0], row, cinfo_.output_width, cinfo_.saw_Adobe_marker != 0);
            } else {
                JSAMPROW rows[1] = {row};
                jpeg_read_scanlines(&cinfo_, rows, 1);
            }
            // libjpeg makes up the missing data and carries on, so the warning flag is what stops
            // the loop. Rows already written stay in the caller's buffer.
            if (errors_.endedEarly) return false;
        }
        jpeg_finish_decompress(&cinfo_);
        // Finishing reads on to the end marker and can itself meet the end of the file.
        return !errors_.endedEarly;
    }

private:
    ErrorManager errors_;
    jpeg_decompress_struct cinfo_{};
};

class Compressor {
public:
    Compressor() {
        InstallErrors(errors_);
        cinfo_.err = &errors_.mgr;
    }
    ~Compressor() { jpeg_destroy_compress(&cinfo_); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    bool Write(std::FILE* file, std::span<const uint8_t> pixels, int32_t width, int32_t height, int32_t quality) {
        if (setjmp(errors_.jump) != 0) return false;
        jpeg_create_compress(&cinfo_);
        jpeg_stdio_dest(&cinfo_, file);
        cinfo_.image_width = static_cast<JDIMENSION>(width);
        cinfo_.image_height = static_cast<JDIMENSION>(height);
        cinfo_.input_components = 3;
        cinfo_.in_color_space = JCS_EXT_BGR;
        // Derives its settings from the input colour space, which must be set by now, and resets
        // the quality, which therefore follows.
        jpeg_set_defaults(&cinfo_);
        jpeg_set_quality(&cinfo_, quality, TRUE);
        jpeg_start_compress(&cinfo_, TRUE);
        const size_t stride = size_t{cinfo_.image_width} * 3;
        while (cinfo_.next_scanline < cinfo_.image_height) {
            // libjpeg reads the row but does not declare it constant.
            JSAMPROW rows[1] = {const_cast<uint8_t*>(pixels.data() + stride * cinfo_.next_scanline)};
            jpeg_write_scanlines(&cinfo_, rows, 1);
        }
        jpeg_finish_compress(&cinfo_);
        return true;
    }

private:
    ErrorManager errors_;
    jpeg_compress_struct cinfo_{};
};

}  // namespace

int32_t info_JPEG_file(const std::string& name, int32_t& width, int32_t& height, int32_t& components) {
    const File file(std::fopen(name.c_str(), "rb"));
    if (file == nullptr) return 1;
    Decompressor jpeg;
    if (!jpeg.ReadHeader(file.get())) return 1;
    width = jpeg.Width();
    height = jpeg.Height();
    components = jpeg.Components();
    return 0;
}

int32_t read_JPEG_file(const std::string& name, std::span<uint8_t> pixels, int32_t& width, int32_t& height,
                       int32_t& components) {
    const File file(std::fopen(name.c_str(), "rb"));
    if (file == nullptr) return 1;
    Decompressor jpeg;
    if (!jpeg.ReadHeader(file.get()) || jpeg.Components() == 0 || !jpeg.ReadPixels(pixels)) return 1;
    width = jpeg.Width();
    height = jpeg.Height();
    components = jpeg.Components();
    return 0;
}

int32_t write_JPEG_file(const std::string& name, std::span<const uint8_t> pixels, int32_t width, int32_t height,
                        int32_t quality) {
    // Tested before opening, since "wb" would empty an existing file. The product is taken in 64
    // bits: 40000 x 40000 x 3 is 4800000000.
    if (width < 1 || height < 1 || int64_t{width} * height * 3 > static_cast<int64_t>(pixels.size())) return 1;
    File file(std::fopen(name.c_str(), "wb"));
    if (file == nullptr) return 1;
    Compressor jpeg;
    const bool written = jpeg.Write(file.get(), pixels, width, height, quality);
    // Buffered bytes may reach the disk only in fclose, so its result counts too. The release
    // keeps File from closing twice; after a stream error the release is skipped and File closes
    // it.
    const bool flushed = std::ferror(file.get()) == 0 && std::fclose(file.release()) == 0;
    return written && flushed ? 0 : 1;
}

}  // namespace kiv
