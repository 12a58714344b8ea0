/*
 * Parses the plug-in's schema on first use and keeps the model only once parsing succeeds, so a
 * failure is retried next time.
 */
#include "Grouper.h"

#include <Rcpp.h>

namespace tarrow::r {

const host::SchemaModel& Grouper::schema() {
  if (schema_ == nullptr) {
    auto model = std::make_unique<host::SchemaModel>();
    std::string error;
    if (!model->Parse(plugin_->Schema(), error)) Rcpp::stop("tarrow: " + error);
    schema_ = std::move(model);
  }
  return *schema_;
}

}  // namespace tarrow::r
