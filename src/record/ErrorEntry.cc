/*
 * Builds an entry in one of three forms: a value error without a position, one with a position,
 * which also sets hasPosition, and a free text filed under kMsgFreeText.
 */
#include "record/ErrorEntry.h"

#include "record/MessageTable.h"

namespace tarrow {

ErrorEntry::ErrorEntry(std::string field, std::string value, int32_t messageId)
    : field(std::move(field)), text(std::move(value)), messageId(messageId) {}

ErrorEntry::ErrorEntry(std::string field, std::string value, int32_t position, int32_t messageId)
    : field(std::move(field)), text(std::move(value)), position(position), messageId(messageId), hasPosition(true) {}

ErrorEntry::ErrorEntry(std::string field, std::string freeText)
    : field(std::move(field)), text(std::move(freeText)), messageId(kMsgFreeText) {}

}  // namespace tarrow
