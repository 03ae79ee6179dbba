// The export frame, without the library around it.
#include "api/export_frame.h"
#include "api/handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using namespace kiv;

// Runs small lambdas through Exported, the wrapper of an exported function, and Monitored, the
// wrapper of a routine inside it, and reads the outcome with ApiLastResult. Failing sets an error
// in the inner routine, which the outer frame turns into a zero result and a filled record. The
// record outlives the call, so a test that depends on an earlier error first calls Failing itself.
// The trace tests switch a log on that the whole process shares, and off again afterwards.
int32_t Failing() {
    return Exported("KivMain.KivTestFails", [] {
        return Monitored("Test.Open", [] {
            SetError(FileError::CannotOpen);
            return 5;
        });
    });
}

TEST(ExportFrame, AnErrorBelowBecomes1000AndAZeroResult) {
    // The routine returns 5, but the error it set wins and the export gives 0.
    EXPECT_EQ(Failing(), 0);
    const ApiResultRec rec = ApiLastResult();
    EXPECT_EQ(rec.result, 1000);
    EXPECT_EQ(rec.errorGroup, 6);
    EXPECT_EQ(rec.errorCode, 1);
}

TEST(ExportFrame, AnExceptionWithoutErrorBecomes999) {
    // No error was set before the throw, so the record has group 0 and the result 999 instead of
    // 1000. The exception does not reach the caller.
    const double result = Exported("KivMain.KivTestThrows", []() -> double { throw std::logic_error("fault"); });
    EXPECT_EQ(result, 0.0);
    const ApiResultRec rec = ApiLastResult();
    EXPECT_EQ(rec.result, 999);
    EXPECT_EQ(rec.errorGroup, 0);
}

TEST(ExportFrame, AnExportThatRunsNoRoutineReportsTheEarlierErrorAgain) {
    Failing();
    // The export succeeds with 7, but no Monitored routine ran, so the record still holds the 1000
    // from Failing.
    EXPECT_EQ(Exported("KivMain.KivTestQuiet", [] { return 7; }), 7);
    EXPECT_EQ(ApiLastResult().result, 1000);
    // A routine that ends without an error clears the record, even an empty one.
    Exported("KivMain.KivTestWorks", [] { Monitored("Test.Fine", [] {}); });
    EXPECT_EQ(ApiLastResult().result, 0);
}

TEST(ExportFrame, BooleansLeaveAs32BitValues) {
    // True becomes -1, which has all 32 bits set, and not 1.
    EXPECT_EQ(Exported("KivMain.KivTestBool", [] { return true; }), -1);
    EXPECT_EQ(Exported<RecordUse::Never>("KivMain.KivTestKeeps", [] { return false; }), 0);
}

TEST(ExportFrame, TraceTexts) {
    EXPECT_EQ(IntToTraceText(K_AUTO), "K_AUTO");
    // Integers are printed as unsigned 32-bit values: -1 is 2^32 - 1.
    EXPECT_EQ(IntToTraceText(-1), "4294967295");
    // Floats are compared with a tolerance, so a value 0.00005 away still counts as automatic.
    EXPECT_EQ(FloatToTraceText(K_AUTO_F + 0.00005), "K_AUTO");
    EXPECT_EQ(FloatToTraceText(29.97), "29.97");
    EXPECT_EQ(BoolToTraceText(5), "TRUE");
    EXPECT_EQ(PtrToTraceText(nullptr), "NULL");
    // A host's K_AUTO pointer, converted from the 32-bit value with or without its sign.
    EXPECT_EQ(PtrToTraceText(reinterpret_cast<const void*>(static_cast<intptr_t>(K_AUTO))), "K_AUTO");
    EXPECT_EQ(PtrToTraceText(reinterpret_cast<const void*>(static_cast<uintptr_t>(static_cast<uint32_t>(K_AUTO)))),
              "K_AUTO");
    EXPECT_EQ(SndToTraceText(nullptr), "not allocated");
    EXPECT_EQ(ResultText(true), "TRUE");
    EXPECT_EQ(ResultText(static_cast<void*>(nullptr)), "NULL");
    // Red is in the lowest byte: 0x01, then green 0x02 and blue 0x03.
    EXPECT_EQ(ColorToTraceText(0x00030201), "R(1) G(2) B(3)");
    EXPECT_EQ(ImgToTraceText(nullptr), "not allocated");
}

TEST(ExportFrame, TheArgumentTraceWritesNameArgumentsAndResultOrAHeadingInsteadOfTheName) {
    kiv_test::TempDir dir;
    const std::string trace = dir / "trace.txt";
    LogSetFileName(trace);
    LogStart("banner");
    SetArgTrace(true);
    Exported(
        "KivMain.KivTestPlain", [] { return 3; }, Int("n", 1));
    // The heading takes the place of the name, and an export without a return value writes no
    // result line.
    Exported(
        "KivMain.KivTestHeaded", [] {}, Heading{"== headed =="}, Int("n", 2));
    Exported("KivMain.KivTestThrows", [] { Monitored("Test.Inner", [] { throw std::logic_error("fault"); }); });
    // Tracing is global, so it is switched off before the checks.
    SetArgTrace(false);
    LogStop();
    const std::vector<std::string> lines = kiv_test::ReadLines(trace);
    const std::vector<std::string> expected{"#KivTestPlain", "#  n=1", "#  result=3",
                                            "#== headed ==", "#  n=2", "#KivTestThrows"};
    // std::search wants the expected lines one directly after the other, so an extra line between
    // them fails the test.
    EXPECT_NE(std::search(lines.begin(), lines.end(), expected.begin(), expected.end()), lines.end());
    EXPECT_FALSE(kiv_test::Contains(lines, "#KivTestHeaded"));
    // An unexpected exception names the routines that it left and its message.
    const auto error =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("#ERROR IN: "); });
    // An assertion, because the iterator is dereferenced next.
    ASSERT_NE(error, lines.end());
    EXPECT_NE(error->find("Test.Inner"), std::string::npos) << *error;
    ASSERT_NE(error + 1, lines.end());
    EXPECT_TRUE((error + 1)->starts_with("#MESSAGE: ")) << *(error + 1);
}

TEST(ExportFrame, ARefusedHandleReportsOutOfRangeAlsoWhereTheRecordIsLeftAlone) {
    int notAHandle = 0;
    // Starts as a non-null pointer, so the null below proves that Live returned and gave null; had
    // it thrown, the old value would remain.
    const int32_t* seen = &notAHandle;
    Exported<RecordUse::Never>("KivMain.KivTestRefuses", [&] { seen = Live(HandleKind::Image, &notAHandle, "image"); });
    EXPECT_EQ(seen, nullptr);
    const ApiResultRec rec = ApiLastResult();
    // RecordUse::Never does not hide a refused handle: the error is still recorded.
    EXPECT_EQ(rec.result, 1000);
    EXPECT_EQ(rec.errorGroup, 4);
    EXPECT_EQ(rec.errorCode, 1);
}

}  // namespace
