/*
 * Turns a refused argument into a trace line, an error record and an error result, then returns
 * false for the caller's own condition.
 */
#include "api/handles.h"

#include <string>

#include "api/export_frame.h"
#include "foundation/error_codes.h"
#include "foundation/errors.h"

namespace kiv {

void TraceReason(const char* reason) {
    if (ArgTraceOn()) LogText(std::string("  ERROR: ") + reason);
}

bool Refuse(const char* reason) {
    TraceReason(reason);
    SetError(GeneralError::OutOfRange);
    ApiSetResult(KIV_RESULT_ERROR);
    return false;
}

}  // namespace kiv
