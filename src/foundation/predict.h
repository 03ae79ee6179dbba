// The remaining-time predictor: how long a piece of work will still take, from how fast its
// progress count grew over the last 50 observations.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/misc.h"

namespace kiv {

inline constexpr int32_t kPredictWindow = 50;

struct PredictRec {
    int32_t ringIndex = 0;  // next slot to overwrite
    std::array<int64_t, kPredictWindow> progressDeltas{};
    std::array<double, kPredictWindow> timeDeltas{};
    int64_t progressSum = 0;
    double timeSum = 0;
    int32_t lastProgress = 0;
    double lastTime = 0;
    TimerRec stopwatch;
};

// Clears the record and starts its stopwatch.
void Predict_Init(PredictRec& rec);
// Feeds one observation (done of total, after elapsed seconds) and gives the remaining seconds;
// 0 when total is not positive or no progress was seen.
double Predict_GetRemainingEx(PredictRec& rec, int32_t done, int32_t total, double elapsed);
// Rounds to a step that grows with the value: 1 s, 5 s from a minute, 60 s from 15 minutes,
// 300 s from an hour; never below one step.
double Predict_TimeGranulate(double seconds);

}  // namespace kiv
