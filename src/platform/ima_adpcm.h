// IMA ADPCM of the WAVE form (format tag 0x11, 4-bit codes) decoded by the steps that the IMA's
// recommended practice for digital audio gives: the difference is built from the step by shifts
// and additions, whose truncations a single multiplication would not make.
#pragma once

#include <cstdint>
#include <span>

namespace kiv {

// The samples per channel of one block: the header's sample and eight for each four-byte group
// of each channel; 0 when the block cannot hold the headers.
int64_t ImaBlockSamples(int64_t blockBytes, int channels);

// Decodes one block into ImaBlockSamples interleaved 16-bit samples of each channel. A block
// starts with a header of four bytes for each channel (the first sample, the step index and a
// reserved byte); then come groups of four bytes for each channel in turn, eight codes a group,
// the low nibble first.
void DecodeImaBlock(std::span<const uint8_t> block, int channels, int16_t* out);

}  // namespace kiv
