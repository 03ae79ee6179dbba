// The last-error record and the trace log.
#include "api/export_frame.h"
#include "foundation/misc.h"

using namespace kiv;

namespace {

constexpr const char* kBanner = "KIV 3.0.0b1";

}  // namespace

extern "C" {

KIV_API void KivGetLastError(ApiResultRec* rec) {
    // Traced by hand because this call does not go through Exported.
    if (ArgTraceOn()) LogText("KivGetLastError");
    if (rec != nullptr) *rec = ApiLastResult();
}

KIV_API void KivLogStart(const char* fileName) {
    Exported<RecordUse::Never>("KivMain.KivLogStart", [&] {
        if (fileName == nullptr || *fileName == '\0') return;
        const std::string name = fileName;
        // A bare name goes into the application's directory: "a.log" becomes GetAppDir() +
        // "a.log", while "./a.log" is used as it stands.
        LogSetFileName(name.find('/') == std::string::npos ? GetAppDir() + name : name);
        LogStart(kBanner);
        LogMemoryStatus();
        // Starting the log turns argument tracing off, so KivLogExtra has to be called after
        // KivLogStart to take effect.
        SetArgTrace(false);
    });
}

KIV_API void KivLogExtra(KivBool on) {
    Exported<RecordUse::Never>(
        "KivMain.KivLogExtra", [&] { SetArgTrace(on != 0); }, Bool("on", on));
}

KIV_API void KivLogStop(void) {
    Exported<RecordUse::Never>("KivMain.KivLogStop", [] {
        SetArgTrace(false);
        // Has to be written before LogStop ends the log.
        LogMemoryStatus();
        LogStop();
    });
}

}  // extern "C"
