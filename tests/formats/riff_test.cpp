// The RIFF chunk layer: nested chunks written with sizes fixed at ascent, and searches by id and
// form type that pass over odd, empty and truncated chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/riff.h"
#include "image_check.h"
#include "test_util.h"

namespace {

using namespace kiv;
using namespace kiv_test;

constexpr uint32_t Id(const char (&s)[5]) { return FFMakeFourCC(s[0], s[1], s[2], s[3]); }

void Put(const OpenFile& f, std::string_view text) {
    f.Write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// RIFF "TEST" { "odd " (3 bytes and a pad byte), LIST "lst1" { "void" (empty) }, "last" (2 bytes) }.
std::vector<uint8_t> WriteNested(const std::string& path) {
    OpenFile f;
    f.Open(path, file_flags::kCreate);
    RiffChunk riff{.id = riff_id::kRiff, .formType = Id("TEST")};
    RiffCreateChunk(f, riff);
    RiffChunk odd{.id = Id("odd ")};
    RiffCreateChunk(f, odd);
    Put(f, "abc");
    EXPECT_TRUE(RiffAscend(f, odd));
    RiffChunk list{.id = riff_id::kList, .formType = Id("lst1")};
    RiffCreateChunk(f, list);
    RiffChunk empty{.id = Id("void")};
    RiffCreateChunk(f, empty);
    EXPECT_TRUE(RiffAscend(f, empty));
    EXPECT_TRUE(RiffAscend(f, list));
    RiffChunk last{.id = Id("last"), .size = 2};  // a size given in advance stays
    RiffCreateChunk(f, last);
    Put(f, "xy");
    EXPECT_TRUE(RiffAscend(f, last));
    EXPECT_TRUE(RiffAscend(f, riff));
    f.Close();
    return ReadBytes(path);
}

TEST(Riff, WritesNestedChunksWithSizesAndPadBytes) {
    TempDir dir;
    const std::vector<uint8_t> bytes = WriteNested(dir / "n.riff");
    const std::string expected = std::string("RIFF\x2e\0\0\0TEST", 12) + std::string("odd \3\0\0\0abc\0", 12) +
                                 std::string("LIST\x0c\0\0\0lst1void\0\0\0\0", 20) + std::string("last\2\0\0\0xy", 10);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

TEST(Riff, FindsChunksByIdAndFormWithinTheirParent) {
    TempDir dir;
    WriteNested(dir / "n.riff");
    OpenFile f;
    f.Open(dir / "n.riff", file_flags::kRead);
    RiffChunk riff;
    ASSERT_EQ(RiffDescend(f, riff, nullptr, RiffFind::Riff, Id("TEST")), RiffResult::Ok);
    EXPECT_EQ(riff.size, 46U);
    EXPECT_EQ(riff.dataOffset, 8);

    RiffChunk list;
    ASSERT_EQ(RiffDescend(f, list, &riff, RiffFind::List, Id("lst1")), RiffResult::Ok);
    EXPECT_EQ(list.dataOffset, 32);
    EXPECT_EQ(f.Pos(), 36);  // after the form type
    RiffChunk inner;
    ASSERT_EQ(RiffDescend(f, inner, &list, RiffFind::Next), RiffResult::Ok);
    EXPECT_EQ(inner.id, Id("void"));
    EXPECT_EQ(inner.size, 0U);
    // The list ends after its empty chunk: a search inside it finds nothing of what follows.
    EXPECT_TRUE(RiffAscend(f, inner));
    RiffChunk none;
    EXPECT_EQ(RiffDescend(f, none, &list, RiffFind::Id, Id("last")), RiffResult::NotFound);
    EXPECT_TRUE(RiffAscend(f, list));
    RiffChunk last;
    ASSERT_EQ(RiffDescend(f, last, &riff, RiffFind::Id, Id("last")), RiffResult::Ok);
    EXPECT_EQ(last.size, 2U);
    // From the start of the body, a search by id passes over the odd chunk and its pad byte.
    f.Seek(12);
    ASSERT_EQ(RiffDescend(f, last, &riff, RiffFind::Id, Id("last")), RiffResult::Ok);
    EXPECT_EQ(last.dataOffset, 52);
}

TEST(Riff, SearchesEndOnShortAndEmptyChunks) {
    TempDir dir;
    // Empty chunks and then one whose body runs past the end of the file.
    std::string body = std::string("RIFF\xff\xff\xff\xffWAVE", 12);
    for (int i = 0; i < 100; ++i) body += std::string("zero\0\0\0\0", 8);
    WriteBytes(dir / "empty.riff", std::vector<uint8_t>(body.begin(), body.end()));
    body += std::string("LIST\x00\x10\0\0INFO", 12);
    WriteBytes(dir / "short.riff", std::vector<uint8_t>(body.begin(), body.end()));
    for (const auto& [name, expected] :
         {std::pair{"empty.riff", RiffResult::NotFound}, std::pair{"short.riff", RiffResult::Truncated}}) {
        OpenFile f;
        f.Open(dir / name, file_flags::kRead);
        RiffChunk riff;
        ASSERT_EQ(RiffDescend(f, riff, nullptr, RiffFind::Next), RiffResult::Ok);
        RiffChunk data;
        EXPECT_EQ(RiffDescend(f, data, &riff, RiffFind::Id, Id("data")), expected) << name;
    }
    // A header cut short is no chunk.
    WriteBytes(dir / "cut.riff", {'R', 'I', 'F', 'F', 4, 0});
    OpenFile f;
    f.Open(dir / "cut.riff", file_flags::kRead);
    RiffChunk riff;
    EXPECT_EQ(RiffDescend(f, riff, nullptr, RiffFind::Next), RiffResult::NotFound);
}

}  // namespace
