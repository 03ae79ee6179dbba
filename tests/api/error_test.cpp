// Error texts, time texts and the translation table through the built library.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api_util.h"
#include "convert_host.h"
#include "image_util.h"
#include "kiv.h"

namespace {

// Checks what the library says about its results: the text made from an error record, the text
// made from a number of seconds, and the status and times of a conversion record. Tests cause a
// success, a failure or a refused argument, then read the last-error record, which later library
// calls can overwrite, so the order of calls and checks matters. Translations also outlive the
// call that sets them and have to be cleared.
std::string ErrorStr(const ApiResultRec& rec) {
    // Filled with 'x' instead of zeros, so the end of the returned string has to come from
    // KivMakeErrorStr itself.
    std::vector<char> buffer(KIV_MAX_TEXT, 'x');
    KivMakeErrorStr(&rec, buffer.data());
    return buffer.data();
}

// A load that fails to open its file: error (6, 1), whose text names the file.
void FailToOpen(const std::string& name) {
    // The handle goes out of scope on return, before the caller reads the last-error record, so
    // the failure must outlast its destruction.
    kiv_test::ImgHandle img;
    KivBayerLoad(img.get(), name.c_str(), 2, 2, KIV_BAYER_MONO, KIV_BAYER_PLAIN_ROWS);
}

TEST(ErrorText, FixedTextsAndTheirTranslation) {
    EXPECT_EQ(ErrorStr({KIV_RESULT_OK, 0, 0}), "Finished successfully.");
    EXPECT_EQ(ErrorStr({KIV_RESULT_INVALID_OUTPUT, 0, 0}), "Invalid output file.");
    EXPECT_EQ(ErrorStr({KIV_RESULT_ABORTED, 0, 0}), "Operation aborted by user.");
    // Results without a text of their own share one fallback text.
    EXPECT_EQ(ErrorStr({KIV_RESULT_QUICK_SOURCE, 0, 0}), "Unknown error.");
    EXPECT_EQ(ErrorStr({KIV_RESULT_UNEXPECTED, 0, 0}), "Unknown error.");
    // The key is the English text, so one entry serves each result that shares that text.
    KivLocaleSet("Unknown error.", "Unbekannter Fehler.");
    KivLocaleSet("Invalid output file.", "Ausgabe ungültig.");
    EXPECT_EQ(ErrorStr({KIV_RESULT_UNEXPECTED, 0, 0}), "Unbekannter Fehler.");
    // Removes this entry alone; the other translation still applies two lines below.
    KivLocaleSet("Unknown error.", "");
    EXPECT_EQ(ErrorStr({KIV_RESULT_UNEXPECTED, 0, 0}), "Unknown error.") << "an empty translation deletes";
    EXPECT_EQ(ErrorStr({KIV_RESULT_INVALID_OUTPUT, 0, 0}), "Ausgabe ungültig.");
    KivLocaleClear();
    EXPECT_EQ(ErrorStr({KIV_RESULT_INVALID_OUTPUT, 0, 0}), "Invalid output file.");
    // Has to come before the null key below, whose refusal goes into the same record.
    EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK) << "none of these touches the record";
    KivLocaleSet(nullptr, "x");
    kiv_test::ExpectRefused();
}

TEST(ErrorText, AFailedOpenNamesTheFileAndCheckErrorShowsIt) {
    const std::string name = "/nonexistent/raw.bay";
    FailToOpen(name);
    const ApiResultRec rec = kiv_test::Last();
    ASSERT_EQ(rec.result, KIV_RESULT_ERROR);
    EXPECT_EQ(rec.errorGroup, 6);
    EXPECT_EQ(rec.errorCode, 1);
    EXPECT_EQ(ErrorStr(rec), "Cannot open file: " + name);
    ::testing::internal::CaptureStderr();
    // Writes the text to standard error, so the capture must already be running.
    EXPECT_TRUE(KivCheckError());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Cannot open file: " + name), std::string::npos);
    const ApiResultRec after = kiv_test::Last();
    EXPECT_EQ(after.errorCode, 1) << "the record stays";
}

TEST(ErrorText, CheckErrorIsFalseAfterSuccess) {
    kiv_test::ImgHandle img;
    // A successful call sets the record to OK first, so an error left by an earlier test cannot
    // decide the answer.
    KivImgRedim(img.get(), 2, 2, 24);
    EXPECT_FALSE(KivCheckError());
}

TEST(ErrorText, TheTextIsCutToTheBufferWithoutALength) {
    // The name has 5013 characters and "Cannot open file: " adds 18, so the full text of 5031 is
    // too long for the buffer.
    const std::string name = "/nonexistent/" + std::string(5000, 'n');
    FailToOpen(name);
    const ApiResultRec rec = kiv_test::Last();
    // The 16 extra bytes keep their 'x' unless the call writes past KIV_MAX_TEXT.
    std::vector<char> buffer(KIV_MAX_TEXT + 16, 'x');
    KivMakeErrorStr(&rec, buffer.data());
    EXPECT_EQ(buffer[KIV_MAX_TEXT - 1], '\0');
    EXPECT_EQ(std::string(buffer.data()).size(), static_cast<size_t>(KIV_MAX_TEXT - 1));
    EXPECT_EQ(buffer[KIV_MAX_TEXT], 'x') << "nothing beyond KIV_MAX_TEXT";
    KivMakeErrorStr(&rec, nullptr);
    kiv_test::ExpectRefused();
    KivMakeErrorStr(nullptr, buffer.data());
    kiv_test::ExpectRefused();
}

