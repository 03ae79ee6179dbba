// Helpers for the tests of the exports: the last-error record, fixtures made by other tools, and
// a run in a child process whose unload report shows what was left allocated or open.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiv.h"
#include "test_util.h"

namespace kiv_test {

inline ApiResultRec Last() {
    ApiResultRec rec{-1, -1, -1};
    KivGetLastError(&rec);
    return rec;
}

inline bool Refused() {
    const ApiResultRec rec = Last();
    return rec.result == KIV_RESULT_ERROR && rec.errorGroup == 4 && rec.errorCode == 1;
}

inline bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Runs body in a child process with the trace on, then lets the child end normally, so that the
// library's report at unload lands in the trace. Failures inside body fail the child.
template <class Body>
void ExpectNothingLeft(Body body) {
    TempDir dir;
    const std::string trace = dir / "trace.txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KivLogStart(trace.c_str());
        body();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the checks inside the child failed";
    const std::vector<std::string> lines = ReadLines(trace);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("Memory handles not freed"), std::string::npos) << line;
        EXPECT_EQ(line.find("Files not closed"), std::string::npos) << line;
        EXPECT_EQ(line.find("hanging processes"), std::string::npos) << line;
    }
}

}  // namespace kiv_test
