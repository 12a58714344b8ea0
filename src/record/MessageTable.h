// The numbered message texts that error entries refer to, and the section
// names that label spell-level errors in a response. Both are fixed tables.
#pragma once

#include <cstdint>
#include <string>

namespace tarrow {

enum MessageId : int32_t {
  kMsgEmpty = 0,
  kMsgFreeText = 1,
  kMsgBlank = 2,
  kMsgInvalid = 3,
  kMsgUZ01 = 4,
  kMsgUZ02 = 5,
  kMsgNotUnique = 6,
  kMsgSpellTooLong = 7,
  kMsgRises = 8,
  kMsgFalls = 9,
  kMsgInconsistent = 10,
  kMsgUZ05 = 11,
  kMsgUZ06 = 12,
  kMsgUZ14 = 13,
  kMsgUZ11 = 14,
  kMsgUZ21 = 15,
  kMsgUZ13 = 16,
  kMsgUZ03 = 17,
  kMsgUZ04 = 18,
};

constexpr int32_t kMessageCount = 19;

// Text of a message number; the empty text for numbers outside the table.
const std::string& MessageText(int32_t id);

// Section names: 0 "episode", 1 "spell"; empty outside the table.
const std::string& SectionName(int32_t section);

}  // namespace tarrow