TEST(ErrorText, TimeTexts) {
    char buffer[KIV_MAX_TEXT];
    // Fractions are dropped, not rounded: 59.9 stays at 59 seconds, and 3725.5 is 3600 + 2 * 60 +
    // 5.5, giving 01:02:05.
    const std::vector<std::pair<double, std::string>> cases{
        {3725.5, "01:02:05"}, {59.9, "00:00:59"}, {0.0, "00:00:00"}, {36000.0, "10:00:00"}};
    for (const auto& [seconds, text] : cases) {
        KivMakeTimeStr(seconds, buffer);
        EXPECT_EQ(std::string(buffer), text) << seconds;
    }
    KivMakeTimeStr(1.0, nullptr);
    kiv_test::ExpectRefused();
}

TEST(ErrorText, TheArgumentTraceShowsTheTexts) {
    const std::vector<std::string> lines = kiv_test::TraceOf([] {
        const ApiResultRec rec{KIV_RESULT_ABORTED, 0, 0};
        char buffer[KIV_MAX_TEXT];
        KivMakeErrorStr(&rec, buffer);
        KivMakeTimeStr(K_AUTO_F, buffer);
        KivMakeTimeStr(61, buffer);
        // The null record produces the error line that the last check looks for.
        KivMakeErrorStr(nullptr, buffer);
    });
    const std::vector<std::string> errorStr{"#KivMakeErrorStr", "#KivMakeErrorStr",
                                            "#  result=Operation aborted by user.",
                                            "#  errStr=Operation aborted by user."};
    // std::search needs the expected lines next to each other and in this order, which is stricter
    // than Contains.
    EXPECT_NE(std::search(lines.begin(), lines.end(), errorStr.begin(), errorStr.end()), lines.end());
    const std::vector<std::string> timeStr{"#KivMakeTimeStr", "#  timeStr=00:01:01"};
    EXPECT_NE(std::search(lines.begin(), lines.end(), timeStr.begin(), timeStr.end()), lines.end());
    EXPECT_TRUE(kiv_test::Contains(lines, "#  ERROR: pointer not given"));
}

TEST(Status, AnIdleRecordAndTheRefusalOfOtherHandles) {
    KivRec* rec = KivAlloc();
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(KivGetStatus(rec), KIV_STATUS_IDLE);
    EXPECT_EQ(KivGetElapsedTime(rec), 0.0);
    // No progress has been made, so the estimate falls back to its lower limit of 1.0.
    EXPECT_EQ(KivGetRemainingTime(rec, 100, 0), 1.0) << "never below one second";
    EXPECT_EQ(KivGetRemainingTime(rec, 0, 0), 1.0);
    EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK);
    KivFree(rec);
    // After KivFree the old pointer serves as a stale handle; it must be refused just like null.
    for (KivRec* bad : {rec, static_cast<KivRec*>(nullptr)}) {
        EXPECT_EQ(KivGetStatus(bad), 0);
        kiv_test::ExpectRefused();
        EXPECT_EQ(KivGetElapsedTime(bad), 0.0);
        kiv_test::ExpectRefused();
        // A refusal returns 0.0, below the one-second minimum of a valid record, so the two can be
        // told apart.
        EXPECT_EQ(KivGetRemainingTime(bad, 10, 10), 0.0);
        kiv_test::ExpectRefused();
    }
}

TEST(Status, TheRemainingTimeTracesItsArguments) {
    KivRec* rec = KivAlloc();
    const std::vector<std::string> lines = kiv_test::TraceOf([&] { KivGetRemainingTime(rec, K_AUTO, 20); });
    KivFree(rec);
    EXPECT_TRUE(kiv_test::Contains(lines, "#KivGetRemainingTime"));
    // The trace shows the automatic value by name, but an ordinary number such as 20 in digits.
    EXPECT_TRUE(kiv_test::Contains(lines, "#  totalFrames=K_AUTO"));
    EXPECT_TRUE(kiv_test::Contains(lines, "#  totalSamples=20"));
    EXPECT_TRUE(kiv_test::Contains(lines, "#  result=1.00"));
}

TEST(Status, ARunningConversionReportsItsStatusAndTimes) {
    kiv_test::TempDir dir;
    kiv_test::Host host;
    host.video = kiv_test::MemoryFrames(6);
    std::vector<int32_t> statuses;
    std::vector<double> elapsed, remaining;
    // Runs inside Convert, the only time at which the record is not idle.
    host.progress = [&](KivRec* m, int32_t, int32_t, int32_t) {
        statuses.push_back(KivGetStatus(m));
        elapsed.push_back(KivGetElapsedTime(m));
        // The total of 6 matches the frames supplied above; there is no sound, hence 0 samples.
        remaining.push_back(KivGetRemainingTime(m, 6, 0));
    };
    KivSetOutputFile(host.rec, (dir / "out.hav").c_str(), nullptr);
    ASSERT_EQ(host.Convert(), KIV_RESULT_OK);
    // Without at least one callback the loops below would pass without checking anything.
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses, host.statuses) << "the status that the callback hears";
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), KIV_STATUS_WRITING), statuses.end());
    // Equal neighbours are allowed, since two callbacks may read the same time.
    for (size_t i = 1; i < elapsed.size(); ++i) EXPECT_GE(elapsed[i], elapsed[i - 1]);
    for (double r : remaining) EXPECT_GE(r, 1.0);
    EXPECT_EQ(KivGetStatus(host.rec), KIV_STATUS_IDLE);
}

}  // namespace
