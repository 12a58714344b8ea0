#include "ToolRun.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarrow::testing {

namespace {

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

ToolRun::ToolRun() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarrow-tool-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch directory");
  directory_ = pattern + "/";
}

ToolRun::~ToolRun() {
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

std::string ToolRun::Write(const std::string& name, const std::string& content) const {
  std::ofstream(directory_ + name, std::ios::binary) << content;
  return directory_ + name;
}

std::string ToolRun::Read(const std::string& path) const {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

ToolResult ToolRun::Run(const std::vector<std::string>& args, const std::string& stdinPath) const {
  std::string command = Quoted(TARROW_TOOL_PATH);
  for (const auto& arg : args) command += " " + Quoted(arg);
  command += " < " + Quoted(stdinPath.empty() ? "/dev/null" : stdinPath);
  command += " > " + Quoted(directory_ + "stdout") + " 2> " + Quoted(directory_ + "stderr");
  int raw = std::system(command.c_str());
  ToolResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = Read(directory_ + "stdout");
  result.err = Read(directory_ + "stderr");
  return result;
}

std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(cell));
      cell.clear();
    } else if (c == '\n') {
      row.push_back(std::move(cell));
      cell.clear();
      rows.push_back(std::move(row));
      row.clear();
    } else {
      cell += c;
    }
  }
  return rows;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace tarrow::testing
