#include "engine/file_handle.h"

#include "engine/readable.h"
#include "formats/uni_output.h"
#include "formats/uni_source.h"
#include "foundation/errors.h"

namespace kiv {

Owned<KivFileRec> MFileOpen(const QUniInfo& info) {
    return Monitored("KivMain.MFileOpen", [&] {
        Owned<KivFileRec> file;
        if (!VideoReadable(info) && !AudioReadable(info)) return file;
        file = MemNew<KivFileRec>(5101, "KivMain.KivFileOpen.fileP");
        UniOpen(file->uni, info);
        file->state = FileState::Open;
        return file;
    });
}

void MFileClose(KivFileRec& file) {
    Monitored("KivMain.MFileClose", [&] {
        if (file.state != FileState::Unwritten) UniClose(file.uni);
        file.state = FileState::Unwritten;
    });
}

}  // namespace kiv
