// File lists: names of media files that match wildcard patterns, with their totals and maxima.
#include <algorithm>
#include <cstring>
#include <string>

#include "api/export_frame.h"
#include "api/handles.h"
#include "engine/file_list.h"
#include "foundation/memory.h"

using namespace kiv;

namespace {

// Gathers the names of matching files in a list handle, along with figures about them that the
// host can query. KivListAdd marks the list as busy and lets _KivFilesCollect extend it, so
// repeated calls accumulate. The query calls then read single fields, groups of three or one name.
// While the list is busy, adding and freeing are refused, but queries still work because they only
// require a live handle.
constexpr const char* kNoList = "list not allocated";

// A live list that no KivListAdd is filling, or nullptr after refusing it: the host's scan
// callback may neither free the list that it hears of nor add to it.
KivListRec* IdleList(KivListRec* mList) {
    KivListRec* list = Live(HandleKind::List, mList, kNoList);
    // A handle that is not live has already been refused by Live, so it passes through here as
    // nullptr without a second message.
    if (list == nullptr || !list->adding) return list;
    Refuse("list is being added to");
    return nullptr;
}

// Marks a list as being added to for the life of the object.
class Adding {
public:
    explicit Adding(KivListRec& list) : list_(list) { list_.adding = true; }
    // Being in the destructor, the reset also happens when the scan throws. Otherwise the list
    // would stay busy and could be neither extended nor freed again.
    ~Adding() { list_.adding = false; }
    // A copy would clear the flag at its own end, while the first object's scan was still running.
    Adding(const Adding&) = delete;
    Adding& operator=(const Adding&) = delete;

private:
    KivListRec& list_;
};

void TraceAdded(const KivListRec& list, size_t before, const std::string& text) {
    // Only the names from this call are logged: with before 3 and five names now, entries 3 and 4.
    // The figures below are those of the whole list.
    for (size_t i = before; i < list.names.size(); ++i) LogText("  " + list.names[i]);
    LogText("    listString=" + text);
    LogText("    frames=" + IntToTraceText(list.frames));
    LogText("    resX=" + IntToTraceText(list.width));
    LogText("    resY=" + IntToTraceText(list.height));
    LogText("    bpp=" + IntToTraceText(list.bpp));
    LogText("    fps=" + FloatToTraceText(list.fps));
    LogText("    samples=" + IntToTraceText(list.samples));
    LogText("    audFreq=" + IntToTraceText(list.sampleRate));
    LogText("    audChan=" + IntToTraceText(list.channels));
    LogText("    audBits=" + IntToTraceText(list.bits));
}

// A field of a live list; 0 after refusing the handle.
template <class Get>
int32_t Field(KivListRec* mList, Get get) {
    const KivListRec* list = Live(HandleKind::List, mList, kNoList);
    // A result of 0 can therefore mean an empty list as well as a refused handle.
    return list == nullptr ? 0 : get(*list);
}

// Copies three fields of a live list into the host's variables, all of which must be given.
void CopyOut(KivListRec* mList, int32_t* a, int32_t* b, int32_t* c, int32_t KivListRec::*fa, int32_t KivListRec::*fb,
             int32_t KivListRec::*fc) {
    const KivListRec* list = Live(HandleKind::List, mList, kNoList);
    if (list == nullptr) return;
    // Tested before the first write, so the host's three variables are set together or left alone.
    if (a == nullptr || b == nullptr || c == nullptr) {
        Refuse("no result variable");
        return;
    }
    *a = list->*fa;
    *b = list->*fb;
    *c = list->*fc;
}

}  // namespace

