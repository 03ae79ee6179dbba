/*
 * Drives errors and warnings through nested frames and checks what reaches the top, what is
 * released on the way and what stays recorded. AtTop plays the part of an export: it sets up an
 * ExportBase, runs a body of Monitored calls and turns an EMon into its message. The recorded pair
 * outlives that call, so the tests read the group and code after AtTop has returned. Entering a
 * later frame clears the pair, which is why several tests check it before they open another one.
 * The trace is off unless a test calls StartTrace.
 */
#include "foundation/errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>

#include "foundation/files.h"
#include "foundation/memory.h"
#include "foundation/trace.h"
#include "test_util.h"

// Counts every allocation of the test program, to show that frames allocate nothing. The
// replacement pair itself is matched: both sides go to malloc and free. It is visible to the
// program's shared libraries too, so that what they allocate is freed by the same pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Only the difference between two readings means anything, since the test framework allocates
// through the same operator.
long allocations = 0;
}
[[gnu::visibility("default")]] void* operator new(size_t size) {
    ++allocations;
    // malloc(0) may return null, which would pass for a failure here, so a request of zero bytes
    // asks for one.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::visibility("default")]] void operator delete(void* p) noexcept { std::free(p); }
// The compiler may choose the sized form for a delete expression, so it is replaced too and ends
// at the same free.
[[gnu::visibility("default")]] void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using namespace kiv;

class Errors : public ::testing::Test {
protected:
    void StartTrace() {
        LogSetFileName(dir / "trace.txt");
        LogStart("test");
    }
    std::vector<std::string> Trace() const { return kiv_test::ReadLines(dir / "trace.txt"); }
    // The framework calls this before the fixture's members are destroyed, so the trace is stopped
    // while dir still exists.
    void TearDown() override { LogStop(); }
    kiv_test::TempDir dir;
};

// Runs the body as an export would: returns the message of an error that reached the top.
template <class Body>
std::string AtTop(Body&& body) {
    // Declared outside the try block, so the base is still in place while the handler reads the
    // message. A body that returns normally gives "none", even when a protected frame has left a
    // pair recorded.
    const ExportBase base;
    try {
        body();
    } catch (const EMon& e) {
        return e.what();
    }
    return "none";
}

// Holds a block and an open file at the moment of the error, so that leaving the frame has
// something of each kind to release. Inside a frame SetError does not return; the line after it
// fails the test if it ever does.
void Inner(const std::string& file) {
    Monitored("Test.Inner", [&] {
        Buffer<uint8_t> scratch(64, 1, "Test.Inner.scratch");
        OpenFile out;
        out.Open(file, file_flags::kCreate);
        SetError(ImageError::HeaderInvalid, 123);
        ADD_FAILURE() << "SetError returned inside a frame";
    });
}

void Outer(const std::string& folder) {
    Monitored("Test.Outer", [&] {
        Buffer<uint8_t> scratch(32, 2, "Test.Outer.scratch");
        OpenFile out;
        out.Open(folder + "/outer", file_flags::kCreate);
        Inner(folder + "/inner");
    });
}

TEST_F(Errors, AnErrorTwoFramesDeepReleasesBothRoutinesAndReachesTheTop) {
    StartTrace();
    const int32_t blocks = MemCount();
    // Two blocks and two files are held when the error is raised, one of each per routine. The
    // counts below show that both levels gave theirs back.
    EXPECT_EQ(AtTop([&] { Outer(dir.path()); }), "Image header invalid.");
    EXPECT_EQ(GetErrorGroup(), 7);
    EXPECT_EQ(GetErrorCode(), 4);
    EXPECT_EQ(MemCount(), blocks);
    EXPECT_EQ(FileCount(), 0);
    EXPECT_EQ(MonDepth(), 0);
    const auto lines = Trace();
    EXPECT_TRUE(kiv_test::Contains(lines, "!7:4;\"Image header invalid.\""));
    // The routine line lists the names from the outermost inwards, then the position given to
    // SetError, here 123.
    EXPECT_TRUE(kiv_test::Contains(lines, "@Test.Outer:Test.Inner;123"));
    EXPECT_TRUE(kiv_test::Contains(lines, "#Physical memory:"));
    EXPECT_TRUE(kiv_test::Contains(lines, "#Drive /"));
}

TEST_F(Errors, APairWithoutCodeRecordsNothing) {
    StartTrace();
    const size_t before = Trace().size();
    // Code 0 means no error whatever the group, so 5:0 raises nothing, the body returns and the
    // trace gains no line.
    EXPECT_EQ(AtTop([] { Monitored("Test.Quiet", [] { SetError(5, 0); }); }), "none");
    EXPECT_TRUE(NoError());
    EXPECT_EQ(Trace().size(), before);
}

TEST_F(Errors, AProtectedFrameStopsTheErrorAndTheNextFrameClearsIt) {
    bool after = false;
    EXPECT_EQ(AtTop([&] {
                  Monitored("Test.Caller", [&] {
                      // The error ends at the protected frame and the caller goes on with its next
                      // statement, but the pair is still recorded. A caller that wants to know
                      // about the failure has to look before it enters another frame, because
                      // Test.Next wipes it.
                      MonitoredProtected("Test.Callee", [] { SetError(ImageError::HeaderInvalid); });
                      after = true;
                      EXPECT_FALSE(NoError());
                      EXPECT_EQ(GetErrorCode(), 4);
                      Monitored("Test.Next", [] {});
                      EXPECT_TRUE(NoError());
                  });
              }),
              "none");
    EXPECT_TRUE(after);
}

TEST_F(Errors, ProtectNextMakesTheCalleesFrameProtected) {
    EXPECT_EQ(AtTop([] {
                  Monitored("Test.Caller", [] {
                      // The request applies to the frame entered next, so it has to stand before
                      // the call it is meant for. Without it the error would leave Test.Caller too
                      // and AtTop would return the message.
                      MonProtectNext();
                      Monitored("Test.Callee", [] { SetError(FileError::CannotRead); });
                      EXPECT_EQ(GetErrorGroup(), 6);
                  });
              }),
              "none");
}

TEST_F(Errors, AnUnexpectedExceptionBecomesGroupThree) {
    StartTrace();
    // A foreign exception is turned into an error of group 3 whose text carries the type name and
    // what(). It has no position of its own, so the trace line ends in 0.
    const std::string message = AtTop([] { Monitored("Test.Throws", [] { throw std::out_of_range("index 9"); }); });
    EXPECT_EQ(GetErrorGroup(), 3);
    EXPECT_EQ(GetErrorCode(), kTextOnlyCode);
    EXPECT_NE(message.find("Exception std::out_of_range in module"), std::string::npos) << message;
    EXPECT_NE(message.find("index 9"), std::string::npos);
    EXPECT_EQ(GetErrorText(), message);
    EXPECT_TRUE(kiv_test::Contains(Trace(), "@Test.Throws;0"));
}

TEST_F(Errors, AFaultAfterAnErrorThatACalleeRecordedKeepsThatErrorAndFails) {
    const std::string message = AtTop([] {
        Monitored("Test.Caller", [] {
            MonitoredProtected("Test.Reader", [] { SetError(FileError::CannotRead); });
            // By itself this exception would become a group 3 error. Here the pair 6:3 left by the
            // protected frame is still recorded, and it wins over the later fault; the call fails
            // all the same.
            throw std::runtime_error("late fault");
        });
    });
    EXPECT_EQ(message, "Cannot read from file.");
    EXPECT_EQ(GetErrorGroup(), 6);
    EXPECT_EQ(GetErrorCode(), 3);
}

TEST_F(Errors, ABodyThatReturnsLeavesWithoutErrorAndTheCallerCanStillRaise) {
    EXPECT_EQ(AtTop([] {
                  Monitored("Test.Caller", [] {
                      Monitored("Test.Nothing", [] { return; });
                      SetError(GeneralError::NotSupported);
                  });
              }),
              "Not supported.");
}

TEST_F(Errors, TextsOfPairs) {
    // The text of 6:1 includes the current file name, so it is set before the table runs; 6:3 does
    // without it.
    SetCurrentFileName("/x/y.bmp");
    // Code 0 or group 0 reads as no error, even for a group that otherwise prints its code. A code
    // without a text of its own falls back to the general text of its group, as 13:99 does.
    // Numbers are printed as unsigned 32-bit values, so -1 appears as 4294967295 and group -2 as
    // 4294967294.
    const struct {
        int32_t group, code;
        const char* text;
    } cases[] = {
        {18, 5, "Undefined error: 18:5"},
        {10, 0, "No errors."},
        {0, 3, "No errors."},
        {5, kTextOnlyCode, "General memory fault."},
        {6, 1, "Cannot open file: /x/y.bmp"},
        {6, 3, "Cannot read from file."},
        {13, 99, "general \"WAV\" handling fault."},
        {14, 7, "End of movie reached."},
        {10, 42, "AVI subsystem malfunction: 42"},
        {11, 7, "Video For Windows malfunction: 7"},
        {20, 11, "Fatal error in Win-MM: 11"},
        {4, kTextOnlyCode, "General \"GEN\" error."},
        {12, 9, "General \"MVI\" handling fault."},
        {15, 2, "General \"HAV\" handling fault."},
        {16, 1, "UNI protocol fault."},
        {17, 0x7FFF, "General \"FLIC\" handling fault."},
        {19, -1, "Fatal error in Audio Compression Manager: 4294967295"},
        {-2, 1, "Undefined error: 4294967294:1"},
        {4, 2, "Not supported."},
        {9, 8, "AVI audio stream not valid (decompressor not found?), ignoring audio"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorToText(c.group, c.code), c.text) << c.group << ":" << c.code;
}

TEST_F(Errors, AWarningLeavesNoErrorAndTheNextFrameClearsIt) {
    AtTop([] {
        Monitored("Test.Warns", [] {
            SetWarning(AviError::AudioStreamInvalid);
            EXPECT_TRUE(NoError());
            EXPECT_FALSE(NoWarning());
            Monitored("Test.Next", [] { EXPECT_TRUE(NoWarning()); });
            // Set again because entering Test.Next cleared the first warning; otherwise the pair
            // 9:0 below would have nothing to clear.
            SetWarning(AviError::AudioStreamInvalid);
            SetWarningEx(9, 0, "", 1);  // a pair without code clears the warning
            EXPECT_TRUE(NoWarning());
        });
    });
}

TEST_F(Errors, AnErrorOutsideEveryFrameIsRecordedNotRaised) {
    const ExportBase base;
    // An ExportBase alone is not a frame, so there is nothing to leave: SetError returns and the
    // pair can be read on the next line.
    SetError(GeneralError::OutOfRange);
    EXPECT_EQ(GetErrorGroup(), 4);
}

// Opens depth frames one inside the other; the innermost is entered at depth 1.
void Nest(int depth) {
    Monitored("Test.Nest", [depth] {
        if (depth > 1) Nest(depth - 1);
    });
}

TEST_F(Errors, The257thFrameFailsTheCallAndTheProcessGoesOn) {
    EXPECT_EQ(AtTop([] { Nest(kMaxFrames); }), "none");
    // The innermost entry is refused with 4:1, which travels out through the frames already open.
    // The depth must be back at 0 afterwards, or the later Nest(3) would start from a table that
    // is partly used.
    EXPECT_EQ(AtTop([] { Nest(kMaxFrames + 1); }), "Out of range.");
    EXPECT_EQ(GetErrorGroup(), 4);
    EXPECT_EQ(GetErrorCode(), 1);
    EXPECT_EQ(MonDepth(), 0);
    EXPECT_EQ(AtTop([] { Nest(3); }), "none");
}

TEST_F(Errors, AnExportCalledFromInsideAFrameFailsByItself) {
    std::string inner;
    EXPECT_EQ(AtTop([&] {
                  Monitored("Test.Conversion", [&] {
                      // This AtTop sets up its own base while Test.Conversion is still open, so
                      // the error ends at the inner call and does not unwind the outer one.
                      // Test.GoesOn then enters a new frame, which clears the pair and makes the
                      // final NoError() hold.
                      inner = AtTop([] { Monitored("Test.HostCall", [] { SetError(ImageError::NotSupported); }); });
                      Monitored("Test.GoesOn", [] {});
                  });
              }),
              "none");
    EXPECT_EQ(inner, "Image format not supported.");
    EXPECT_TRUE(NoError());
}

TEST_F(Errors, WithTheTraceOffFramesAllocateNothing) {
    // The count speaks only for frames with the trace off, so a trace left running would make the
    // test meaningless.
    ASSERT_FALSE(TraceIsOn());
    const long before = allocations;
    // The returned "none" is short enough for the string's inline buffer in the usual standard
    // libraries, so AtTop itself adds nothing to the count.
    for (int i = 0; i < 100; ++i) AtTop([] { Monitored("Test.Cheap", [] { Monitored("Test.Inner", [] {}); }); });
    EXPECT_EQ(allocations, before);
}

}  // namespace

namespace {

TEST(ErrorBox, WithoutADisplayTheTextGoesToStandardError) {
    ::testing::internal::CaptureStderr();
    kiv::ErrorBox("Cannot open file: x");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Cannot open file: x"), std::string::npos);
}

}  // namespace
