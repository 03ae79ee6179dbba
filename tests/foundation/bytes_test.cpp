/*
 * Checks the byte reader and the byte writer on small buffers: mixed byte orders, growth, patching
 * in place and the stop at the end of the data.
 */
#include "foundation/bytes.h"

#include <gtest/gtest.h>

#include "foundation/errors.h"

namespace {

using namespace kiv;

TEST(Bytes, ReadsBothByteOrdersAndStopsAtTheEnd) {
    const uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    ByteReader in(data, ImageError::DataCorrupted);
    EXPECT_EQ(in.U16LE(), 0x0201);
    EXPECT_EQ(in.U16BE(), 0x0304);
    EXPECT_EQ(in.Remaining(), 1U);
    const ExportBase base;
    std::string message;
    try {
        // Four bytes are asked with one left: the read raises, and it leaves the reader at the
        // end.
        Monitored("Test.Read", [&] { in.U32LE(); });
    } catch (const EMon& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "Image data corrupted.");
    EXPECT_TRUE(in.AtEnd());
    EXPECT_THROW(in.U8(), EMon) << "outside every frame the reader still stops";
}

TEST(Bytes, WriterGrowsAndPatches) {
    ByteWriter out(1, "Test.out");
    out.U32BE(0x01020304);
    out.U16LE(0x0506);
    out.Fill(1000, 7);
    // The patch overwrites bytes 0 to 3 and adds none, so the size stays 4 + 2 + 1000 = 1006.
    out.PatchU32LE(0, 0x0A0B0C0D);
    ASSERT_EQ(out.Size(), 1006U);
    EXPECT_EQ(out.Data()[0], 0x0D);
    EXPECT_EQ(out.Data()[4], 0x06);
    EXPECT_EQ(out.Data()[1005], 7);
}

}  // namespace
