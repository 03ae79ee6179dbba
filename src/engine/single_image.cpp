#include "engine/single_image.h"

#include "formats/descriptors.h"
#include "formats/ff_info.h"
#include "formats/still/ff_gif.h"
#include "formats/uni_output.h"
#include "formats/uni_source.h"
#include "foundation/errors.h"
#include "foundation/misc.h"

namespace kiv {

void ImgLoadSingle(Qimg& img, const std::string& name, int32_t frame) {
    Monitored("KivMain.ImgLoadSingle", [&] {
        QUniInfo info;
        if (!UniInfo(name, info, 1, false, FileScan{})) SetError(FileError::NotExist);
        UniRec uni;
        UniOpen(uni, info);
        const int32_t last = info.video.frames > 0 ? info.video.frames - 1 : 0;
        UniImgLoad(uni, img, ClampInt(frame, 0, last) + 1, 0);
        UniClose(uni);
    });
}

void ImgLoadFirst(Qimg& img, const std::string& name) {
    Monitored("KivMain.ImgLoadFirst", [&] {
        if (FFGetFmtID(name, DescTable::Read) == format_id::kGif) {
            GIFLoadFirst(name, img, nullptr);
        } else {
            ImgLoadSingle(img, name, 0);
        }
    });
}

}  // namespace kiv
