// Which pictures of an MPEG-1 or MPEG-2 video stream libavcodec's decoder shows, and in what order,
// told from their headers in decoding order without decoding them. An anchor picture (I or P) is
// shown when the next anchor is decoded, or at the end; a B picture at once. What it cannot decode
// it drops: pictures before it has a sequence header, P pictures before the stream's first I
// picture or sequence header, and B pictures that lack their earlier anchor (those of an open
// group of pictures right after the picture that decoding began at). A sequence header that
// changes the picture's size or shape starts the decoder anew: the anchor that it still held is
// dropped, and what follows is taken as at the start of the stream.
#pragma once

#include <cstdint>
#include <vector>

#include "companion/mpeg_headers.h"

namespace kiv {

class MpegShowing {
public:
    // The sequence header that the decoder has before the stream's first (its codec's extra data).
    void Begin(const SequenceHeader& s);
    // The next picture in decoding order.
    void Add(const PictureHeader& h);
    // After the last picture: the decoding index of each picture shown, in showing order.
    std::vector<int64_t> Finish();

private:
    void Anchor(int64_t index);

    std::vector<int64_t> shown_;
    int64_t count_ = 0;     // pictures added
    int64_t pending_ = -1;  // the anchor decoded and not yet shown
    bool haveSequence_ = false;
    SequenceHeader sequence_;
    bool sync_ = false;  // a sequence header or an I picture was seen: P pictures decode
    bool closedGop_ = false;
    int32_t anchors_ = 0;  // anchors decoded since the decoder (re)started, counted to 2
};

}  // namespace kiv
