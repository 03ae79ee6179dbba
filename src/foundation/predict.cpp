/*
 * Estimates the remaining time from a sliding window: each observation replaces the oldest of 50
 * stored steps, and the window's seconds per unit of progress are multiplied by the units left.
 */
#include "foundation/predict.h"

#include <cmath>

#include "foundation/trace.h"

namespace kiv {

void Predict_Init(PredictRec& rec) {
    TraceEnter("predict.Predict_Init");
    rec = PredictRec{};
    TimerStart(rec.stopwatch);
    TraceLeave();
}

double Predict_GetRemainingEx(PredictRec& rec, int32_t done, int32_t total, double elapsed) {
    if (total <= 0) {
        rec.lastProgress = done;
        rec.lastTime = elapsed;
        return 0;
    }
    const auto slot = static_cast<size_t>(rec.ringIndex);
    const int64_t progressDelta = static_cast<int64_t>(done) - rec.lastProgress;
    const double timeDelta = elapsed - rec.lastTime;
    // The slot's old step leaves the sum as the new one enters, so the sums follow the arrays
    // without a new pass; unused slots hold 0. With 10 of 100 done after 2 s as the first
    // observation, the result is 2 / 10 * 90 = 18 s.
    rec.progressSum += progressDelta - rec.progressDeltas[slot];
    rec.timeSum += timeDelta - rec.timeDeltas[slot];
    rec.progressDeltas[slot] = progressDelta;
    rec.timeDeltas[slot] = timeDelta;
    rec.ringIndex = WrapAround(rec.ringIndex + 1, 0, kPredictWindow - 1);
    rec.lastProgress = done;
    rec.lastTime = elapsed;
    if (rec.progressSum < 1) return 0;
    const double remaining = rec.timeSum / static_cast<double>(rec.progressSum) * (static_cast<double>(total) - done);
    return remaining >= 0 ? remaining : 0;  // also for a result that is not a number
}

double Predict_TimeGranulate(double seconds) {
    double step = 1;
    if (seconds >= 3600)
        step = 300;
    else if (seconds >= 900)
        step = 60;
    else if (seconds >= 60)
        step = 5;
    return DivNearestF(step, seconds);
}

}  // namespace kiv
