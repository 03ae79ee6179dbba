/*
 * Checks the trace file line by line, from the header to the lines for errors and warnings, and
 * the stack of routine names behind them. The fixture starts a trace in a fresh folder, which
 * writes five header lines, so the first line that a test causes is lines[5]. The stack is fed by
 * TraceEnter and by frames and is emptied when an error is written. The NumToStr cases need no
 * trace and stand apart from the fixture.
 */
#include "foundation/trace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "foundation/errors.h"
#include "foundation/files.h"
#include "test_util.h"

namespace {

using namespace kiv;

class Trace : public ::testing::Test {
protected:
    void SetUp() override {
        LogSetFileName(File());
        LogStart("banner line");
    }
    void TearDown() override { LogStop(); }
    std::string File() const { return dir / "trace.txt"; }
    // Reads the file while the trace is still running, so a line has to be in the file by the time
    // the call that wrote it returns.
    std::vector<std::string> Lines() const { return kiv_test::ReadLines(File()); }
    kiv_test::TempDir dir;
};

TEST_F(Trace, TheHeaderDescribesThisMachine) {
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[0], "banner line");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(Trace started at \d{4}-\d\d-\d\d, \d\d:\d\d)"))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(OS: Linux v\d+\.\d+ - build \d+)"))) << lines[2];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(CPU: .+, processors: [1-9]\d*)"))) << lines[3];
    EXPECT_EQ(lines[4], std::string(40, '-'));
}

TEST_F(Trace, MemoryAndDriveLinesKeepTheirLayout) {
    LogMemoryStatus();
    LogDiskSpace("/");
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 11U);
    const std::regex figures(R"(#  total: [\d,]+k, free: [\d,]+k)");
    EXPECT_EQ(lines[5], "#Physical memory:");
    EXPECT_TRUE(std::regex_match(lines[6], figures)) << lines[6];
    EXPECT_EQ(lines[7], "#Swap memory:");
    EXPECT_TRUE(std::regex_match(lines[8], figures)) << lines[8];
    EXPECT_EQ(lines[9], "#Drive /");
    EXPECT_TRUE(std::regex_match(lines[10], figures)) << lines[10];
}

TEST_F(Trace, TextIsCutIntoLines) {
    // A carriage return with its line feed is one break, so the two pairs give one empty line
    // between a and b. The line feed that ends the next text adds no empty line, which makes 5 + 4
    // = 9.
    LogText("a\r\n\r\nb");
    LogText("c\n");
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 9U);
    EXPECT_EQ(lines[5], "#a");
    EXPECT_EQ(lines[6], "#");
    EXPECT_EQ(lines[7], "#b");
    EXPECT_EQ(lines[8], "#c");
}

TEST_F(Trace, AnErrorLineNamesTheRoutines) {
    TraceEnter("Unit.Outer");
    TraceEnter("Unit.Inner");
    SetError(GeneralError::NotSupported, 77);  // outside every frame: recorded and written
    const auto lines = Lines();
    // At least and not exactly seven, because memory and drive lines may follow an error.
    ASSERT_GE(lines.size(), 7U);
    EXPECT_EQ(lines[5], "!4:2;\"Not supported.\"");
    EXPECT_EQ(lines[6], "@Unit.Outer:Unit.Inner;77");
    std::string names = "untouched";
    // While the trace is on the call returns true and overwrites the string, even when the stack
    // is empty.
    EXPECT_TRUE(GetRoutineStack(names));
    EXPECT_EQ(names, "") << "an error empties the stack";
}

TEST_F(Trace, AWarningLineLeavesTheWarningAndTheFileName) {
    // Set before the warning so that the test can tell whether writing the trace changes the name
    // that error texts use.
    SetCurrentFileName("/x/source.avi");
    const ExportBase base;
    Monitored("Test.Warns", [] { SetWarning(AviError::AudioStreamInvalid, 12); });
    EXPECT_EQ(GetWarningCode(), 8);
    EXPECT_EQ(CurrentFileName(), "/x/source.avi");
    const auto lines = Lines();
    ASSERT_GE(lines.size(), 7U);
    EXPECT_EQ(lines[5], "?9:8;\"AVI audio stream not valid (decompressor not found?), ignoring audio\"");
    EXPECT_EQ(lines[6], "@Test.Warns;12");
    {
        OpenFile scratch;  // released without Close(), as on the way out of a failing routine
        scratch.Open(dir / "scratch", file_flags::kCreate);
    }
    // Releasing a file must not wipe the warning, or a routine's clean-up would hide it from the
    // caller.
    EXPECT_EQ(GetWarningCode(), 8);
}

TEST_F(Trace, TheStackHolds256NamesAndDropsMore) {
    for (int i = 0; i < kMaxRoutineNames; ++i) TraceEnter("A.a");
    // The stack is full, so this name is dropped and not put in place of an older one.
    TraceEnter("B.b");
    std::string names;
    GetRoutineStack(names);
    EXPECT_EQ(names.find("B.b"), std::string::npos);
    TraceLeave();
    GetRoutineStack(names);
    // One leave takes 256 names to 255, and 255 names are joined by 254 colons.
    EXPECT_EQ(std::count(names.begin(), names.end(), ':'), kMaxRoutineNames - 2);
}

TEST_F(Trace, StartingAgainReplacesAReadOnlyFile) {
    // An ordinary user cannot open a file of this mode for writing, so starting again cannot
    // simply reopen it.
    ASSERT_EQ(::chmod(File().c_str(), 0444), 0);
    LogStart("second");
    EXPECT_EQ(Lines().front(), "second");
}

TEST_F(Trace, AFileInAMissingFolderLeavesTheTraceOff) {
    LogSetFileName(dir / "missing/trace.txt");
    LogStart("banner");
    // The trace that SetUp started does not go on after a failed start. With the trace off
    // GetRoutineStack returns false and leaves the string as it was.
    EXPECT_FALSE(TraceIsOn());
    std::string names = "untouched";
    EXPECT_FALSE(GetRoutineStack(names));
    EXPECT_EQ(names, "untouched");
}

TEST(NumToStr, Layouts) {
    // The second argument sets the layout. 100 groups the digits with commas, and 106 also fills
    // up to six characters, so 1234 gets one blank. 202 fills with zeros in place of blanks. A
    // width that is too small does not cut the number: 123456 stays whole with 203.
    EXPECT_EQ(NumToStr(0U, 0), "0");
    EXPECT_EQ(NumToStr(1234U, 100), "1,234");
    EXPECT_EQ(NumToStr(1234567U, 100), "1,234,567");
    EXPECT_EQ(NumToStr(12345U, 100), "12,345");
    EXPECT_EQ(NumToStr(uint64_t{24678068}, 100), "24,678,068");
    EXPECT_EQ(NumToStr(123456U, 100), "123,456");
    EXPECT_EQ(NumToStr(123U, 100), "123");
    EXPECT_EQ(NumToStr(1234U, 106), " 1,234");
    EXPECT_EQ(NumToStr(12U, 5), "   12");
    EXPECT_EQ(NumToStr(123456U, 203), "123456");
    EXPECT_EQ(NumToStr(5U, 202), "05");
    EXPECT_EQ(NumToStr(static_cast<uint32_t>(-1), 0), "4294967295");
}

}  // namespace
