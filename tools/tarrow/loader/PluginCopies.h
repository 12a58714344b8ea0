// Several prepared copies of the plug-in in one process: one per reference
// set, for `compare` (the old and the new set) and for grouping by release
// date. The plug-in holds one processor, and so one prepared set, per loaded
// library, and the loader hands back the same library for the same file, so
// each copy is loaded from a private copy of the file, removed again once
// it is mapped.
#pragma once

#include <memory>
#include <string>

namespace tarrow::tool {

class PluginLibrary;
struct PluginOptions;

// A plug-in of its own, loaded as `options` name it and prepared with
// `refdata` through PrepareChecked; null, having said why on standard error.
std::unique_ptr<PluginLibrary> OpenPluginCopy(const PluginOptions& options, const std::string& refdata);

}  // namespace tarrow::tool
