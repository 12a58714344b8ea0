# Writes OUTPUT, a C++ source that holds the page's files as byte arrays and
# lists them by request path. Run as: cmake -DSOURCE_DIR=... -DOUTPUT=... -P
# Each entry: file|request path|media type (every file is UTF-8).
set(files "index.html|/|text/html" "app.js|/app.js|text/javascript"
          "style.css|/style.css|text/css")
set(arrays "")
set(entries "")
set(index 0)
foreach(entry IN LISTS files)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 path)
  list(GET parts 2 type)
  file(READ "${SOURCE_DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND arrays "constexpr char kFile${index}[] = {${bytes} 0};\n")
  string(APPEND entries "    {\"${path}\", \"${type}; charset=utf-8\", std::string_view(kFile${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Generated from tools/tarrow/serve/web/ by EmbedWebResources.cmake; do not edit.
#include \"serve/WebResources.h\"

namespace tarrow::tool {
namespace {
${arrays}
constexpr WebResource kResources[] = {
${entries}};
}  // namespace

std::span<const WebResource> WebResources() { return kResources; }

}  // namespace tarrow::tool
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
