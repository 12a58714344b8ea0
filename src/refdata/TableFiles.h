// The six tables of a reference set, in the order they are loaded: the
// stem of each file's name and whether its first line is a header that the
// reader drops.
#pragma once

namespace tarrow {

struct TableFile {
  const char* stem;  // "Lists": Lists.csv in plaintext, Lists.csv.enc enciphered
  bool header;
};

inline constexpr TableFile kTableFiles[] = {
    {"ValidationLists", false}, {"Lists", false},      {"RuleDefs", false},
    {"TriggerAndRulesToHrg", true}, {"Combination", true}, {"Code", false},
};

}  // namespace tarrow
