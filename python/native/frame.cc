// The compiled half of group_frame: the rows of a data frame become requests,
// go through the plug-in's CS_Process (reached by its address in a private copy
// of the library that Python loaded), and the answers become output columns.
// Python has already split the frame into columns and the rows into spells;
// this file does the per-row work that would cost microseconds in Python.
// Requests are built and grouped with the interpreter lock released, a chunk
// of spells at a time, so that other Python threads run meanwhile.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

using ProcessFunction = int32_t (*)(int32_t, const char*, char*, uint64_t);

constexpr size_t kSpellsPerChunk = 4096;
constexpr size_t kFirstCapacity = 64 * 1024;
constexpr const char* kUnusable = "the plug-in could not use the request";

// One cell: a view of its text, or missing. Texts of str cells are views of the
// str objects' own UTF-8, which live as long as the lists Python passed in;
// texts converted from other values live in the call's Store.
struct Cell {
  std::string_view text;
  bool present = false;
  const std::vector<std::string_view>* codes = nullptr;  // a cell that held a list of codes
};

struct Store {
  std::deque<std::string> texts;
  std::deque<std::vector<std::string_view>> lists;
  std::vector<PyObject*> missing;  // pandas' missing-value markers (NA, NaT)
};

// A cell as request text: str as it is, None and NaN missing, a whole float
// as an integer ("45.0" is "45"), anything else as str() gives it.
Cell CellOf(const py::handle& value, Store& store, bool listsAllowed) {
  PyObject* object = value.ptr();
  if (PyUnicode_Check(object)) {
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(object, &size);
    if (text == nullptr) throw py::error_already_set();
    return {std::string_view(text, static_cast<size_t>(size)), true};
  }
  if (object == Py_None) return {};
  for (PyObject* marker : store.missing)
    if (object == marker) return {};
  if (PyFloat_Check(object)) {
    double number = PyFloat_AsDouble(object);
    if (std::isnan(number)) return {};
    if (std::floor(number) == number && std::fabs(number) < 1e18)
      store.texts.push_back(std::to_string(static_cast<long long>(number)));
    else
      store.texts.push_back(py::repr(value).cast<std::string>());
    return {store.texts.back(), true};
  }
  if (listsAllowed && (PyList_Check(object) || PyTuple_Check(object))) {
    auto& codes = store.lists.emplace_back();
    for (const py::handle& code : value) codes.push_back(CellOf(code, store, false).text);
    Cell cell{{}, true};
    cell.codes = &codes;
    return cell;
  }
  store.texts.push_back(py::str(value).cast<std::string>());
  return {store.texts.back(), true};
}

