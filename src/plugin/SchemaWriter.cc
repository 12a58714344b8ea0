#include "plugin/SchemaWriter.h"

namespace tarrow {

int32_t WriteSchema(const ModeRegistry&, char*, uint64_t) { return 0; }

}  // namespace tarrow
