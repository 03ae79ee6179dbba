/*
 * Checks the table of registered memory blocks: how sizes are rounded, which requests are refused,
 * and what the report at unload says. Blocks enter the table through _memalloc_, Buffer or MemNew
 * and leave it through MemFree or the destructor of their owner. The table is shared by the whole
 * process, so a block that one test leaves behind would change the counts seen by the next. The
 * report needs a program that ends with blocks still held, so the last test starts a separate one.
 */
#include "foundation/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/errors.h"
#include "frame_util.h"
#include "test_util.h"

namespace {

using namespace kiv;

// Runs a routine at the top of an export; true when it failed.
using kiv_test::Fails;

TEST(Memory, SizesGrowByFivePercentToAMultipleOfFour) {
    // 100 grows to 105 and is rounded up to 108; 1000 grows to 1050 and becomes 1052. A request of
    // 8, used further down, gains less than one byte and stays 8.
    const struct { int64_t asked, registered; } cases[] = {{100, 108}, {1, 4}, {10, 12}, {1000, 1052}};
    for (const auto& c : cases) {
        void* p = nullptr;
        _memalloc_(p, c.asked, 1, "Test.size", MemKind::New);
        EXPECT_EQ(MemSize(p), c.registered) << c.asked;
        MemFree(p);
    }
}

// The failure tests' hook fails the one allocation it names, a resize as well as a new block,
// and leaves the block that was to be resized as it was.
TEST(Memory, TheFailureHookFailsOneAllocation) {
    Buffer<uint8_t> first(10, 1, "Test.first");
    // The argument is the number of allocations to let through first: second succeeds, then the
    // resize of first fails. The call returns the setting it replaces, and a negative value means
    // that the hook is off.
    EXPECT_LT(MemFailAfter(1), 0);
    Buffer<uint8_t> second(10, 1, "Test.second");
    uint8_t* const before = first.data();
    EXPECT_TRUE(Fails([&] { first.Allocate(100, 1, "Test.first"); }));
    EXPECT_EQ(GetErrorGroup(), 5);
    EXPECT_EQ(GetErrorCode(), 3);
    EXPECT_EQ(first.data(), before);
    EXPECT_EQ(MemCount(), 2);
    Buffer<uint8_t> third(10, 1, "Test.third");
    EXPECT_LT(MemFailAfter(0), 0);
    EXPECT_TRUE(Fails([&] { third.Allocate(100, 1, "Test.third"); }));
    // The hook turned itself off when it fired, so the old setting is -1 and not 0.
    EXPECT_EQ(MemFailAfter(-1), -1);
    EXPECT_EQ(MemFailAfter(5), -1);
    EXPECT_EQ(MemFailAfter(-1), 5);
}

TEST(Memory, RequestsThatAreNotPositiveOrBeyond31BitsAreInvalid) {
    for (const int64_t size : {int64_t{0}, int64_t{-4}, int64_t{1} << 31, int64_t{1} << 40}) {
        void* p = nullptr;
        EXPECT_TRUE(Fails([&] { _memalloc_(p, size, 1, "Test.bad", MemKind::New); })) << size;
        EXPECT_EQ(GetErrorGroup(), 5);
        EXPECT_EQ(GetErrorCode(), 5);
        EXPECT_EQ(p, nullptr);
    }
    Buffer<uint32_t> huge;
    // 2^62 elements of four bytes make 2^64 bytes, more than 64 bits can hold. The request must
    // still be reported as an invalid size and not as a small one that wrapped round.
    EXPECT_TRUE(Fails([&] { huge.Allocate(int64_t{1} << 62, 1, "Test.overflow"); }));
    EXPECT_EQ(GetErrorCode(), 5);
}

TEST(Memory, ChangeResizesTheSameEntryAndNewAddsOne) {
    const int32_t base = MemCount();
    void* p = nullptr;
    _memalloc_(p, 16, 1, "Test.a", MemKind::Change);
    _memalloc_(p, 400, 1, "Test.a", MemKind::Change);
    EXPECT_EQ(MemCount(), base + 1);
    EXPECT_EQ(MemSize(p), 420);
    // q starts with the address of p to show that New ignores it and adds an entry. With Change
    // the block of p would be resized and the count would stay at base + 1.
    void* q = p;
    _memalloc_(q, 16, 1, "Test.b", MemKind::New);
    EXPECT_EQ(MemCount(), base + 2);
    MemFree(q);
    MemFree(p);
    EXPECT_EQ(p, nullptr);
    MemFree(p);  // a second free does nothing
    int local = 0;
    void* stranger = &local;
    MemFree(stranger);  // never registered: left alone
    EXPECT_EQ(stranger, &local);
    EXPECT_EQ(MemCount(), base);
}

TEST(Memory, AFullTableIsAFatalManagerError) {
    std::vector<Buffer<uint8_t>> held(kMaxBlocks);
    // Blocks held elsewhere also take places, so only the free ones are filled and the next
    // request is exactly the one too many.
    const int32_t free = kMaxBlocks - MemCount();
    for (int32_t i = 0; i < free; ++i) held[static_cast<size_t>(i)].Allocate(1, 1, "Test.fill");
    Buffer<uint8_t> one;
    EXPECT_TRUE(Fails([&] { one.Allocate(1, 1, "Test.one"); }));
    EXPECT_EQ(GetErrorCode(), 6);
}

TEST(Memory, ExchangeNeedsTwoRegisteredBlocks) {
    void* a = nullptr;
    void* b = nullptr;
    _memalloc_(a, 8, 1, "Test.a", MemKind::New);
    _memalloc_(b, 100, 1, "Test.b", MemKind::New);
    MemXchg(a, b);
    EXPECT_EQ(MemSize(a), 8) << "sizes stay with their blocks";
    EXPECT_EQ(MemSize(b), 108);
    int local = 0;
    void* stranger = &local;
    // Both pointers must be registered. The address of a local variable is not, so the exchange
    // fails with code 2.
    EXPECT_TRUE(Fails([&] { MemXchg(a, stranger); }));
    EXPECT_EQ(GetErrorCode(), 2);
    MemFree(a);
    MemFree(b);
}

TEST(Memory, OwnedRecordsAreRegisteredAndFreed) {
    const int32_t base = MemCount();
    {
        Owned<std::string> text = MemNew<std::string>(5, "Test.record", "held");
        EXPECT_EQ(*text, "held");
        EXPECT_EQ(MemCount(), base + 1);
    }
    EXPECT_EQ(MemCount(), base);
}

TEST(Memory, TheReportAtUnloadListsWhatWasNeverFreed) {
    kiv_test::TempDir dir;
    const std::string trace = dir / "trace.txt";
    const std::string command = std::string(LEAK_HOST) + " " + trace + " " + (dir / "open.dat");
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto lines = kiv_test::ReadLines(trace);
    const std::vector<std::string> tail(lines.end() - 6, lines.end());
    EXPECT_EQ(tail[0], "#Max. allocated memory handles: 2");
    EXPECT_EQ(tail[1], "#Memory handles not freed:");
    // The newer block comes first. A line gives the kind, the name, the number passed to
    // _memalloc_ and the registered size, so the 100 bytes asked show as 108. The block without a
    // name is listed by its place in the table.
    EXPECT_EQ(tail[2], "#  N:Leak.second:1,200:108 bytes");
    EXPECT_EQ(tail[3], "#  S:Handle #0:7:4 bytes");
    EXPECT_EQ(tail[4], "#Files not closed: 1");
    EXPECT_EQ(tail[5], "#  " + (dir / "open.dat"));
}

}  // namespace
