// Ogg Vorbis for the Ogg unit: a reader opened by file name over vorbisfile, whose own functions
// (ov_info, ov_pcm_total, ov_pcm_seek, ov_read) are called by their names on the decoder state,
// and an encoder of 16-bit PCM over libvorbisenc. Files are opened by these routines themselves.
// Nothing here raises: results are returned.
#pragma once

// vorbisfile's static callback sets are not used.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace kiv {

// Opens the file and builds its decoder in vf; 0, or vorbisfile's negative result (OV_EREAD when
// the file does not open), with file closed again.
int ov_open_2(std::FILE*& file, const std::string& name, OggVorbis_File* vf);
// Frees the decoder and closes the file; nothing when no file is open.
void ov_clear_2(std::FILE*& file, OggVorbis_File* vf);

struct OggEncoder;
struct OggEncoderDeleter {
    void operator()(OggEncoder* encoder) const noexcept;  // frees it and closes its file, unfinished
};
using OggEncoderHandle = std::unique_ptr<OggEncoder, OggEncoderDeleter>;

// Creates the file and writes the stream's headers; quality from 0.0 to 1.0. False, with no
// file created, when the encoder refuses the rate, the channels or the quality.
bool ov_create(OggEncoderHandle& handle, const std::string& name, int32_t rate, int32_t channels, double quality);
// Encodes interleaved 16-bit little-endian frames of the stream's channels, in the channel order
// of WAVE files; false when the file cannot be written.
bool ov_write(OggEncoder& handle, std::span<const uint8_t> pcm);
// Ends the stream, writes its last pages and closes the file; false when something was lost.
bool ov_close(OggEncoderHandle& handle);

// Vorbis orders the channels of 3 to 8 channel streams otherwise than WAVE files: reorders
// interleaved 16-bit frames that ov_read delivered into the WAVE order.
void OggToWaveOrder(std::span<uint8_t> pcm, int32_t channels);

}  // namespace kiv
