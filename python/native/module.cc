// tarrow._native: Python's one binding layer over the plug-in and the host
// core. A Plugin is a private copy of the shared library (copied to a file
// of its own, loaded, and the file removed), so that two Groupers never
// share a processor; closing it unloads that copy. group_frame's per-row
// work (cells to requests, answers to columns) runs here in the host core's
// conventions, with the interpreter lock released while spells are grouped.
#include <dlfcn.h>
#include <fcntl.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/AnswerColumns.h"
#include "host/AnswerFacts.h"
#include "host/ColumnLayout.h"
#include "host/Outcome.h"
#include "host/ReleaseAnswer.h"
#include "host/RequestBuilder.h"
#include "host/RunCounts.h"
#include "host/SchemaModel.h"
#include "host/SpellKey.h"
#include "util/WholeText.h"

namespace py = pybind11;

namespace {

using namespace tarrow;

constexpr size_t kSpellsPerChunk = 4096;
constexpr size_t kMinimumCapacity = 256;  // CS_Process answers nothing into less

std::string Temporary(const std::string& source) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/tarrow-plugin-XXXXXX";
  int out = mkstemp(path.data());
  if (out < 0) throw std::runtime_error("tarrow: cannot make a private copy of the plug-in: " + std::string(std::strerror(errno)));
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = in >= 0;
  char block[1 << 16];
  while (ok) {
    ssize_t got = read(in, block, sizeof block);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; ok && done < got;) {
      ssize_t put = write(out, block + done, static_cast<size_t>(got - done));
      if (put < 0 && errno != EINTR) ok = false;
      if (put > 0) done += put;
    }
  }
  const int error = errno;
  if (in >= 0) close(in);
  close(out);
  if (!ok) {
    unlink(path.c_str());
    throw std::runtime_error("tarrow: cannot copy the plug-in " + source + ": " + std::strerror(error));
  }
  return path;
}

// One loaded private copy of the plug-in and its exports.
class Plugin {
 public:
  explicit Plugin(const std::string& path) : path_(path) {
    const std::string copy = Temporary(path);
    handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char* reason = handle_ == nullptr ? dlerror() : nullptr;
    // A loaded library stays mapped after its file is gone.
    unlink(copy.c_str());
    if (handle_ == nullptr)
      throw std::runtime_error("tarrow: cannot load the plug-in " + path + ": " + (reason != nullptr ? reason : "unknown error"));
    process_ = Resolve<ProcessFn>("CS_Process", true);
    explain_ = Resolve<ProcessFn>("CS_Explain", false);
    prepare_ = Resolve<PrepareFn>("CS_Prepare", true);
    prepareWithKey_ = Resolve<PrepareWithKeyFn>("CS_PrepareWithKey", false);
    schema_ = Resolve<WriteFn>("CS_GetSchema", true);
    report_ = Resolve<WriteFn>("CS_GetPrepareReport", false);
  }
  // Nothing else holds the object when it is destroyed, so no call is under way.
  ~Plugin() { Unload(); }

  // Unloads the copy; later calls raise ValueError. Waits, without the
  // interpreter lock, for calls under way on other threads.
  void Close() {
    py::gil_scoped_release unlocked;
    Unload();
  }
  bool closed() {
    std::shared_lock shared(lock_);
    return handle_ == nullptr;
  }

  bool Prepare(const std::string& directory, const std::optional<std::string>& key) {
    auto shared = Open();
    py::gil_scoped_release unlocked;
    if (!key.has_value() || key->empty()) return prepare_(directory.c_str());
    if (prepareWithKey_ == nullptr)
      throw std::runtime_error("tarrow: the plug-in " + path_ + " has no CS_PrepareWithKey; set TARROW_REFDATA_KEY instead");
    return prepareWithKey_(directory.c_str(), key->c_str());
  }

  py::bytes Process(const std::string& request) { return Answer(process_, request); }
  py::bytes Explain(const std::string& request) {
    if (explain_ == nullptr) throw std::runtime_error("tarrow: this plug-in has no CS_Explain");
    return Answer(explain_, request);
  }
  py::bytes Schema() { return Write(schema_); }
  py::bytes Report() { return report_ != nullptr ? Write(report_) : py::bytes("{}"); }

