#include "refdata/RefdataPacker.h"

namespace tarrow {

std::string EncipherTable(const std::string& plaintext, const std::string&) { return plaintext; }
std::string DecipherTable(const std::string& ciphertext, const std::string&) { return ciphertext; }
bool PackDirectory(const std::string&, const std::string&, const std::string&, std::string& error) {
  error = "not built yet";
  return false;
}
bool UnpackDirectory(const std::string&, const std::string&, const std::string&, std::string& error) {
  error = "not built yet";
  return false;
}

}  // namespace tarrow
