#include "plugin/PrepareReportWriter.h"

namespace tarrow {

int32_t WritePrepareReport(const PrepareReport&, char*, uint64_t) { return 0; }

}  // namespace tarrow
