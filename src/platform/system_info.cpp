/*
 * Gathers facts about the machine and the running program from POSIX calls and Linux's /proc
 * files. The functions share no state and can be called in any order, though ProgramName builds on
 * ExecutablePath. Where a source fails, the result is a default, a fallback value or false.
 */
#include "platform/system_info.h"

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kiv {

OsVersion GetOsVersion() {
    OsVersion os;
    utsname info{};
    if (::uname(&info) != 0) return os;
    os.name = info.sysname;
    unsigned parts[3] = {0, 0, 0};
    // Parsing stops at the first mismatch, and parts not reached stay 0: "6.1.0-13" gives 6, 1, 0
    // and "6.8-rc1" gives 6, 8, 0.
    std::sscanf(info.release, "%u.%u.%u", &parts[0], &parts[1], &parts[2]);
    os.major = parts[0];
    os.minor = parts[1];
    os.build = parts[2];
    return os;
}

std::string GetProcessorName() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) != 0) continue;
        const size_t colon = line.find(':');
        if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
    // Reached when no line begins with "model name"; the machine's architecture name then stands
    // in.
    utsname info{};
    return ::uname(&info) == 0 ? std::string(info.machine) : std::string("N/A");
}

uint32_t GetProcessorCount() {
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure, so the result is at least 1.
    return count > 0 ? static_cast<uint32_t>(count) : 1U;
}

bool GetMemoryStatus(MemoryStatus& status) {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) return false;
    // sysinfo counts memory in units of mem_unit bytes, so each figure is scaled.
    const uint64_t unit = info.mem_unit;
    status.totalPhysical = info.totalram * unit;
    status.availablePhysical = (info.freeram + info.bufferram) * unit;
    status.totalSwap = info.totalswap * unit;
    status.availableSwap = info.freeswap * unit;
    // The kernel's own estimate counts the page cache that it can give back.
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    uint64_t kib = 0;
    std::string unitText;
    // Reads a name, a number and a unit at a time and ends at the first entry of another shape. If
    // MemAvailable is not met, the sysinfo figure stays.
    while (meminfo >> key >> kib >> unitText) {
        if (key == "MemAvailable:") status.availablePhysical = kib * 1024;
    }
    return true;
}

bool GetDiskSpace(const std::string& path, uint64_t& total, uint64_t& available) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return false;
    total = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
    // f_bavail leaves out the blocks reserved for privileged users; both counts are in units of
    // f_frsize.
    available = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    return true;
}

std::string ExecutablePath() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string ProgramName() {
    const std::string path = ExecutablePath();
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so an empty path yields an
    // empty name.
    return path.substr(path.find_last_of('/') + 1);
}

std::string TempFolder() { return std::string(P_tmpdir) + "/"; }

}  // namespace kiv
