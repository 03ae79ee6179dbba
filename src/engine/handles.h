// The handles that the interface hands out are addresses of records that the library allocated.
// Each kind keeps the set of its live addresses, so that a nil, freed or foreign handle is
// refused instead of being followed.
#pragma once

namespace kiv {

// Bitmap: a surface made from an image; Dib: a packed device-independent bitmap.
enum class HandleKind { Image, Sound, Text, File, List, Bitmap, Dib, Conversion };

void HandleAdd(HandleKind kind, const void* handle);
void HandleRemove(HandleKind kind, const void* handle);
bool HandleLive(HandleKind kind, const void* handle);

// True for a handle that a ScopedHandle lends: the library owns it and frees it.
bool HandleLent(HandleKind kind, const void* handle);

// A handle that is live while this object is: the image or sound that a callback receives. The
// host may use it but not free it.
class ScopedHandle {
public:
    ScopedHandle(HandleKind kind, const void* handle);
    ~ScopedHandle();
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

private:
    HandleKind kind_;
    const void* handle_;
    bool added_;
};

}  // namespace kiv
