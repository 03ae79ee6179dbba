// Helpers of the interface tests: the last result, and a check that a piece of work leaves no
// block or file behind (the report at unload, in a child process of its own).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "kiv.h"
#include "test_util.h"

namespace kiv_test {

inline ApiResultRec Last() {
    ApiResultRec rec{-1, -1, -1};
    KivGetLastError(&rec);
    return rec;
}

// Runs a shell command of another tool, quietly; true when it succeeded.
inline bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline void ExpectRefused() {
    const ApiResultRec rec = Last();
    EXPECT_EQ(rec.result, KIV_RESULT_ERROR);
    EXPECT_EQ(rec.errorGroup, 4);
    EXPECT_EQ(rec.errorCode, 1);
}

// Runs work in a child process with the trace on; the report that the library writes when the
// child ends must name no block and no file. Failures inside work fail the child.
inline void ExpectNoLeak(const std::function<void()>& work) {
    TempDir dir;
    const std::string trace = dir / "trace.txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KivLogStart(trace.c_str());
        work();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the work failed in the child";
    for (const std::string& line : ReadLines(trace)) {
        EXPECT_EQ(line.find("not freed"), std::string::npos) << line;
        EXPECT_EQ(line.find("not closed"), std::string::npos) << line;
    }
}

}  // namespace kiv_test
