/*
 * Decides from neighbouring keys alone whether a row joins the spell before it, and words the
 * warnings about blank and returning keys.
 */
#include "host/SpellKey.h"

namespace tarrow::host {

bool BlankKey(std::string_view key) { return key.find_first_not_of(" \t") == std::string_view::npos; }

// Without the blank test, two neighbouring rows with empty keys would compare equal and merge into
// one request.
bool ContinuesSpell(std::string_view previous, std::string_view key) { return !BlankKey(key) && key == previous; }

std::string KeyAgainWarning(const std::string& inputName, uint64_t line, const std::string& key) {
  return inputName + ":" + std::to_string(line) + ": the spell key " + key +
         " appears again after other keys; its rows form another request";
}

std::string BlankKeyWarning(const std::string& inputName, const std::string& keyName, uint64_t rows) {
  return inputName + ": " + std::to_string(rows) + (rows == 1 ? " row has" : " rows have") +
         " a blank spell key " + keyName + "; each is a spell of its own";
}

}  // namespace tarrow::host
