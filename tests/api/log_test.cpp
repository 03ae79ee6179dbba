// The trace exports and the last-error record, through the built library.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "api_util.h"
#include "kiv.h"

namespace {

using kiv_test::Last;

TEST(Log, TheRecordStartsClear) {
    const ApiResultRec rec = Last();
    EXPECT_EQ(rec.result, 0);
    EXPECT_EQ(rec.errorGroup, 0);
    EXPECT_EQ(rec.errorCode, 0);
}

TEST(Log, StartWritesTheHeaderAndTheMemoryStatus) {
    kiv_test::TempDir dir;
    const std::string trace = dir / "trace.txt";
    KivLogStart(trace.c_str());
    // Read while the log is still open, so the header must reach the file without waiting for
    // KivLogStop.
    const auto lines = kiv_test::ReadLines(trace);
    // An ASSERT, because the lines indexed below must exist.
    ASSERT_GE(lines.size(), 9U);
    EXPECT_EQ(lines[0], "KIV 3.0.0b1");
    EXPECT_EQ(lines[5], "#Physical memory:");
    KivLogStop();
}

TEST(Log, TheArgumentTraceWritesEachCall) {
    kiv_test::TempDir dir;
    const std::string trace = dir / "trace.txt";
    KivLogStart(trace.c_str());
    KivLogExtra(KIV_TRUE);
    ApiResultRec rec;
    KivGetLastError(&rec);
    // The call that turns the argument trace off is itself still traced, as on=FALSE. The
    // KivGetLastError after it is not, hence the count of 1 below.
    KivLogExtra(KIV_FALSE);
    KivGetLastError(&rec);
    KivLogStop();
    const auto lines = kiv_test::ReadLines(trace);
    EXPECT_TRUE(kiv_test::Contains(lines, "#KivGetLastError"));
    EXPECT_TRUE(kiv_test::Contains(lines, "#KivLogExtra"));
    EXPECT_TRUE(kiv_test::Contains(lines, "#  on=FALSE"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "#KivGetLastError"), 1);
    // rfind from position 0 tests only the start of the line, as the amount after it varies.
    EXPECT_EQ(lines.back().rfind("#  total: ", 0), 0U) << "stopping writes the memory status";
}

TEST(Log, ANameWithoutFolderGoesBesideTheProgram) {
    const std::string name = "kiv-log-test-" + std::to_string(::getpid()) + ".txt";
    // /proc/self/exe is Linux's link to the running program. The process id in the name keeps
    // parallel runs apart.
    const std::filesystem::path beside = std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
    KivLogStart(name.c_str());
    KivLogStop();
    EXPECT_TRUE(std::filesystem::exists(beside));
    std::filesystem::remove(beside);
}

TEST(Log, AnEmptyNameDoesNothing) {
    kiv_test::TempDir dir;
    const std::string trace = dir / "trace.txt";
    KivLogStart(trace.c_str());
    // Neither an empty nor a null name may replace or empty the trace that is already running.
    KivLogStart("");
    KivLogStart(nullptr);
    KivLogStop();
    EXPECT_EQ(kiv_test::ReadLines(trace).front(), "KIV 3.0.0b1");
}

}  // namespace
