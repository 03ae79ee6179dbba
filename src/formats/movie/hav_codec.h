// The two lossless video codecs of HAV movies. A strip is rows x width pixels of 1, 2 or 3 bytes,
// rows following each other without padding. FAST is a greedy coder over literals, runs, copies
// of the row above and skips against a reference; BEST adds matches in a window over the twelve
// rows above and a dictionary of earlier matches. Both turn bytes into bytes and do no file work.
#pragma once

#include <cstdint>
#include <span>

namespace kiv {

// Room that an encoder's output needs beyond the strip's own size.
inline constexpr int64_t kHavCodeSlack = 8192;

// Codes a strip into an output of at least the strip's bytes + kHavCodeSlack, which the code never
// passes, whatever the pixels. With delta set and a reference of the strip's geometry given, bytes
// equal to the reference are skipped. Returns the coded bytes, or 0 when the code would exceed 95 %
// of the strip (the caller stores it raw).
int32_t HVDCFast(std::span<const uint8_t> strip, std::span<uint8_t> out, const uint8_t* reference, int32_t width,
                 int32_t rows, int32_t bypp, bool delta);
int32_t HVDCBest(std::span<const uint8_t> strip, std::span<uint8_t> out, const uint8_t* reference, int32_t width,
                 int32_t rows, int32_t bypp, bool delta);

// Decodes a coded strip in place over the strip, which holds the reference for a delta code.
// False when the code would write past the strip, read before it, or read past the coded data.
bool HVDUFast(std::span<const uint8_t> code, std::span<uint8_t> strip, int32_t width, int32_t rows, int32_t bypp);
bool HVDUBest(std::span<const uint8_t> code, std::span<uint8_t> strip, int32_t width, int32_t rows, int32_t bypp);

}  // namespace kiv
