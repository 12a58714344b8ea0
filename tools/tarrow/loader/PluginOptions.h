// What every command that loads the plug-in is told about it: where the
// plug-in and its reference set are, the key file, and how warnings count.
#pragma once

#include <string>

namespace tarrow::tool {

struct PluginOptions {
  std::string command;  // the command's name, for messages
  std::string plugin;   // empty: libtarrow.so next to the executable
  std::string refdata;  // the reference directory, trailing '/' optional
  std::string keyFile;  // empty: TARROW_REFDATA_KEY, else the build default
  bool strict = false;  // refuse a reference set with warnings
  bool quiet = false;   // no warnings unless they stop the command
};

}  // namespace tarrow::tool
