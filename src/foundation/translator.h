// The translation table: pairs of source text and translation that the host sets. Every text
// that a user sees and the library owns passes through TranGet; a text without a translation is
// shown unchanged. Texts compare byte by byte, letter case included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

// True and the pair's index when the text is present, else false and the index at which it
// would be inserted.
bool TranFind(std::string_view text, int32_t& index);
std::string TranGet(std::string_view text);
// Adds or replaces a pair; an empty translation deletes it.
void TranSet(std::string_view source, std::string_view translation);
void TranClear();
int32_t TranCount();

}  // namespace kiv
