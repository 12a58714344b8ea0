// How rows become spells: consecutive rows that share a spell key form one
// request. A blank key (empty, blanks only, or a missing value, which hosts
// pass as "") never joins rows: each such row is a spell of its own, and one
// warning per table gives their count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarrow::host {

// True when `key` holds nothing but blanks.
bool BlankKey(std::string_view key);

// Whether a row whose key is `key` continues the spell of the row before it,
// whose key was `previous`.
bool ContinuesSpell(std::string_view previous, std::string_view key);

// At most this many keys that come back after others are named, per table.
inline constexpr uint64_t kNamedKeysAgain = 20;

// "t:4: the spell key s1 appears again after other keys; its rows form
// another request"; `line` is the row's line (or row number).
std::string KeyAgainWarning(const std::string& inputName, uint64_t line, const std::string& key);

// "t: 15 rows have a blank spell key SpellId; each is a spell of its own".
std::string BlankKeyWarning(const std::string& inputName, const std::string& keyName, uint64_t rows);

}  // namespace tarrow::host
