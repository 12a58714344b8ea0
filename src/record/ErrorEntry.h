// One problem found in a record: the data item concerned, the offending value
// (or a free text), its position inside an array item and a message number of
// the message table. Built only through the three constructors below.
#pragma once

#include <cstdint>
#include <string>

namespace tarrow {

struct ErrorEntry {
  // Value error without a position: index stays empty.
  ErrorEntry(std::string field, std::string value, int32_t messageId);
  // Value error at a 0-based position inside an array item.
  ErrorEntry(std::string field, std::string value, int32_t position, int32_t messageId);
  // Free-text error: the message is the text itself (message number 1).
  ErrorEntry(std::string field, std::string freeText);

  // The position as the answer writes it: its decimal digits, empty when
  // the error has none.
  std::string index() const { return hasPosition ? std::to_string(position) : std::string(); }

  std::string field;
  std::string text;
  int32_t position = 0;  // when hasPosition; kept as a number, so an error takes no third string
  int32_t messageId = 0;
  int32_t section = 0;
  bool hasPosition = false;
};

}  // namespace tarrow
