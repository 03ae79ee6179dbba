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
#include "media/image.h"

namespace {

using namespace kiv;
using Bytes = std::vector<uint8_t>;

// The two frames of a band, as blue, green, red rows: the first frame above the second.
struct Footage {
    const char* file;
    int32_t width;
};
constexpr int32_t kBandRows = 64;
constexpr int32_t kWide = 8;  // rows joined into one wide row

Bytes Pixels(const std::string& name) {
    Image img;
    PNGLoad(std::string(KIV_TEST_DATA) + "/" + name, *img);
    if (img->bypp != 3) return {};
    return Bytes(img->data, img->data + img->size);
}

// 16 bits as 5-6-5 words, 8 bits as a weighted grey.
Bytes AtDepth(const Bytes& bgr, int32_t bypp) {
    if (bypp == 3) return bgr;
    Bytes out;
    for (size_t i = 0; i + 2 < bgr.size(); i += 3) {
        const uint32_t b = bgr[i], g = bgr[i + 1], r = bgr[i + 2];
        if (bypp == 1) {
            out.push_back(static_cast<uint8_t>((b + 2 * g + r) / 4));
        } else {
            const uint32_t word = b >> 3 | (g >> 2) << 5 | (r >> 3) << 11;
            out.push_back(static_cast<uint8_t>(word));
            out.push_back(static_cast<uint8_t>(word >> 8));
        }
    }
    return out;
}

// Each byte minus the same channel of the pixel before it, the first pixel against 0.
Bytes Differences(const Bytes& pixels, int32_t bypp) {
    Bytes out(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        out[i] = static_cast<uint8_t>(pixels[i] - (i >= static_cast<size_t>(bypp) ? pixels[i - bypp] : 0));
    return out;
}

uint64_t Fnv1a(const Bytes& bytes) {
    uint64_t h = 0xCBF29CE484222325ULL;
    for (const uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ULL;
    return h;
}

// "bytes:checksum" of one strip's code.
std::string Coded(bool fast, const Bytes& strip, const Bytes* reference, int32_t width, int32_t rows, int32_t bypp) {
    Bytes out(strip.size() + kHavCodeSlack);
    const uint8_t* ref = reference != nullptr ? reference->data() : nullptr;
    const int32_t n = fast ? HVDCFast(strip, out, ref, width, rows, bypp, ref != nullptr)
                           : HVDCBest(strip, out, ref, width, rows, bypp, ref != nullptr);
    out.resize(static_cast<size_t>(n));
    char text[40];
    std::snprintf(text, sizeof text, "%d:%016llx", n, static_cast<unsigned long long>(Fnv1a(out)));
    return text;
}

TEST(HavFootage, CodersGiveTheBytesTheyGave) {
    // Keyed by clip, depth, coder, geometry and frame kind.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"footage-vtest.png 8 FAST narrow key", "45492:269862d0af5fdc65"},
        {"footage-vtest.png 8 FAST narrow delta", "30582:0d5cf84dc2ec9032"},
        {"footage-vtest.png 8 FAST wide key", "0:cbf29ce484222325"},
        {"footage-vtest.png 8 FAST wide delta", "31072:d97cadfc4f133406"},
        {"footage-vtest.png 8 BEST narrow key", "41011:4eadf4bc5242d661"},
        {"footage-vtest.png 8 BEST narrow delta", "29046:8d574b0e2a2911f9"},
        {"footage-vtest.png 8 BEST wide key", "44667:da4f4d4c6f231880"},
        {"footage-vtest.png 8 BEST wide delta", "31050:9a6b8ce88b7f58c3"},
        {"footage-vtest.png 8 BEST-P narrow key", "35783:af8eb12ecff58a36"},
        {"footage-vtest.png 8 BEST-P narrow delta", "26376:771b685a604316e4"},
        {"footage-vtest.png 8 BEST-P wide key", "37830:6152b3f329c6a86f"},
        {"footage-vtest.png 8 BEST-P wide delta", "27813:977efe3a869c897c"},
        {"footage-vtest.png 16 FAST narrow key", "71592:512febb1fdb1bace"},
        {"footage-vtest.png 16 FAST narrow delta", "42652:d7099a3bcfbece80"},
        {"footage-vtest.png 16 FAST wide key", "77293:3d2ec347b8b3e762"},
        {"footage-vtest.png 16 FAST wide delta", "44998:602d469306486400"},
        {"footage-vtest.png 16 BEST narrow key", "56917:68ecc4bb53d3d8fb"},
        {"footage-vtest.png 16 BEST narrow delta", "37842:3862bc34e08391e2"},
        {"footage-vtest.png 16 BEST wide key", "65669:d136c7a2d5334a8b"},
        {"footage-vtest.png 16 BEST wide delta", "41896:2c6ea78e9b9a74b1"},
        {"footage-vtest.png 16 BEST-P narrow key", "49638:180b357bb65a100c"},
        {"footage-vtest.png 16 BEST-P narrow delta", "36011:53c47a4c8961173e"},
        {"footage-vtest.png 16 BEST-P wide key", "53353:5c7fbc39a5b884cd"},
        {"footage-vtest.png 16 BEST-P wide delta", "38295:b2833daab65d1493"},
        {"footage-vtest.png 24 FAST narrow key", "132628:426f4c06d60c8d23"},
        {"footage-vtest.png 24 FAST narrow delta", "86329:379a811681742737"},
        {"footage-vtest.png 24 FAST wide key", "139602:68e88e4276a0f25f"},
        {"footage-vtest.png 24 FAST wide delta", "89302:0b6ce8a4f4e3385c"},
        {"footage-vtest.png 24 BEST narrow key", "113434:1df75b4592674dc3"},
        {"footage-vtest.png 24 BEST narrow delta", "78139:50d30a3666ccb892"},
        {"footage-vtest.png 24 BEST wide key", "127310:a20dabda1050ba8b"},
        {"footage-vtest.png 24 BEST wide delta", "85252:169ee017eb94c12d"},
        {"footage-vtest.png 24 BEST-P narrow key", "79362:3aab2f66fdf70f30"},
        {"footage-vtest.png 24 BEST-P narrow delta", "57315:a76a12fc0efd76ac"},
        {"footage-vtest.png 24 BEST-P wide key", "84514:239e78963064e9c0"},
        {"footage-vtest.png 24 BEST-P wide delta", "60420:fa693e5f578bb4f6"},
        {"footage-megamind.png 8 FAST narrow key", "17971:87eca87be5cf667e"},
        {"footage-megamind.png 8 FAST narrow delta", "12701:93b2fc8cafe1ffb7"},
        {"footage-megamind.png 8 FAST wide key", "20367:cba5f343ba52bfee"},
        {"footage-megamind.png 8 FAST wide delta", "13555:85f3cac71a750d7f"},
        {"footage-megamind.png 8 BEST narrow key", "16438:68c1ff99b0b573a0"},
        {"footage-megamind.png 8 BEST narrow delta", "12220:b9c0fa0831404a76"},
        {"footage-megamind.png 8 BEST wide key", "19625:c569dc0dde4aca0a"},
        {"footage-megamind.png 8 BEST wide delta", "13931:9ddbf598e624128f"},
        {"footage-megamind.png 8 BEST-P narrow key", "14016:4c427f517e5f0727"},
        {"footage-megamind.png 8 BEST-P narrow delta", "10834:4152fb8d02506f10"},
        {"footage-megamind.png 8 BEST-P wide key", "16192:e5a4353d42c7081e"},
        {"footage-megamind.png 8 BEST-P wide delta", "12080:8ee478832ad9db66"},
        {"footage-megamind.png 16 FAST narrow key", "25842:8ec4ea2cfcbca5bc"},
        {"footage-megamind.png 16 FAST narrow delta", "16110:1d3d417c41596f39"},
        {"footage-megamind.png 16 FAST wide key", "31877:7b4111669ceb8777"},
        {"footage-megamind.png 16 FAST wide delta", "18282:e79b15fcbafbf2f9"},
        {"footage-megamind.png 16 BEST narrow key", "20324:c539db573c390a95"},
        {"footage-megamind.png 16 BEST narrow delta", "14240:6ff1203736416d70"},
        {"footage-megamind.png 16 BEST wide key", "25766:02b2dfb84cccf6f7"},
        {"footage-megamind.png 16 BEST wide delta", "17010:44922cacc7585514"},
        {"footage-megamind.png 16 BEST-P narrow key", "18240:9e2fdb7816733190"},
        {"footage-megamind.png 16 BEST-P narrow delta", "13532:80ef6001d189ca46"},
        {"footage-megamind.png 16 BEST-P wide key", "21356:a6e97ef637aefe01"},
        {"footage-megamind.png 16 BEST-P wide delta", "15274:c4b000fb53a03dda"},
        {"footage-megamind.png 24 FAST narrow key", "54047:52c420e44ffb193a"},
        {"footage-megamind.png 24 FAST narrow delta", "36757:2bd52878e3ea0db5"},
        {"footage-megamind.png 24 FAST wide key", "63386:287b9a903e253d28"},
        {"footage-megamind.png 24 FAST wide delta", "40333:45ec03ac1e377075"},
        {"footage-megamind.png 24 BEST narrow key", "47570:dfe1b66c40ee23df"},
        {"footage-megamind.png 24 BEST narrow delta", "34280:bb112dee0903a331"},
        {"footage-megamind.png 24 BEST wide key", "58728:63eea72979db4691"},
        {"footage-megamind.png 24 BEST wide delta", "39707:a956e82d8c767f78"},
        {"footage-megamind.png 24 BEST-P narrow key", "33438:bc6b2215a3ebd174"},
        {"footage-megamind.png 24 BEST-P narrow delta", "24930:c4dba85cc87b1284"},
        {"footage-megamind.png 24 BEST-P wide key", "39673:8274bd3a231475ab"},
        {"footage-megamind.png 24 BEST-P wide delta", "28224:44892a8f76aa2ab1"},
    };
    std::vector<std::pair<std::string, std::string>> got;
    for (const Footage& clip : {Footage{"footage-vtest.png", 768}, Footage{"footage-megamind.png", 720}}) {
        const Bytes bgr = Pixels(clip.file);
        ASSERT_EQ(bgr.size(), size_t{3} * clip.width * kBandRows * 2) << clip.file;
        for (const int32_t bypp : {1, 2, 3}) {
            const Bytes both = AtDepth(bgr, bypp);
            const Bytes first(both.begin(), both.begin() + static_cast<std::ptrdiff_t>(both.size() / 2));
            const Bytes second(both.begin() + static_cast<std::ptrdiff_t>(both.size() / 2), both.end());
            for (const char* coder : {"FAST", "BEST", "BEST-P"}) {
                const bool predict = std::string(coder) == "BEST-P";
                const Bytes key = predict ? Differences(first, bypp) : first;
                const Bytes delta = predict ? Differences(second, bypp) : second;
                for (const bool wide : {false, true}) {
                    const int32_t width = wide ? clip.width * kWide : clip.width;
                    const int32_t rows = wide ? kBandRows / kWide : kBandRows;
                    const bool fast = std::string(coder) == "FAST";
                    const std::string name = std::string(clip.file) + " " + std::to_string(8 * bypp) + " " + coder +
                                             (wide ? " wide" : " narrow");
                    got.emplace_back(name + " key", Coded(fast, key, nullptr, width, rows, bypp));
                    got.emplace_back(name + " delta", Coded(fast, delta, &key, width, rows, bypp));
                }
            }
        }
    }
    std::string table;
    for (const auto& [name, sum] : got) table += "{\"" + name + "\", \"" + sum + "\"},\n";
    EXPECT_EQ(got, expected) << table;
}

}  // namespace
