#include "companion/mpeg_showing.h"

namespace kiv {
namespace {

constexpr int32_t kPictureI = 1, kPictureP = 2, kPictureB = 3;

int32_t Align(int32_t v, int32_t to) { return (v + to - 1) / to * to; }

// The shape of a pixel, as a fraction: MPEG-1 gives it by its code, MPEG-2 the shape of the picture
// (4:3, 16:9, 2.21:1), square pixels (1), or none (0 for any other code).
struct Shape {
    int64_t num, den;
};

Shape PixelShape(const SequenceHeader& s) {
    if (!s.mpeg2) return {s.aspect, 1};
    const int64_t w = s.width, h = s.height;
    switch (s.aspect) {
        case 1: return {1, 1};
        case 2: return {4 * h, 3 * w};
        case 3: return {16 * h, 9 * w};
        case 4: return {221 * h, 100 * w};
        default: return {0, 1};
    }
}

// Whether the decoder starts anew at a sequence header: another size, another pixel shape, or
// another scan where the picture's height is no multiple of 32 rows.
bool Restarts(const SequenceHeader& a, const SequenceHeader& b) {
    if (a.width != b.width || a.height != b.height) return true;
    const Shape x = PixelShape(a), y = PixelShape(b);
    if (x.num * y.den != y.num * x.den) return true;
    return a.progressive != b.progressive && Align(a.height, 16) != Align(a.height, 32);
}

}  // namespace

void MpegShowing::Begin(const SequenceHeader& s) {
    haveSequence_ = true;
    sequence_ = s;
}

void MpegShowing::Add(const PictureHeader& h) {
    const int64_t index = count_++;
    if (h.sequence) {
        if (haveSequence_ && Restarts(sequence_, h.seq)) {
            pending_ = -1;
            anchors_ = 0;
        }
        haveSequence_ = true;
        sequence_ = h.seq;
        sync_ = true;
    }
    if (!haveSequence_) return;
    if (h.gop) closedGop_ = h.closedGop;
    if (h.type == kPictureB) {
        if (anchors_ >= 2 || closedGop_) shown_.push_back(index);
    } else if (h.type == kPictureI) {
        sync_ = true;
        Anchor(index);
    } else if (h.type == kPictureP && (anchors_ >= 1 || sync_)) {
        Anchor(index);
    }
}

void MpegShowing::Anchor(int64_t index) {
    if (sequence_.lowDelay) {
        shown_.push_back(index);
    } else {
        if (pending_ >= 0) shown_.push_back(pending_);
        pending_ = index;
    }
    if (anchors_ < 2) ++anchors_;
}

std::vector<int64_t> MpegShowing::Finish() {
    if (pending_ >= 0) shown_.push_back(pending_);
    pending_ = -1;
    return std::move(shown_);
}

}  // namespace kiv