std::vector<Cell> Cells(const py::handle& values, Store& store, bool listsAllowed = false) {
  std::vector<Cell> cells;
  cells.reserve(py::len(values));
  for (const py::handle& value : values) cells.push_back(CellOf(value, store, listsAllowed));
  return cells;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

struct ArrayPart {
  std::vector<Cell> cells;
  bool list = false;  // one cell of ";"-separated codes rather than one code
};

struct Inputs {
  std::vector<std::pair<std::string, std::vector<Cell>>> scalars;
  std::vector<std::pair<std::string, std::vector<ArrayPart>>> arrays;
  std::vector<Cell> spellIds;
  bool hasIds = false;
  std::vector<std::pair<size_t, size_t>> spans;
};

// JSON string output with the escapes a request needs.
void AppendString(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

void BuildRequest(const Inputs& in, const std::string& modeKey, size_t spell, std::string& out,
                  std::vector<std::string_view>& codes) {
  auto [start, count] = in.spans[spell];
  out.assign(modeKey);  // {"Group":"MODE","Spell":{
  if (in.hasIds) {
    out += "\"Id\":";
    AppendString(out, in.spellIds[spell].text);
    out += ',';
  }
  out += "\"Episodes\":[";
  for (size_t row = start; row < start + count; ++row) {
    if (row != start) out += ',';
    out += '{';
    bool first = true;
    auto key = [&](const std::string& name) {
      if (!first) out += ',';
      first = false;
      AppendString(out, name);
      out += ':';
    };
    for (const auto& [name, column] : in.scalars) {
      const Cell& cell = column[row];
      // An empty cell is a field the extract does not give; "Id" is always sent.
      if (cell.text.empty() && name != "Id") continue;
      key(name);
      AppendString(out, cell.text);
    }
    for (const auto& [name, parts] : in.arrays) {
      codes.clear();
      for (const auto& part : parts) {
        const Cell& cell = part.cells[row];
        if (cell.codes != nullptr) {
          for (auto code : *cell.codes) codes.push_back(Trim(code));
        } else if (!part.list) {
          codes.push_back(Trim(cell.text));
        } else {
          std::string_view text = cell.text;
          for (size_t at = 0; at <= text.size();) {
            size_t semicolon = std::min(text.find(';', at), text.size());
            codes.push_back(Trim(text.substr(at, semicolon - at)));
            at = semicolon + 1;
          }
        }
      }
      while (!codes.empty() && codes.back().empty()) codes.pop_back();
      if (codes.empty()) continue;
      key(name);
      out += '[';
      for (size_t i = 0; i < codes.size(); ++i) {
        if (i != 0) out += ',';
        AppendString(out, codes[i]);
      }
      out += ']';
    }
    out += '}';
  }
  out += "]}}";
}

// The answer's text, valid until the next call.
std::string_view Process(ProcessFunction process, const std::string& request, std::string& buffer) {
  for (;;) {
    int32_t result = process(0, request.c_str(), buffer.data(), buffer.size());
    if (result <= 0) return {};
    if (static_cast<uint64_t>(result) < buffer.size()) return std::string_view(buffer.data(), static_cast<size_t>(result) - 1);
    buffer.resize(static_cast<size_t>(result) + 1);
  }
}

const rapidjson::Value* Member(const rapidjson::Value& object, const std::string& name) {
  if (!object.IsObject()) return nullptr;
  auto member = object.FindMember(rapidjson::StringRef(name.data(), name.size()));
  return member == object.MemberEnd() ? nullptr : &member->value;
}


// Output texts repeat (HRG codes, flags): each distinct text becomes one str
// object that every row holding it shares, which saves both the allocations
// and the frame's memory. The cache is bounded so that unique texts (Ids)
// cannot grow it without end.
class TextCache {
 public:
  py::object Get(std::string_view text) {
    auto found = cache_.find(text);
    if (found != cache_.end()) return found->second;
    py::str made(text.data(), text.size());
    if (cache_.size() < kLimit) cache_.emplace(std::string(text), made);
    return std::move(made);
  }

 private:
  static constexpr size_t kLimit = 1 << 16;
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  std::unordered_map<std::string, py::object, Hash, std::equal_to<>> cache_;
};

py::object OutputValue(const rapidjson::Value& record, const std::string& name, bool array, TextCache& texts) {
  const rapidjson::Value* value = Member(record, name);
  if (array) {
    py::list codes;
    if (value != nullptr && value->IsArray())
      for (const auto& code : value->GetArray())
        if (code.IsString()) codes.append(texts.Get(std::string_view(code.GetString(), code.GetStringLength())));
    return std::move(codes);
  }
  if (value == nullptr) return py::none();
  if (value->IsString()) return texts.Get(std::string_view(value->GetString(), value->GetStringLength()));
  if (value->IsBool()) return py::str(value->GetBool() ? "true" : "false");
  return py::none();
}

bool SuccessOf(const rapidjson::Value& record) {
  const rapidjson::Value* success = Member(record, "Success");
  return success != nullptr && success->IsBool() && success->GetBool();
}

void AppendErrors(py::list& out, const rapidjson::Value& record, const char* section, TextCache& texts) {
  const rapidjson::Value* errors = Member(record, "Errors");
  if (errors == nullptr || !errors->IsArray()) return;
  for (const auto& error : errors->GetArray()) {
    if (!error.IsObject()) continue;
    py::dict entry;
    for (const auto& member : error.GetObject()) {
      py::object key = texts.Get(std::string_view(member.name.GetString(), member.name.GetStringLength()));
      if (member.value.IsString())
        entry[key] = texts.Get(std::string_view(member.value.GetString(), member.value.GetStringLength()));
      else if (member.value.IsBool())
        entry[key] = py::bool_(member.value.GetBool());
      else if (member.value.IsInt64())
        entry[key] = py::int_(member.value.GetInt64());
      else
        entry[key] = py::none();
    }
    entry["Record"] = section;
    out.append(std::move(entry));
  }
}

// An object column of one value per row, as a NumPy array that pandas takes
// without converting it again.
class ObjectColumn {
 public:
  explicit ObjectColumn(size_t rows)
      : array_(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows)}) {
    auto** slots = static_cast<PyObject**>(array_.mutable_data());
    for (size_t i = 0; i < rows; ++i) {
      Py_INCREF(Py_None);
      slots[i] = Py_None;
    }
  }
  void Set(size_t row, const py::object& value) {
    auto** slots = static_cast<PyObject**>(array_.mutable_data());
    PyObject* old = slots[row];
    slots[row] = value.inc_ref().ptr();
    Py_XDECREF(old);
  }
  py::array Take() { return std::move(array_); }

 private:
  py::array array_;
};

