// What the machine says of itself: the system, the processor, memory and disk figures, and the
// host program's own file.
#pragma once

#include <cstdint>
#include <string>

namespace kiv {

struct OsVersion {
    std::string name;  // the kernel's name, for example "Linux"
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;  // the third number of the kernel's release
};

struct MemoryStatus {  // bytes
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;
    uint64_t totalSwap = 0;
    uint64_t availableSwap = 0;
};

OsVersion GetOsVersion();
std::string GetProcessorName();
uint32_t GetProcessorCount();
// False, leaving the record as it was, when the system gives no figures.
bool GetMemoryStatus(MemoryStatus& status);
// Total and available bytes of the file system that holds the path; false, leaving both as they
// were, when it cannot be examined.
bool GetDiskSpace(const std::string& path, uint64_t& total, uint64_t& available);
// The host program's executable: its full path, and its file name without the folder.
std::string ExecutablePath();
std::string ProgramName();
std::string TempFolder();  // with a trailing "/"

}  // namespace kiv
