/*
 * Holds the pairs in one vector sorted by source text, so that a lookup is a binary search.
 * TranFind serves both sides: TranGet uses its index to read, TranSet to replace, erase or insert
 * at the place that keeps the order. The whole program shares the one table.
 */
#include "foundation/translator.h"

#include <vector>

#include "foundation/trace.h"

namespace kiv {
namespace {

struct QtranItem {
    std::string source;
    std::string translation;
};

// Storage is given back only when this many slots stand free, so that a host that sets and
// deletes many pairs does not reallocate on every call.
constexpr size_t kSlack = 256;

std::vector<QtranItem> table;

void Pack(size_t slack) {
    if (table.capacity() - table.size() > slack) table.shrink_to_fit();
}

}  // namespace

bool TranFind(std::string_view text, int32_t& index) {
    if (table.empty()) {
        index = 0;
        return false;
    }
    size_t lo = 0;
    size_t hi = table.size() - 1;
    // The loop stops at two neighbours, because mid would then equal lo and nothing might shrink;
    // the two are compared below. In a, c, e the text d moves lo to c, then sorts before e and
    // gives index 2.
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        const int order = text.compare(table[mid].source);
        if (order == 0) {
            index = static_cast<int32_t>(mid);
            return true;
        }
        (order < 0 ? hi : lo) = mid;
    }
    for (const size_t candidate : {lo, hi}) {
        const int order = text.compare(table[candidate].source);
        if (order <= 0) {
            index = static_cast<int32_t>(candidate);
            return order == 0;
        }
    }
    index = static_cast<int32_t>(hi) + 1;
    return false;
}

std::string TranGet(std::string_view text) {
    int32_t index = 0;
    return TranFind(text, index) ? table[static_cast<size_t>(index)].translation : std::string(text);
}

void TranSet(std::string_view source, std::string_view translation) {
    TraceEnter("Translator.TranSet");
    int32_t index = 0;
    const bool present = TranFind(source, index);
    const auto at = table.begin() + index;
    // An empty translation for an absent source matches no branch and changes nothing.
    if (present && !translation.empty()) {
        at->translation = translation;
    } else if (present) {
        table.erase(at);
        Pack(kSlack);
    } else if (!translation.empty()) {
        table.insert(at, QtranItem{std::string(source), std::string(translation)});
    }
    TraceLeave();
}

void TranClear() {
    TraceEnter("Translator.TranClear");
    table.clear();
    Pack(0);
    TraceLeave();
}

int32_t TranCount() { return static_cast<int32_t>(table.size()); }

}  // namespace kiv