using OutputSpec = std::vector<std::pair<std::string, bool>>;  // name, is an array

// Groups every spell; returns (episode output columns, spell output columns,
// Success, Spell_Success, Errors), each an array with one element per row.
py::tuple GroupSpells(uintptr_t processAddress, const std::string& mode, const py::list& scalars,
                      const py::list& arrays, const py::object& spellIds, const py::list& spans,
                      const py::tuple& missing, const OutputSpec& episodeOutputs, const OutputSpec& spellOutputs) {
  auto process = reinterpret_cast<ProcessFunction>(processAddress);
  Store store;
  for (const py::handle& marker : missing) store.missing.push_back(marker.ptr());
  Inputs in;
  for (const py::handle& entry : scalars) {
    auto pair = entry.cast<py::tuple>();
    in.scalars.emplace_back(pair[0].cast<std::string>(), Cells(pair[1], store));
  }
  for (const py::handle& entry : arrays) {
    auto pair = entry.cast<py::tuple>();
    std::vector<ArrayPart> parts;
    for (const py::handle& part : pair[1]) {
      auto partPair = part.cast<py::tuple>();
      parts.push_back({Cells(partPair[0], store, true), partPair[1].cast<bool>()});
    }
    in.arrays.emplace_back(pair[0].cast<std::string>(), std::move(parts));
  }
  if (!spellIds.is_none()) {
    in.hasIds = true;
    in.spellIds = Cells(spellIds, store);
  }
  size_t rows = 0;
  for (const py::handle& span : spans) {
    in.spans.push_back(span.cast<std::pair<size_t, size_t>>());
    rows += in.spans.back().second;
  }
  std::string modeKey = "{\"Group\":";
  AppendString(modeKey, mode);
  modeKey += ",\"Spell\":{";

  std::vector<ObjectColumn> episodeColumns, spellColumns;
  for (size_t i = 0; i < episodeOutputs.size(); ++i) episodeColumns.emplace_back(rows);
  for (size_t i = 0; i < spellOutputs.size(); ++i) spellColumns.emplace_back(rows);
  py::array_t<bool> success(rows), spellSuccess(rows);
  ObjectColumn errorLists(rows);
  bool* successOut = success.mutable_data();
  bool* spellSuccessOut = spellSuccess.mutable_data();

  std::string request, buffer(kFirstCapacity, '\0');
  std::vector<std::string_view> codes;
  std::vector<py::object> spellValues(spellOutputs.size());
  TextCache texts;
  for (size_t first = 0; first < in.spans.size(); first += kSpellsPerChunk) {
    const size_t last = std::min(in.spans.size(), first + kSpellsPerChunk);
    // One pool for the chunk's answers: a document of its own would take a
    // fresh 64 KiB block for every small answer.
    rapidjson::MemoryPoolAllocator<> pool;
    std::vector<rapidjson::Document> answers;
    answers.reserve(last - first);
    {
      py::gil_scoped_release unlocked;
      for (size_t spell = first; spell < last; ++spell) {
        BuildRequest(in, modeKey, spell, request, codes);
        std::string_view answer = Process(process, request, buffer);
        rapidjson::Document& document = answers.emplace_back(&pool);
        document.Parse(answer.data(), answer.size());
        if (document.HasParseError() || !document.IsObject()) document.SetObject();
      }
    }
    for (size_t spell = first; spell < last; ++spell) {
      const rapidjson::Document& response = answers[spell - first];
      const rapidjson::Value* episodes = Member(response, "Episodes");
      auto [start, count] = in.spans[spell];
      if (episodes == nullptr || !episodes->IsArray()) {
        for (size_t row = start; row < start + count; ++row) {
          for (size_t i = 0; i < episodeOutputs.size(); ++i)
            if (episodeOutputs[i].second) episodeColumns[i].Set(row, py::list());
          for (size_t i = 0; i < spellOutputs.size(); ++i)
            if (spellOutputs[i].second) spellColumns[i].Set(row, py::list());
          successOut[row] = false;
          spellSuccessOut[row] = false;
          py::dict unusable;
          unusable["Message"] = kUnusable;
          unusable["Record"] = "spell";
          py::list errors;
          errors.append(std::move(unusable));
          errorLists.Set(row, errors);
        }
        continue;
      }
      const bool spellOk = SuccessOf(response);
      py::list spellErrors;
      AppendErrors(spellErrors, response, "spell", texts);
      for (size_t i = 0; i < spellOutputs.size(); ++i)
        spellValues[i] = OutputValue(response, spellOutputs[i].first, spellOutputs[i].second, texts);
      static const rapidjson::Value kNone(rapidjson::kObjectType);
      for (size_t offset = 0; offset < count; ++offset) {
        const size_t row = start + offset;
        const rapidjson::Value& episode =
            offset < episodes->Size() ? (*episodes)[static_cast<rapidjson::SizeType>(offset)] : kNone;
        for (size_t i = 0; i < episodeOutputs.size(); ++i)
          episodeColumns[i].Set(row, OutputValue(episode, episodeOutputs[i].first, episodeOutputs[i].second, texts));
        for (size_t i = 0; i < spellOutputs.size(); ++i) {
          // Each row gets a list of its own, so that changing one row's changes no other.
          if (spellOutputs[i].second)
            spellColumns[i].Set(row, py::list(spellValues[i]));
          else
            spellColumns[i].Set(row, spellValues[i]);
        }
        successOut[row] = SuccessOf(episode);
        spellSuccessOut[row] = spellOk;
        py::list errors;
        for (const py::handle& error : spellErrors) errors.append(py::reinterpret_steal<py::dict>(PyDict_Copy(error.ptr())));
        AppendErrors(errors, episode, "episode", texts);
        errorLists.Set(row, errors);
      }
    }
  }
  py::list episodeOut, spellOut;
  for (auto& column : episodeColumns) episodeOut.append(column.Take());
  for (auto& column : spellColumns) spellOut.append(column.Take());
  return py::make_tuple(episodeOut, spellOut, success, spellSuccess, errorLists.Take());
}

}  // namespace

PYBIND11_MODULE(_native, module) {
  module.doc() = "The per-row work of tarrow's group_frame, compiled";
  module.def("group_spells", &GroupSpells, "Groups the spells of a frame through CS_Process at an address");
}
