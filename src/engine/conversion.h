// The conversion call: prepares the outputs, installs the adapters that join the driver to the
// host's callbacks, runs the palette pass for 8-bit output and then the writing pass.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/conversion_record.h"
#include "kiv.h"

namespace kiv {

// What the interface lends the conversion: its last-error record and its argument trace.
struct ConvHooks {
    void (*clearResult)() = nullptr;                 // clears the last-error record's result code
    void (*takeResult)() = nullptr;                  // sets the last-error record from the error state
    void (*trace)(std::string_view line) = nullptr;  // writes a line while the argument trace is on
};

// The record of the running conversion; nullptr between conversions.
KivRec* RunningConversion();

// Runs a conversion and returns its result code (KIV_RESULT_...); with KIV_RESULT_ERROR the pair
// stays recorded. A conversion stopped by the host's error callback, or by a source that could
// not be loaded without one, leaves the load's error recorded.
int32_t KivRecConvert(KivRec& rec, const ConvHooks& hooks);

// The wave format that an output format takes for a source format; an MPEG movie's depends on
// its type.
void AdaptAudioFormat(int32_t formatId, int32_t mpegType, KivWaveFormat& format);
// The record's dithering code as a mode of the palette remapping.
int32_t MapDitherType(int32_t dithering);

// A failure of the library's own work inside a source export: it ends the conversion once the
// source callback returns.
void KivSrcFailed(int32_t group, int32_t code);

}  // namespace kiv
