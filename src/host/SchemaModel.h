// The parts of the plug-in's schema document (CS_GetSchema) that a host needs
// to turn rows into requests and answers into columns: for each mode, which
// input fields are text and which are code arrays, and which fields the
// response carries for the spell and for each episode. Parsed once; read-only
// afterwards, so any number of threads may share it.
#pragma once

#include <string>
#include <vector>

namespace tarrow::host {

struct SchemaField {
  std::string name;
  bool array = false;     // "stringarray" in the schema
  bool required = false;  // "required":"true" in the schema
};

struct ModeSchema {
  std::string name;
  bool hideSpellOutput = true;
  std::vector<SchemaField> inputEpisodeFields;   // "Id" included
  std::vector<SchemaField> outputSpellFields;    // without "Id" and "Errors"
  std::vector<SchemaField> outputEpisodeFields;  // without "Id" and "Errors"

  const SchemaField* FindInput(const std::string& field) const;
};

struct SchemaModel {
  std::vector<ModeSchema> modes;

  // False with a message when the text is not a schema document.
  bool Parse(const std::string& document, std::string& error);
  const ModeSchema* Find(const std::string& mode) const;
  // The mode whose name matches in any letter case ("em" finds EM).
  const ModeSchema* FindIgnoringCase(const std::string& mode) const;
  // The mode a user named, in any letter case; null with `error` set to
  // "unknown mode 'x' (the plug-in offers APC, NAC, ...)" otherwise.
  const ModeSchema* ParseModeName(const std::string& mode, std::string& error) const;
  std::string ModeNames() const;  // "APC, NAC, ..." in schema order
};

}  // namespace tarrow::host
