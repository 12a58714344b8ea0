// What an R grouper object points to: its private copy of the plug-in and,
// once asked for, the plug-in's schema read into the host core's model.
// Used by one R thread; closed (the library unloaded) by close() or when R
// collects the object.
#pragma once

#include <memory>
#include <string>

#include "PluginCopy.h"
#include "host/SchemaModel.h"

namespace tarrow::r {

class Grouper {
 public:
  explicit Grouper(std::unique_ptr<PluginCopy> plugin) : plugin_(std::move(plugin)) {}

  PluginCopy& plugin() { return *plugin_; }
  // The schema model; an R error when the plug-in's schema cannot be read.
  const host::SchemaModel& schema();

 private:
  std::unique_ptr<PluginCopy> plugin_;
  std::unique_ptr<host::SchemaModel> schema_;
};

}  // namespace tarrow::r
