// Leaves two blocks and a file behind, so that the report at unload lists them.
#include "foundation/files.h"
#include "foundation/memory.h"
#include "foundation/trace.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    kiv::LogSetFileName(argv[1]);
    kiv::LogStart("leak host");
    void* first = nullptr;
    void* second = nullptr;
    kiv::_memalloc_(first, 3, 7, "", kiv::MemKind::String);
    kiv::_memalloc_(second, 100, 1200, "Leak.second", kiv::MemKind::New);
    int32_t handle = 0;
    kiv::FOpen(handle, argv[2], kiv::file_flags::kCreate);
    return 0;
}
