// The HAV coders' output on real footage, pinned by checksums: two bands of 64 rows from two clips,
// each from two frames in a row, at every depth, in rows of the clip's width and in rows eight times
// as wide, coded alone and against the frame before, with FAST, BEST and BEST on left-neighbour
// differences (BEST-P). A faster coder must give the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/movie/hav_codec.h"
#include "formats/still/ff_png.h"
#include "image_check.h"
#include "media/image.h"

namespace {

using namespace kiv;
using Bytes = std::vector<uint8_t>;

// The two frames of a band, as blue, green, red rows: the first frame above the second.
struct Footage {
    // Name relative to KIV_TEST_DATA; it is also the first word of the keys in the expected table,
    // so renaming a clip changes its keys.
    const char* file;
    // Pixels per row. The picture must hold 2 * 64 = 128 such rows, which the test asserts before
    // it cuts anything.
    int32_t width;
};
constexpr int32_t kBandRows = 64;
// Must divide kBandRows, or the wide geometry would drop rows: 64 / 8 gives 8 wide rows, of 6144
// pixels for the 768 clip.
constexpr int32_t kWide = 8;  // rows joined into one wide row

// Copies the pixels out, so the result outlives the Image. A picture that is not 3 bytes a pixel
// gives an empty result, which then fails the size assertion in the test instead of being coded.
Bytes Pixels(const std::string& name) {
    Image img;
    PNGLoad(std::string(KIV_TEST_DATA) + "/" + name, *img);
    if (img->bypp != 3) return {};
    return Bytes(img->data, img->data + img->size);
}

// 16 bits as 5-6-5 words, 8 bits as a weighted grey.
Bytes AtDepth(const Bytes& bgr, int32_t bypp) {
    // 24 bits is the stored form of the clips, so those bytes go to the coders unchanged.
    if (bypp == 3) return bgr;
    Bytes out;
    // The bound i + 2 keeps the reads inside the buffer even if the size were no multiple of 3,
    // and makes an empty input give an empty output.
    for (size_t i = 0; i + 2 < bgr.size(); i += 3) {
        const uint32_t b = bgr[i], g = bgr[i + 1], r = bgr[i + 2];
        if (bypp == 1) {
            // The weights 1, 2, 1 add up to 4, so the result stays within a byte: 255 in all
            // channels gives 1020 / 4 = 255, and blue 10, green 20, red 30 give 80 / 4 = 20.
            out.push_back(static_cast<uint8_t>((b + 2 * g + r) / 4));
        } else {
            // Blue lands in bits 0 to 4, green in 5 to 10, red in 11 to 15. Blue 8, green 4, red 8
            // give 1 | 32 | 2048 = 0x0821.
            const uint32_t word = b >> 3 | (g >> 2) << 5 | (r >> 3) << 11;
            // Low byte first, whatever the byte order of the host, so the checksums don't depend
            // on it: 0x0821 becomes 21 08.
            out.push_back(static_cast<uint8_t>(word));
            out.push_back(static_cast<uint8_t>(word >> 8));
        }
    }
    return out;
}

// Each byte minus the same channel of the pixel before it, the first pixel against 0.
Bytes Differences(const Bytes& pixels, int32_t bypp) {
    Bytes out(pixels.size());
    // Subtraction wraps modulo 256, so 5 after 10 gives 251. The loop takes the band as one run of
    // pixels: the first pixel of a row is taken against the last pixel of the row above, and the
    // result is the same for narrow and wide rows. At 16 bits the two bytes of a word are
    // subtracted separately, without a borrow between them.
    for (size_t i = 0; i < pixels.size(); ++i)
        out[i] = static_cast<uint8_t>(pixels[i] - (i >= static_cast<size_t>(bypp) ? pixels[i - bypp] : 0));
    return out;
}

// "bytes:checksum" of one strip's code.
std::string Coded(bool fast, const Bytes& strip, const Bytes* reference, int32_t width, int32_t rows, int32_t bypp) {
    // The coders write straight into this buffer, so it needs its full size beforehand: the raw
    // size plus the slack of the codec. The code is cut to its length afterwards.
    Bytes out(strip.size() + kHavCodeSlack);
    const uint8_t* ref = reference != nullptr ? reference->data() : nullptr;
    // A null reference means a frame coded alone; the last argument says the same as a flag, so
    // the two can't disagree here.
    const int32_t n = fast ? HVDCFast(strip, out, ref, width, rows, bypp, ref != nullptr)
                           : HVDCBest(strip, out, ref, width, rows, bypp, ref != nullptr);
    // Cut before the checksum, so that the unwritten tail of the buffer does not count. A result
    // of 0 leaves nothing to sum and reads "0:00000000", as pinned for the 8-bit FAST wide key
    // frame of footage-vtest.png.
    out.resize(static_cast<size_t>(n));
    // Enough for the longest result: 11 characters of a 32-bit number, the colon, 8 hex digits and
    // the terminator make 21.
    char text[40];
    std::snprintf(text, sizeof text, "%d:%08x", n, kiv_test::Crc32(out.data(), out.size()));
    return text;
}

// Builds the 72 results (2 clips, 3 depths, 3 coders, 2 geometries, 2 frame kinds) and compares
// them with the table as one list. The comparison depends on order, so table rows must stay in the
// order of the nested loops below, and a new case needs its row at the matching place.
TEST(HavFootage, CodersGiveTheBytesTheyGave) {
    // Keyed by clip, depth, coder, geometry and frame kind.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"footage-vtest.png 8 FAST narrow key", "45492:d522289f"},
        {"footage-vtest.png 8 FAST narrow delta", "30582:44b654db"},
        {"footage-vtest.png 8 FAST wide key", "0:00000000"},
        {"footage-vtest.png 8 FAST wide delta", "31072:2fbcb44f"},
        {"footage-vtest.png 8 BEST narrow key", "41011:79eaa7d7"},
        {"footage-vtest.png 8 BEST narrow delta", "29046:0ed0e3fa"},
        {"footage-vtest.png 8 BEST wide key", "44667:8659a5b0"},
        {"footage-vtest.png 8 BEST wide delta", "31050:fb10541f"},
        {"footage-vtest.png 8 BEST-P narrow key", "35783:8b09ef43"},
        {"footage-vtest.png 8 BEST-P narrow delta", "26376:782a303a"},
        {"footage-vtest.png 8 BEST-P wide key", "37830:e1281e0f"},
        {"footage-vtest.png 8 BEST-P wide delta", "27813:ab15d109"},
        {"footage-vtest.png 16 FAST narrow key", "71592:bcacc378"},
        {"footage-vtest.png 16 FAST narrow delta", "42652:dbb1d369"},
        {"footage-vtest.png 16 FAST wide key", "77293:96854c9f"},
        {"footage-vtest.png 16 FAST wide delta", "44998:132735c3"},
        {"footage-vtest.png 16 BEST narrow key", "56917:3b2df3aa"},
        {"footage-vtest.png 16 BEST narrow delta", "37842:a48470f0"},
        {"footage-vtest.png 16 BEST wide key", "65669:a21c61cf"},
        {"footage-vtest.png 16 BEST wide delta", "41896:df25febc"},
        {"footage-vtest.png 16 BEST-P narrow key", "49638:6bfa1dd9"},
        {"footage-vtest.png 16 BEST-P narrow delta", "36011:cec2b32b"},
        {"footage-vtest.png 16 BEST-P wide key", "53353:a2e48857"},
        {"footage-vtest.png 16 BEST-P wide delta", "38295:a2350fae"},
        {"footage-vtest.png 24 FAST narrow key", "132628:3d399cba"},
        {"footage-vtest.png 24 FAST narrow delta", "86329:cf6a7529"},
        {"footage-vtest.png 24 FAST wide key", "139602:fc435bec"},
        {"footage-vtest.png 24 FAST wide delta", "89302:e9355e06"},
        {"footage-vtest.png 24 BEST narrow key", "113434:1a260b81"},
        {"footage-vtest.png 24 BEST narrow delta", "78139:9df93ea6"},
        {"footage-vtest.png 24 BEST wide key", "127310:7e13f6f0"},
        {"footage-vtest.png 24 BEST wide delta", "85252:51226d03"},
        {"footage-vtest.png 24 BEST-P narrow key", "79362:5fce8a77"},
        {"footage-vtest.png 24 BEST-P narrow delta", "57315:f5d01b31"},
        {"footage-vtest.png 24 BEST-P wide key", "84514:f3a9d406"},
        {"footage-vtest.png 24 BEST-P wide delta", "60420:e26c37d6"},
        {"footage-megamind.png 8 FAST narrow key", "17971:7f5a27fa"},
        {"footage-megamind.png 8 FAST narrow delta", "12701:482edbdb"},
        {"footage-megamind.png 8 FAST wide key", "20367:83642981"},
        {"footage-megamind.png 8 FAST wide delta", "13555:aea847d5"},
        {"footage-megamind.png 8 BEST narrow key", "16438:62b9a9dd"},
        {"footage-megamind.png 8 BEST narrow delta", "12220:3dfacdc5"},
        {"footage-megamind.png 8 BEST wide key", "19625:143221c7"},
        {"footage-megamind.png 8 BEST wide delta", "13931:c0348a65"},
        {"footage-megamind.png 8 BEST-P narrow key", "14016:eded9c85"},
        {"footage-megamind.png 8 BEST-P narrow delta", "10834:28921f78"},
        {"footage-megamind.png 8 BEST-P wide key", "16192:bc65ba7d"},
        {"footage-megamind.png 8 BEST-P wide delta", "12080:0d597c83"},
        {"footage-megamind.png 16 FAST narrow key", "25842:dae1996f"},
        {"footage-megamind.png 16 FAST narrow delta", "16110:b9aeeeea"},
        {"footage-megamind.png 16 FAST wide key", "31877:5a9a0a8b"},
        {"footage-megamind.png 16 FAST wide delta", "18282:08702732"},
        {"footage-megamind.png 16 BEST narrow key", "20324:d54a84b2"},
        {"footage-megamind.png 16 BEST narrow delta", "14240:5f5954a0"},
        {"footage-megamind.png 16 BEST wide key", "25766:a00a7cbc"},
        {"footage-megamind.png 16 BEST wide delta", "17010:6da89ca0"},
        {"footage-megamind.png 16 BEST-P narrow key", "18240:1695f780"},
        {"footage-megamind.png 16 BEST-P narrow delta", "13532:7714b646"},
        {"footage-megamind.png 16 BEST-P wide key", "21356:dde5b274"},
        {"footage-megamind.png 16 BEST-P wide delta", "15274:2ef26870"},
        {"footage-megamind.png 24 FAST narrow key", "54047:a4dd9018"},
        {"footage-megamind.png 24 FAST narrow delta", "36757:0fce7ec2"},
        {"footage-megamind.png 24 FAST wide key", "63386:263428af"},
        {"footage-megamind.png 24 FAST wide delta", "40333:236886f4"},
        {"footage-megamind.png 24 BEST narrow key", "47570:313532cb"},
        {"footage-megamind.png 24 BEST narrow delta", "34280:12d32ba0"},
        {"footage-megamind.png 24 BEST wide key", "58728:d96d99c0"},
        {"footage-megamind.png 24 BEST wide delta", "39707:2e5c5b7e"},
        {"footage-megamind.png 24 BEST-P narrow key", "33438:05d86232"},
        {"footage-megamind.png 24 BEST-P narrow delta", "24930:2d83c0c3"},
        {"footage-megamind.png 24 BEST-P wide key", "39673:df3236fe"},
        {"footage-megamind.png 24 BEST-P wide delta", "28224:927850ed"},
    };
    std::vector<std::pair<std::string, std::string>> got;
    for (const Footage& clip : {Footage{"footage-vtest.png", 768}, Footage{"footage-megamind.png", 720}}) {
        const Bytes bgr = Pixels(clip.file);
        // An assertion and not an expectation: the halves and the row counts below rely on this
        // exact size, 3 * 768 * 128 = 294912 bytes for the first clip. It also stops on an empty
        // result of Pixels.
        ASSERT_EQ(bgr.size(), size_t{3} * clip.width * kBandRows * 2) << clip.file;
        for (const int32_t bypp : {1, 2, 3}) {
            const Bytes both = AtDepth(bgr, bypp);
            // Both frames have the same size, so the middle of the buffer is the frame border at
            // any depth: at 16 bits the first clip gives 2 * 98304 bytes.
            const Bytes first(both.begin(), both.begin() + static_cast<std::ptrdiff_t>(both.size() / 2));
            const Bytes second(both.begin() + static_cast<std::ptrdiff_t>(both.size() / 2), both.end());
            for (const char* coder : {"FAST", "BEST", "BEST-P"}) {
                const bool predict = std::string(coder) == "BEST-P";
                // Each frame is differenced by itself. For BEST-P the reference of the delta frame
                // is therefore the differences of the first frame, not its pixels.
                const Bytes key = predict ? Differences(first, bypp) : first;
                const Bytes delta = predict ? Differences(second, bypp) : second;
                for (const bool wide : {false, true}) {
                    // Both geometries pass the same bytes and change only what the coder is told:
                    // 768 * 64 and 6144 * 8 are both 49152 pixels.
                    const int32_t width = wide ? clip.width * kWide : clip.width;
                    const int32_t rows = wide ? kBandRows / kWide : kBandRows;
                    // BEST and BEST-P both run HVDCBest; they differ only in the input prepared
                    // above.
                    const bool fast = std::string(coder) == "FAST";
                    const std::string name = std::string(clip.file) + " " + std::to_string(8 * bypp) + " " + coder +
                                             (wide ? " wide" : " narrow");
                    got.emplace_back(name + " key", Coded(fast, key, nullptr, width, rows, bypp));
                    // The reference is the uncoded first frame, so this result does not depend on
                    // what the key frame was coded into.
                    got.emplace_back(name + " delta", Coded(fast, delta, &key, width, rows, bypp));
                }
            }
        }
    }
    // Printed only when the comparison fails, in the form of the rows of the expected table, so
    // that an intended change of the output can be carried over.
    std::string table;
    for (const auto& [name, sum] : got) table += "{\"" + name + "\", \"" + sum + "\"},\n";
    EXPECT_EQ(got, expected) << table;
}

}  // namespace