  // Groups under a shared lock already held; the interpreter lock released.
  std::string_view ProcessUnlocked(const char* request, std::string& buffer) {
    if (buffer.size() < kMinimumCapacity) buffer.resize(64 * 1024);
    const int64_t length = WriteWhole(buffer, [&](char* data, uint64_t capacity) {
      return process_(0, request, data, capacity);
    });
    return length < 0 ? std::string_view("{}") : std::string_view(buffer.data(), static_cast<size_t>(length));
  }

  const host::SchemaModel& Model() {
    std::call_once(modelOnce_, [this] {
      std::string error;
      const py::bytes text = Schema();
      if (!model_.Parse(std::string(text), error)) modelError_ = error;
    });
    if (!modelError_.empty()) throw std::runtime_error("tarrow: " + modelError_);
    return model_;
  }

  // Keeps the copy loaded while it is held; ValueError when closed.
  std::shared_lock<std::shared_mutex> Open() {
    std::shared_lock shared(lock_);
    if (handle_ == nullptr) throw py::value_error("tarrow: this Grouper is closed");
    return shared;
  }

 private:
  using ProcessFn = int32_t (*)(int32_t, const char*, char*, uint64_t);
  using PrepareFn = bool (*)(const char*);
  using PrepareWithKeyFn = bool (*)(const char*, const char*);
  using WriteFn = int32_t (*)(char*, uint64_t);

  void Unload() {
    std::unique_lock exclusive(lock_);
    if (handle_ == nullptr) return;
    dlclose(handle_);
    handle_ = nullptr;
  }

  template <typename Fn>
  Fn Resolve(const char* name, bool required) {
    auto fn = reinterpret_cast<Fn>(dlsym(handle_, name));
    if (fn == nullptr && required) {
      dlclose(handle_);
      handle_ = nullptr;
      throw std::runtime_error("tarrow: the plug-in " + path_ + " lacks the export " + name);
    }
    return fn;
  }

  py::bytes Answer(ProcessFn fn, const std::string& request) {
    auto shared = Open();
    thread_local std::string buffer;
    std::string_view answer;
    {
      py::gil_scoped_release unlocked;
      if (buffer.size() < kMinimumCapacity) buffer.resize(64 * 1024);
      const int64_t length = WriteWhole(buffer, [&](char* data, uint64_t capacity) {
        return fn(0, request.c_str(), data, capacity);
      });
      answer = length < 0 ? std::string_view("{}") : std::string_view(buffer.data(), static_cast<size_t>(length));
    }
    return py::bytes(answer.data(), answer.size());
  }

  py::bytes Write(WriteFn fn) {
    auto shared = Open();
    std::string text = WholeText([&](char* data, uint64_t capacity) { return fn(data, capacity); });
    return py::bytes(text);
  }

  std::string path_;
  std::shared_mutex lock_;
  void* handle_ = nullptr;
  ProcessFn process_ = nullptr;
  ProcessFn explain_ = nullptr;
  PrepareFn prepare_ = nullptr;
  PrepareWithKeyFn prepareWithKey_ = nullptr;
  WriteFn schema_ = nullptr;
  WriteFn report_ = nullptr;
  std::once_flag modelOnce_;
  host::SchemaModel model_;
  std::string modelError_;
};

// The UTF-8 of a str, which the str object keeps as long as it lives.
std::string_view Utf8(PyObject* object, const std::string& column, size_t row) {
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(object, &size);
  if (text == nullptr) {
    PyErr_Clear();
    throw py::value_error("tarrow: the cell of column " + column + " in row " + std::to_string(row + 1) +
                          " holds text that is not valid Unicode");
  }
  return std::string_view(text, static_cast<size_t>(size));
}

// A cell as request text: str as it is, None, NaN and pandas' missing
// markers as "", a whole float as an integer ("45.0" is "45"), a list or
// tuple of codes joined with ";", anything else as str() gives it.
std::string CellText(const py::handle& value, const std::vector<PyObject*>& missing, const std::string& column,
                     size_t row) {
  PyObject* object = value.ptr();
  if (PyUnicode_Check(object)) return std::string(Utf8(object, column, row));
  if (object == Py_None) return {};
  for (PyObject* marker : missing)
    if (object == marker) return {};
  if (PyFloat_Check(object)) {
    const double number = PyFloat_AsDouble(object);
    if (std::isnan(number)) return {};
    if (std::floor(number) == number && std::fabs(number) < 1e18)
      return std::to_string(static_cast<long long>(number));
    return py::repr(value).cast<std::string>();
  }
  if (PyList_Check(object) || PyTuple_Check(object)) {
    std::string joined;
    bool first = true;
    for (const py::handle& code : value) {
      if (!first) joined += ';';
      first = false;
      joined += CellText(code, missing, column, row);
    }
    return joined;
  }
  return py::str(value).cast<std::string>();
}

