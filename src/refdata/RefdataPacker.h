// The writer's side of the enciphered table format, for the people who
// maintain reference data: plaintext CSV in, enciphered .csv.enc out, and back.
#pragma once

#include <string>

#include "util/Status.h"

namespace tarrow {

// Pads the plaintext with line feeds to a multiple of 8 bytes, so that it
// ends with a line feed (a whole block of them when it would not), and
// enciphers it block by block under `key`.
std::string EncipherTable(const std::string& plaintext, const std::string& key);

// Deciphers a whole file's bytes; the padding stays.
std::string DecipherTable(const std::string& ciphertext, const std::string& key);

// Enciphers the six tables SOURCE/<table>.csv into DESTINATION/<table>.csv.enc
// (DESTINATION is created when missing). A missing table, or a *.csv that is
// none of the six, fails before anything is written; the status names the
// file at fault.
Status PackDirectory(const std::string& source, const std::string& destination, const std::string& key);

// Deciphers every SOURCE/*.csv.enc into DESTINATION/*.csv, padding removed.
// A file that does not decipher to text (a wrong key, most likely) fails
// before anything is written.
Status UnpackDirectory(const std::string& source, const std::string& destination, const std::string& key);

}  // namespace tarrow
