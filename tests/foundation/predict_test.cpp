/*
 * Checks the estimate of the remaining time and the coarse steps it is rounded to. PredictRec
 * keeps the recent observations, so each result depends on the calls before it and their order
 * matters.
 */
#include "foundation/predict.h"

#include <gtest/gtest.h>

namespace {

using namespace kiv;

TEST(Predict, RemainingTimeFollowsTheRecentRate) {
    PredictRec rec;
    Predict_Init(rec);
    // 10 units in 2 seconds make 0.2 s per unit, and 90 units are left: 18 s.
    EXPECT_DOUBLE_EQ(Predict_GetRemainingEx(rec, 10, 100, 2.0), 18.0);
    EXPECT_DOUBLE_EQ(Predict_GetRemainingEx(rec, 10, 100, 2.0), 18.0) << "a zero observation keeps the rate";
    EXPECT_DOUBLE_EQ(Predict_GetRemainingEx(rec, 5, 100, 3.0), 3.0 / 5 * 95);
    EXPECT_DOUBLE_EQ(Predict_GetRemainingEx(rec, 0, 100, 4.0), 0.0) << "no net progress";
    EXPECT_DOUBLE_EQ(Predict_GetRemainingEx(rec, 50, 0, 5.0), 0.0);
}

TEST(Predict, TheWindowHoldsFiftyObservations) {
    PredictRec rec;
    Predict_Init(rec);
    Predict_GetRemainingEx(rec, 100, 10000, 100.0);  // slow start: 1 s per unit
    for (int i = 1; i <= 48; ++i) Predict_GetRemainingEx(rec, 100 + i * 10, 10000, 100.0 + i);
    const double fiftieth = Predict_GetRemainingEx(rec, 590, 10000, 149.0);
    EXPECT_NEAR(fiftieth, 149.0 / 590 * 9410, 1e-9);
    // Without the slow start the remaining observations run at 10 units per second, so 9400 units
    // take 940 s.
    EXPECT_NEAR(Predict_GetRemainingEx(rec, 600, 10000, 150.0), 0.1 * 9400, 1e-9) << "the first has fallen out";
}

TEST(Predict, Granulate) {
    // The step widens with the time: 62 goes to 60, but 5000 goes to 5100. Zero becomes 1.
    const struct {
        double in, out;
    } cases[] = {{0, 1}, {3, 3}, {62, 60}, {64, 65}, {1000, 1020}, {5000, 5100}, {3599.9, 3600}, {3600, 3600}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(Predict_TimeGranulate(c.in), c.out) << c.in;
}

}  // namespace
