// The files of the single-case page (tools/tarrow/serve/web/), embedded in the
// executable when it is built, so that serving them reads no file.
#pragma once

#include <span>
#include <string_view>

namespace tarrow::tool {

struct WebResource {
  std::string_view path;  // the exact request path that serves it
  std::string_view contentType;
  std::string_view body;
};

std::span<const WebResource> WebResources();

}  // namespace tarrow::tool
