#include "engine/file_list.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "engine/readable.h"
#include "formats/descriptors.h"
#include "formats/uni_source.h"
#include "foundation/errors.h"
#include "foundation/misc.h"

namespace kiv {

namespace {

namespace fs = std::filesystem;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Name order ignores letter case; names that differ only in case keep a fixed order.
bool NameLess(const std::string& a, const std::string& b) {
    const auto lowerLess = [](char x, char y) { return Lower(x) < Lower(y); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), lowerLess)) return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), lowerLess)) return false;
    return a < b;
}

// The full names of the files (not folders, devices or pipes) in the pattern's folder whose names
// match its last part, in name order. A folder that cannot be read holds none.
std::vector<std::string> MatchingFiles(std::string_view pattern) {
    std::error_code error;
    const fs::path full = fs::absolute(fs::path(pattern), error).lexically_normal();
    if (error) return {};
    const std::string folder = AddBS(full.parent_path().string());
    const std::string namePattern = full.filename().string();
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const std::string name = it->path().filename().string();
        if (MatchesPattern(name, namePattern)) names.push_back(folder + name);
    }
    std::ranges::sort(names, NameLess);
    return names;
}

// Judges one file by the selector; info receives the examination when there is one.
bool Accepts(const std::string& name, int32_t fileType, const FileScan& scan, QUniInfo& info) {
    if (fileType == KIV_FILE_ANY) return true;
    if (TestBits(static_cast<uint32_t>(fileType), KIV_FILE_BY_EXTENSION)) {
        const int32_t id = FFGetFmtID(name, DescTable::Read);
        if (id == K_AUTO) return false;
        return fileType == KIV_FILE_BY_EXTENSION ||
               TestBits(static_cast<uint32_t>(fileType), static_cast<uint32_t>(FFGetFlags(id, DescTable::Read)));
    }
    UniInfo(name, info, 1, false, scan);
    const int32_t flags = FFGetFlags(info.formatId, DescTable::Read);
    if (flags == K_AUTO) return false;
    const auto type = static_cast<uint32_t>(fileType);
    if (type != 0 && !TestBits(type, static_cast<uint32_t>(flags))) return false;
    if (TestBits(type, KIV_FILE_STILL | KIV_FILE_IMAGES) && !VideoReadable(info)) return false;
    if (TestBits(type, KIV_FILE_SOUND_ONLY | KIV_FILE_AUDIO) && !AudioReadable(info)) return false;
    return true;
}

int32_t AddCount(int32_t total, int32_t count) {
    const int64_t sum = int64_t{total} + std::max(count, 0);
    return static_cast<int32_t>(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
}

// Adds what the library can read of a listed file to the totals and maxima.
void Count(KivListRec& list, const QUniInfo& info) {
    if (VideoReadable(info)) {
        const UniVideo& video = info.video;
        list.frames = AddCount(list.frames, video.frames);
        if (int64_t{video.width} * video.height > int64_t{list.width} * list.height) {
            list.width = video.width;
            list.height = video.height;
        }
        if (video.bpp > list.bpp) list.bpp = ClampInt(video.bpp, 8, 24);
        if (video.fps > list.fps) list.fps = video.fps;
    }
    if (AudioReadable(info)) {
        const UniAudio& audio = info.audio;
        list.samples = AddCount(list.samples, audio.sampleFrames);
        const double rate = std::round(audio.sampleRate);
        if (rate > list.sampleRate) list.sampleRate = static_cast<int32_t>(ClampFloat(rate, 8000, 44100));
        if (audio.channels > list.channels) list.channels = ClampInt(audio.channels, 1, 2);
        if (audio.bits > list.bits) list.bits = ClampInt(audio.bits, 8, 16);
    }
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
    if (pattern == "*.*") return true;
    size_t n = 0;
    size_t p = 0;
    size_t star = std::string_view::npos;  // the last "*" seen, and the name position it stands at
    size_t starAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            starAt = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++n;
            ++p;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++starAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

void _KivFilesAddBlock(KivListRec& list, std::string_view pattern, int32_t fileType, const FileScan& scan) {
    std::vector<std::string> taken;
    for (const std::string& name : MatchingFiles(pattern)) {
        QUniInfo info;
        // Judged in a frame of its own: only a failure of this file's judgement rejects it, and the
        // search goes on with the next file.
        const bool accepted =
            MonitoredProtected("KivMain._KivFilesAddBlock", [&] { return Accepts(name, fileType, scan, info); }) &&
            NoError();
        // Without memory no file is judged: the failure ends the addition.
        if (GetErrorGroup() == group::kMemory) SetError(GetErrorGroup(), GetErrorCode());
        if (!accepted) continue;
        taken.push_back(name);
        Count(list, info);
    }
    list.names.insert(list.names.end(), taken.begin(), taken.end());
}

std::string _KivFilesCollect(KivListRec& list, std::string_view text, int32_t fileType, const FileScan& scan) {
    return Monitored("KivMain._KivFilesCollect", [&] {
        std::string trimmed(Trim(text));
        std::string piece;
        int32_t position = 1;
        while (GetNextBlock(trimmed, ";", piece, position)) {
            const std::string_view pattern = Trim(piece);
            if (!pattern.empty()) _KivFilesAddBlock(list, pattern, fileType, scan);
        }
        if (SameFloat(list.fps, 0.0)) list.fps = 30.0;
        return trimmed;
    });
}

}  // namespace kiv
