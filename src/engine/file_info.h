// The description of a file as the interface hands it to the host.
#pragma once

#include <cstdint>
#include <string>

#include "formats/uni_rec.h"
#include "kiv.h"

namespace kiv {

// The sequence range that a host's seqDetect value asks the examination for.
struct SeqRange {
    int32_t max = 1;  // 1: no sequence
    bool allowMinus = false;
};
SeqRange SeqDetectToRange(int32_t seqDetect);

// Examines a file, with a sequence as seqDetect asks; false, with the warning (6, 9) recorded,
// when no reader could describe it.
bool ExamineFile(const std::string& name, int32_t seqDetect, const FileScan& scan, QUniInfo& info);

// Fills the host's structure from an examination; texts are cut to their fields.
void UniInfoToFileInfo(const QUniInfo& info, FileInfo& result);

}  // namespace kiv