// Writes the host core's cells straight into NumPy object arrays (which
// pandas takes without converting them again), typed: arrays as lists, flags
// as booleans, absent outputs as None. The first `copied` columns come from
// the input, which Python takes from the frame itself: they are left empty.
// Used with the interpreter lock held.
class PythonCells : public host::AnswerSink {
 public:
  PythonCells(size_t columns, size_t rows, size_t copied) : copied_(copied) {
    py::object empty = py::module_::import("numpy").attr("empty");
    for (size_t c = 0; c < columns; ++c) {
      py::array column = empty(c < copied ? 0 : rows, py::arg("dtype") = "object");
      slots_.push_back(static_cast<PyObject**>(column.mutable_data()));
      lists_.push_back(std::move(column));
    }
  }
  void Text(std::string_view text) override {
    if (column_ < copied_) {
      ++column_;
      return;
    }
    Put(py::str(text.data(), text.size()));
  }
  void Output(const host::SchemaField& field, const rapidjson::Value* value) override {
    if (field.array) {
      py::list codes;
      if (value != nullptr && value->IsArray())
        for (const auto& code : value->GetArray())
          if (code.IsString()) codes.append(py::str(code.GetString(), code.GetStringLength()));
      return Put(std::move(codes));
    }
    if (value == nullptr) return Put(py::none());
    if (value->IsString()) return Put(py::str(value->GetString(), value->GetStringLength()));
    if (value->IsBool()) return Put(py::str(value->GetBool() ? "true" : "false"));
    Put(py::str(""));
  }
  void Flag(bool value) override { Put(py::bool_(value)); }
  void EndRow() override {
    column_ = 0;
    ++row_;
  }
  py::list Columns() {
    py::list columns;
    for (auto& list : lists_) columns.append(std::move(list));
    return columns;
  }

 private:
  void Put(py::object value) {
    // np.empty fills an object array with None, whose reference is given up here.
    PyObject*& slot = slots_[column_][row_];
    Py_XDECREF(slot);
    slot = value.release().ptr();
    ++column_;
  }
  std::vector<py::array> lists_;
  std::vector<PyObject**> slots_;
  size_t copied_;
  size_t column_ = 0;
  size_t row_ = 0;
};

// What each record (one request) of a frame said, taken while it is grouped:
// its first row and number of rows, and its answer's facts (host/AnswerFacts.h)
// as Python objects, for the run summary and the release comparison. Equal
// texts share one str. Used with the interpreter lock held.
class RecordFacts {
 public:
  void Add(size_t first, size_t rows, const host::AnswerFacts& facts) {
    first_.append(first);
    rows_.append(rows);
    outcomes_.append(Text(host::OutcomeName(facts.outcome)));
    episodes_.append(facts.episodes);
    py::tuple hrgs(facts.hrgs.size());
    for (size_t i = 0; i < facts.hrgs.size(); ++i) hrgs[i] = Text(facts.hrgs[i]);
    hrgs_.append(std::move(hrgs));
    py::tuple errors(facts.errors.size());
    for (size_t i = 0; i < facts.errors.size(); ++i)
      errors[i] = py::make_tuple(Text(facts.errors[i].field), Text(facts.errors[i].message));
    errors_.append(std::move(errors));
  }
  py::dict Result() const {
    py::dict out;
    out["first"] = first_;
    out["rows"] = rows_;
    out["outcome"] = outcomes_;
    out["episodes"] = episodes_;
    out["hrgs"] = hrgs_;
    out["errors"] = errors_;
    return out;
  }

 private:
  py::object Text(std::string_view text) {
    auto known = texts_.find(std::string(text));
    if (known != texts_.end()) return known->second;
    return texts_.emplace(std::string(text), py::str(text.data(), text.size())).first->second;
  }
  py::list first_, rows_, outcomes_, episodes_, hrgs_, errors_;
  std::unordered_map<std::string, py::object> texts_;
};