extern "C" {

KIV_API KivListRec* KivListAlloc(void) {
    return Exported("KivMain.KivListAlloc", [] {
        Owned<KivListRec> list = MemNew<KivListRec>(5102, "KivMain.KivListAlloc.listP");
        // The Owned still holds the list during registration, so an exception from HandleAdd frees
        // it. release comes last and passes it to the host.
        HandleAdd(HandleKind::List, list.get());
        return list.release();
    });
}

KIV_API void KivListFree(KivListRec* mList) {
    Exported(
        "KivMain.KivListFree",
        [&] {
            // Null is let through quietly by the first test; IdleList would refuse it. A list that
            // is being filled is refused, which keeps it alive when the scan callback tries to
            // free it.
            if (mList == nullptr || IdleList(mList) == nullptr) return;
            // Unregistered first, so that no entry outlives the object that the Owned below
            // destroys at the end of the body.
            HandleRemove(HandleKind::List, mList);
            const Owned<KivListRec> freed(mList);
        },
        Ptr("mList", mList));
}

KIV_API int32_t KivListAdd(KivListRec* mList, const char* fileSpec, int32_t fileType, KivFileScanProc callback,
                           intptr_t userData) {
    return Exported(
        "KivMain.KivListAdd",
        [&]() -> int32_t {
            KivListRec* list = IdleList(mList);
            // A null fileSpec adds nothing and returns 0 without a refusal of its own.
            if (list == nullptr || fileSpec == nullptr) return 0;
            const Adding adding(*list);
            // Taken before the scan, since the list may hold names from earlier calls. With 10
            // names before and 14 after, the call returns 4.
            const size_t before = list->names.size();
            const std::string text = _KivFilesCollect(*list, fileSpec, fileType, FileScan{callback, userData});
            if (ArgTraceOn()) TraceAdded(*list, before, text);
            return static_cast<int32_t>(list->names.size() - before);
        },
        Ptr("mList", mList), Text("fileSpec", fileSpec), Int("fileType", fileType));
}

KIV_API KivBool KivListGetName(KivListRec* mList, int32_t fileIndex, char* filename) {
    return Exported(
        "KivMain.KivListGetName",
        [&] {
            const KivListRec* list = Live(HandleKind::List, mList, kNoList);
            if (list == nullptr) return false;
            if (filename == nullptr) return Refuse("no name buffer");
            // Indexes count from 0. The sign is tested before the cast, which would turn -1 into a
            // huge number.
            const bool inRange = fileIndex >= 0 && static_cast<size_t>(fileIndex) < list->names.size();
            const std::string name = inRange ? list->names[static_cast<size_t>(fileIndex)] : std::string();
            // No buffer size is passed, so the host must provide KIV_MAX_TEXT bytes. A longer name
            // is cut to leave room for the terminator.
            const size_t length = std::min(name.size(), static_cast<size_t>(KIV_MAX_TEXT - 1));
            std::memcpy(filename, name.data(), length);
            filename[length] = '\0';
            if (ArgTraceOn()) LogText("  filename=" + name.substr(0, length));
            // An index out of range is not refused: the host gets an empty string and false, so it
            // can step through the names until the call fails.
            return !name.empty();
        },
        Ptr("mList", mList), Int("fileIndex", fileIndex));
}

KIV_API int32_t KivListGetFileCount(KivListRec* mList) {
    return Exported(
        "KivMain.KivListGetFileCount",
        [&] { return Field(mList, [](const KivListRec& l) { return static_cast<int32_t>(l.names.size()); }); },
        Ptr("mList", mList));
}

KIV_API int32_t KivListGetFrameCount(KivListRec* mList) {
    return Exported(
        "KivMain.KivListGetFrameCount", [&] { return Field(mList, [](const KivListRec& l) { return l.frames; }); },
        Ptr("mList", mList));
}

KIV_API void KivListGetMaxRes(KivListRec* mList, int32_t* resX, int32_t* resY, int32_t* bpp) {
    // The member pointers must stand in the same order as the host's variables. All are int32_t,
    // so the compiler would not notice a swap.
    Exported(
        "KivMain.KivListGetMaxRes",
        [&] { CopyOut(mList, resX, resY, bpp, &KivListRec::width, &KivListRec::height, &KivListRec::bpp); },
        Ptr("mList", mList));
}

KIV_API int32_t KivListGetSampleCount(KivListRec* mList) {
    return Exported(
        "KivMain.KivListGetSampleCount", [&] { return Field(mList, [](const KivListRec& l) { return l.samples; }); },
        Ptr("mList", mList));
}

KIV_API void KivListGetAudioFormat(KivListRec* mList, int32_t* sampleRate, int32_t* channels, int32_t* bits) {
    Exported(
        "KivMain.KivListGetAudioFormat",
        [&] {
            CopyOut(mList, sampleRate, channels, bits, &KivListRec::sampleRate, &KivListRec::channels,
                    &KivListRec::bits);
        },
        Ptr("mList", mList));
}

}  // extern "C"
