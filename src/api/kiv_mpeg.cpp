// MPEG helpers: multiplexing separate streams, and the MPEG-2 switch.
#include "api/export_frame.h"
#include "formats/movie/ff_mpg.h"

using namespace kiv;

extern "C" {

// Takes no part in the export frame: the last-error record stays as it was, and nothing is traced.
KIV_API int32_t KivMpegMultiplex(const char* output, const char* video, const char* audio, int32_t type) {
    const ExportBase base;
    return MonitoredProtected("KivMain.KivMpegMultiplex", [&] {
        if (output == nullptr || video == nullptr || audio == nullptr) return int32_t{0};
        return MpgMultiPlex(output, video, audio, false, type, false);
    });
}

KIV_API void KivEnableMPEG2(void) {
    Exported<RecordUse::Never>("KivMain.KivEnableMPEG2", [] { MpgEnableMPEG2(true); });
}

}  // extern "C"
