// What kind of MPEG file a file is, told from its first bytes: a system stream that has a valid
// pack header within its first megabyte (a stream cut anywhere begins inside a pack) or is a Video
// CD track (RIFF "CDXA"), a video stream that begins with a valid sequence header, or MPEG audio
// whose first two frames (after any ID3v2 tag) have valid headers that agree. Anything else is no
// MPEG, so that sniffing never takes other bytes for it.
#pragma once

#include <cstdint>
#include <string>

namespace kiv {

struct MpgSniff {
    const char* demuxer = nullptr;  // libavformat's demuxer of the kind; nullptr for no MPEG
    bool systemStream = false;
    bool audio = false;      // MPEG audio frames: a picture that a tag carries is no video
    bool cdSectors = false;  // a system stream in packs of a Video CD sector's 2324 bytes
    int64_t videoRate = 0;   // bit/s: the nominal rate of the first sequence header; 0 for none or variable
};

// Raises the file errors of a file that cannot be read.
MpgSniff MpgSniffFile(const std::string& name);

}  // namespace kiv