// Groups a frame given as its column names and each column's values; see
// group_frame in _grouper.py for what the result holds. With releases, each
// spell is grouped by the plug-in `releases[choice[first row]]`, or answered
// as outside every release (naming the column `dateColumn`) when the choice
// is negative.
py::dict GroupFrame(Plugin& plugin, const std::string& modeName, const std::vector<std::string>& columns,
                    const py::list& values, const std::string& spellKey, const std::vector<std::string>& keep,
                    const py::tuple& missingMarkers, const std::string& tableName,
                    const std::vector<Plugin*>& releases, const std::vector<int64_t>& choice,
                    const std::string& dateColumn) {
  const host::SchemaModel& model = plugin.Model();
  std::string error;
  const host::ModeSchema* mode = model.ParseModeName(modeName, error);
  if (mode == nullptr) throw py::value_error("tarrow: " + error);
  host::LayoutResult mapped = host::MapColumns(columns, tableName, *mode, {spellKey, keep, ','});
  if (!mapped.status.ok()) throw py::value_error("tarrow: " + mapped.status.message());
  const host::ColumnLayout& layout = *mapped.layout;
  std::vector<std::string> warnings = std::move(mapped.warnings);

  std::vector<PyObject*> missing;
  for (const py::handle& marker : missingMarkers) missing.push_back(marker.ptr());
  const size_t width = columns.size();
  if (py::len(values) != width) throw py::value_error("tarrow: one list of values per column is needed");
  // Cells are views: of a str's own UTF-8 (the lists keep the str objects
  // alive for the call), or of a text converted here.
  size_t rows = 0;
  std::vector<std::vector<std::string_view>> cells(width);
  std::deque<std::string> converted;
  for (size_t c = 0; c < width; ++c) {
    py::handle column = values[c];
    const size_t length = py::len(column);
    if (c == 0) rows = length;
    if (length != rows) throw py::value_error("tarrow: the columns differ in length");
    cells[c].reserve(rows);
    size_t row = 0;
    for (const py::handle& value : column) {
      if (PyUnicode_Check(value.ptr())) cells[c].push_back(Utf8(value.ptr(), columns[c], row));
      else cells[c].push_back(converted.emplace_back(CellText(value, missing, columns[c], row)));
      ++row;
    }
  }

  // Spells: consecutive rows sharing a key that is not blank.
  std::vector<std::pair<size_t, size_t>> spans;
  uint64_t blankKeys = 0;
  uint64_t keysNamed = 0;
  std::unordered_set<std::string_view> keysSeen;
  const std::ptrdiff_t key = layout.keyColumn;
  for (size_t row = 0; row < rows; ++row) {
    if (key < 0) {
      spans.emplace_back(row, 1);
      continue;
    }
    const std::string_view value = cells[static_cast<size_t>(key)][row];
    const bool blank = host::BlankKey(value);
    if (blank) ++blankKeys;
    if (row > 0 && host::ContinuesSpell(cells[static_cast<size_t>(key)][row - 1], value)) {
      ++spans.back().second;
      continue;
    }
    spans.emplace_back(row, 1);
    if (!blank && !keysSeen.insert(value).second && keysNamed++ < host::kNamedKeysAgain)
      warnings.push_back(host::KeyAgainWarning(tableName, row + 1, std::string(value)));
  }
  if (blankKeys > 0) warnings.push_back(host::BlankKeyWarning(tableName, layout.keyName, blankKeys));

  const std::vector<std::string> names = host::OutputColumnNames(layout);
  const size_t copiedColumns = (layout.idColumn >= 0 ? 1 : 0) +
                               (layout.keyColumn >= 0 && layout.keyColumn != layout.idColumn ? 1 : 0) +
                               layout.keptColumns.size();
  size_t date = columns.size();
  if (!releases.empty()) {
    date = static_cast<size_t>(std::find(columns.begin(), columns.end(), dateColumn) - columns.begin());
    if (date == columns.size() || choice.size() != rows)
      throw py::value_error("tarrow: releases need the date column and one release per row");
    for (int64_t chosen : choice)
      if (chosen >= static_cast<int64_t>(releases.size())) throw py::value_error("tarrow: no such release");
  }
  host::OutcomeCounts counts;
  RecordFacts facts;
  PythonCells sink(names.size(), rows, copiedColumns);
  {
    auto shared = plugin.Open();
    std::vector<std::shared_lock<std::shared_mutex>> releasesShared;
    for (Plugin* release : releases) releasesShared.push_back(release->Open());
    host::RequestBuilder builder(layout);
    std::string buffer;
    std::vector<host::Row> spell;
    auto rowsOf = [&](size_t start, size_t count) -> const std::vector<host::Row>& {
      spell.resize(count);
      for (size_t i = 0; i < count; ++i) {
        spell[i].line = start + i + 1;
        spell[i].cells.resize(width);
        for (size_t c = 0; c < width; ++c) spell[i].cells[c] = cells[c][start + i];
      }
      return spell;
    };
    for (size_t first = 0; first < spans.size(); first += kSpellsPerChunk) {
      const size_t last = std::min(spans.size(), first + kSpellsPerChunk);
      // One pool for the chunk's answers: a document of its own would take a
      // fresh 64 KiB block for every small answer.
      rapidjson::MemoryPoolAllocator<> pool;
      std::vector<rapidjson::Document> answers;
      answers.reserve(last - first);
      {
        // Requests are built and grouped without the interpreter lock, so
        // that other Python threads run meanwhile.
        py::gil_scoped_release unlocked;
        std::string outside;
        for (size_t s = first; s < last; ++s) {
          const auto& spellRows = rowsOf(spans[s].first, spans[s].second);
          Plugin* grouping = &plugin;
          if (!releases.empty()) {
            const int64_t chosen = choice[spans[s].first];
            grouping = chosen >= 0 ? releases[static_cast<size_t>(chosen)] : nullptr;
            if (grouping == nullptr)
              outside = host::OutsideReleasesAnswer(dateColumn, spellRows[0].cells[date], spellRows.size());
          }
          std::string_view answer = grouping != nullptr ? grouping->ProcessUnlocked(builder.Build(spellRows), buffer)
                                                        : std::string_view(outside);
          rapidjson::Document& response = answers.emplace_back(&pool);
          response.Parse(answer.data(), answer.size());
          if (response.HasParseError() || !response.IsObject()) response.SetObject();
        }
      }
      for (size_t s = first; s < last; ++s) {
        const rapidjson::Document& response = answers[s - first];
        host::FlattenAnswer(layout, rowsOf(spans[s].first, spans[s].second), response, sink);
        counts.Count(layout.mode, host::ClassifyAnswer(response));
        facts.Add(spans[s].first, spans[s].second, host::AnswerFacts::Read(response));
      }
    }
  }

  py::list outColumns = sink.Columns();
  py::list countFields;
  for (const auto& name : names)
    if (host::CountField(name.starts_with("Spell_") ? std::string_view(name).substr(6) : std::string_view(name)))
      countFields.append(name);
  py::dict result;
  result["names"] = names;
  result["columns"] = outColumns;
  result["warnings"] = warnings;
  result["count_columns"] = countFields;
  result["input_columns"] = [&] {
    // Output columns copied from the input, by input position.
    py::list copied;
    if (layout.idColumn >= 0) copied.append(py::make_tuple("Id", layout.idColumn));
    if (layout.keyColumn >= 0 && layout.keyColumn != layout.idColumn)
      copied.append(py::make_tuple(layout.keyName, layout.keyColumn));
    for (size_t column : layout.keptColumns) copied.append(py::make_tuple(layout.header[column], column));
    return copied;
  }();
  py::dict outcome;
  outcome["records"] = counts.records;
  outcome["grouped"] = counts.grouped;
  outcome["no HRG"] = counts.noHrg;
  outcome["failed"] = counts.failed();
  result["counts"] = outcome;
  result["records"] = facts.Result();
  return result;
}

