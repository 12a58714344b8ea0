#include "host/ColumnLayout.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace tarrow::host {

namespace {

// "Diagnosis_12" -> ("Diagnosis", 12); number 0 when the name is not numbered.
std::pair<std::string, unsigned> SplitNumbered(const std::string& name) {
  size_t underscore = name.rfind('_');
  if (underscore == std::string::npos || underscore == 0 || underscore + 1 == name.size()) return {name, 0};
  unsigned number = 0;
  const char* first = name.data() + underscore + 1;
  const char* last = name.data() + name.size();
  auto [end, status] = std::from_chars(first, last, number);
  if (status != std::errc() || end != last || number == 0) return {name, 0};
  return {name.substr(0, underscore), number};
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// Edits (insertions, deletions, substitutions) between two names, ignoring
// letter case.
size_t EditDistance(std::string_view a, std::string_view b) {
  const std::string x = Lower(a);
  const std::string y = Lower(b);
  std::vector<size_t> row(y.size() + 1);
  for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= x.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= y.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

// Whether `name` reads as a misspelling of `field`: within two edits, and
// within one for names of three letters or fewer, which two edits would
// reach from almost anything.
bool LooksLike(std::string_view name, std::string_view field) {
  const size_t limit = std::min(name.size(), field.size()) <= 3 ? 1 : 2;
  return EditDistance(name, field) <= limit;
}

// The field a column that is not one was probably meant to name: "Diagnsis_1"
// gives "Diagnosis_1", "sex" gives "SEX"; empty when none is close.
std::string Misspelt(const std::string& name, const ModeSchema& mode) {
  auto [base, number] = SplitNumbered(name);
  for (const auto& field : mode.inputEpisodeFields) {
    if (LooksLike(name, field.name)) return field.name;
    if (number > 0 && field.array && LooksLike(base, field.name)) return field.name + "_" + std::to_string(number);
  }
  return {};
}

// The names that stand more than once in the header, each once.
std::string Duplicates(const std::vector<std::string>& header) {
  std::string named;
  for (size_t i = 0; i < header.size(); ++i) {
    const bool again = std::find(header.begin() + static_cast<std::ptrdiff_t>(i) + 1, header.end(), header[i]) !=
                       header.end();
    const bool before = std::find(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(i), header[i]) !=
                        header.begin() + static_cast<std::ptrdiff_t>(i);
    if (again && !before) named += (named.empty() ? "" : ", ") + (header[i].empty() ? "\"\"" : header[i]);
  }
  return named;
}

}  // namespace

LayoutResult MapColumns(std::vector<std::string> header, const std::string& inputName, const ModeSchema& mode,
                        const ColumnOptions& columns) {
  LayoutResult result;
  auto refuse = [&result](std::string message) {
    result.status = Status::Error(std::move(message));
    result.layout.reset();
    return std::move(result);
  };
  const ModeSchema* schema = &mode;
  const std::string& spellKey = columns.spellKey;
  if (std::string named = Duplicates(header); !named.empty())
    return refuse(inputName + ": columns named more than once: " + named);
  result.layout = std::make_unique<ColumnLayout>();
  ColumnLayout* layout = result.layout.get();
  layout->delimiter = columns.delimiter;
  layout->inputName = inputName;
  layout->mode = mode.name;
  layout->schema = schema;
  layout->header = std::move(header);

  for (const std::string& name : columns.keep) {
    auto found = std::find(layout->header.begin(), layout->header.end(), name);
    if (found == layout->header.end()) {
      return refuse(inputName + ": the column " + name + " given to --keep is not in the header");
    }
    const auto column = static_cast<size_t>(found - layout->header.begin());
    const bool written = name == "Id" || name == spellKey ||
                         std::find(layout->keptColumns.begin(), layout->keptColumns.end(), column) !=
                             layout->keptColumns.end();
    if (!written) layout->keptColumns.push_back(column);
  }
  auto kept = [&](size_t column) {
    return std::find(layout->keptColumns.begin(), layout->keptColumns.end(), column) != layout->keptColumns.end();
  };

  // Each field's parts with their column numbers, sorted into code order below.
  std::vector<std::vector<std::pair<unsigned, ColumnLayout::Part>>> ordered;
  std::string unknown;
  std::string mixed;
  std::string misspelt;
  std::string gaps;
  auto fieldFor = [&](const std::string& name, bool array) -> size_t {
    for (size_t i = 0; i < layout->fields.size(); ++i)
      if (layout->fields[i].name == name) return i;
    layout->fields.push_back({name, array, {}});
    ordered.emplace_back();
    return layout->fields.size() - 1;
  };
  for (size_t column = 0; column < layout->header.size(); ++column) {
    const std::string& name = layout->header[column];
    if (name == "Id" && layout->idColumn < 0) layout->idColumn = static_cast<std::ptrdiff_t>(column);
    const SchemaField* known = schema != nullptr ? schema->FindInput(name) : nullptr;
    if (!spellKey.empty() && name == spellKey && layout->keyColumn < 0) {
      layout->keyColumn = static_cast<std::ptrdiff_t>(column);
      layout->keyName = name;
      // The key groups rows; it is sent only when it is also an input field.
      if (known == nullptr && name != "Id") continue;
    }
    if (known != nullptr) {
      ordered[fieldFor(name, known->array)].push_back({0, {column, known->array}});
      continue;
    }
    auto [base, number] = SplitNumbered(name);
    const SchemaField* array = schema != nullptr && number > 0 ? schema->FindInput(base) : nullptr;
    if (array != nullptr && array->array) {
      ordered[fieldFor(base, true)].push_back({number, {column, false}});
      continue;
    }
    // The user's own columns that are kept, and the key, are theirs alone; they are not sent.
    if (kept(column) || layout->keyColumn == static_cast<std::ptrdiff_t>(column)) continue;
    if (std::string meant = Misspelt(name, mode); !meant.empty()) {
      misspelt += (misspelt.empty() ? "" : ", ") + name + " (did you mean " + meant + "?)";
      continue;
    }
    unknown += (unknown.empty() ? "" : ", ") + name;
  }
  for (size_t i = 0; i < layout->fields.size(); ++i) {
    // A code array given as one column and as numbered columns would be sent
    // twice over; which the user meant cannot be told.
    const bool single = std::any_of(ordered[i].begin(), ordered[i].end(), [](const auto& p) { return p.first == 0; });
    if (layout->fields[i].array && single && ordered[i].size() > 1)
      mixed += (mixed.empty() ? "" : ", ") + layout->fields[i].name;
    std::stable_sort(ordered[i].begin(), ordered[i].end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Numbered columns hold codes 1, 2, ...: a gap would move every later
    // code up a place, so that Diagnosis_2 alone would become the primary.
    if (!single) {
      unsigned expected = 1;
      for (const auto& [number, part] : ordered[i]) {
        if (number != expected) {
          const std::string& given = layout->header[part.column];
          const std::string wanted = layout->fields[i].name + "_" + std::to_string(expected);
          gaps += (gaps.empty() ? "" : ", ") +
                  (number < expected ? given + " gives code " + std::to_string(number) + " again"
                                     : given + " is given without " + wanted);
          break;
        }
        ++expected;
      }
    }
    for (const auto& [number, part] : ordered[i]) layout->fields[i].parts.push_back(part);
  }
  if (!misspelt.empty()) return refuse(inputName + ": unknown columns: " + misspelt);
  if (!mixed.empty())
    return refuse(inputName + ": code arrays given both as one column and as numbered columns: " + mixed);
  if (!gaps.empty()) return refuse(inputName + ": numbered columns with a gap: " + gaps);
  std::string missing;
  for (const auto& field : mode.inputEpisodeFields) {
    const bool given = std::any_of(layout->fields.begin(), layout->fields.end(),
                                   [&](const ColumnLayout::Field& f) { return f.name == field.name; });
    if (field.required && !given) missing += (missing.empty() ? "" : ", ") + field.name;
  }
  if (!missing.empty())
    return refuse(inputName + ": no column for the fields that mode " + mode.name + " requires: " + missing);
  if (!spellKey.empty() && layout->keyColumn < 0)
    return refuse(inputName + ": the spell key column " + spellKey + " is not in the header");
  if (!unknown.empty())
    result.warnings.push_back(inputName + ": columns not among the input fields of " + mode.name +
                              ", ignored: " + unknown);
  return result;
}

}  // namespace tarrow::host
