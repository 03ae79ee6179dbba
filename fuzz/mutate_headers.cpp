// Writes copies of a seed whose header fields ask for large pictures: at every offset of the
// first 64 bytes of the file, a 16-bit and a 32-bit number in either byte order, set to values
// that a reader must check against the bytes that follow. Usage: mutate_headers SEED PREFIX
// (a seed starts with the fuzzer's two bytes of choices, which stay as they are).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr size_t kChoices = 2;
constexpr size_t kHeader = 64;

struct Field {
    int bytes;
    bool bigEndian;
    uint32_t value;
};

// 20000 x 20000 is a picture that can be allocated; 12910624 rows are what the HAV file of the
// first such finding asked for.
constexpr Field kFields[] = {{2, false, 20000}, {2, true, 20000}, {4, false, 12910624}, {4, true, 12910624}};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: mutate_headers SEED PREFIX\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> seed{std::istreambuf_iterator<char>(in), {}};
    int written = 0;
    for (size_t at = kChoices; at < seed.size() && at < kChoices + kHeader; ++at) {
        for (const Field& f : kFields) {
            if (at + static_cast<size_t>(f.bytes) > seed.size()) continue;
            std::vector<char> copy = seed;
            for (int i = 0; i < f.bytes; ++i) {
                const int shift = 8 * (f.bigEndian ? f.bytes - 1 - i : i);
                copy[at + static_cast<size_t>(i)] = static_cast<char>(f.value >> shift);
            }
            std::ofstream(std::string(argv[2]) + std::to_string(written++), std::ios::binary)
                .write(copy.data(), static_cast<std::streamsize>(copy.size()));
        }
    }
    return 0;
}