std::string Outcome(const std::string& answer) {
  return std::string(host::OutcomeName(host::ClassifyAnswerText(answer)));
}

}  // namespace

PYBIND11_MODULE(_native, module) {
  module.doc() = "tarrow's binding: a private copy of the plug-in, and the host core's frame conventions";
  py::class_<Plugin>(module, "Plugin")
      .def(py::init<const std::string&>())
      .def("close", &Plugin::Close)
      .def_property_readonly("closed", &Plugin::closed)
      .def("prepare", &Plugin::Prepare, py::arg("directory"), py::arg("key") = py::none())
      .def("process", &Plugin::Process)
      .def("explain", &Plugin::Explain)
      .def("schema", &Plugin::Schema)
      .def("report", &Plugin::Report);
  module.def("group_frame", &GroupFrame, "Groups a frame's columns in the host core's conventions", py::arg("plugin"),
             py::arg("mode"), py::arg("columns"), py::arg("values"), py::arg("spell_key"), py::arg("keep"),
             py::arg("missing"), py::arg("table"), py::arg("releases") = std::vector<Plugin*>(),
             py::arg("choice") = std::vector<int64_t>(), py::arg("date_column") = std::string());
  module.def("outcome", &Outcome, "\"grouped\", \"no HRG\" or \"failed\" for one answer's JSON text");
}
