// Arbitrary reference tables: the input is split at 0xFF bytes into the six
// plaintext tables, which are enciphered and loaded as a host would prepare
// them, so the reader, the row rules and every mode's initialisation see them.
// Then one request per mode is grouped against whatever loaded.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/Processor.h"
#include "refdata/RefdataPacker.h"

namespace {

const char* const kTables[] = {"ValidationLists", "Lists", "RuleDefs", "TriggerAndRulesToHrg", "Combination",
                               "Code"};

const std::string& Directory() {
  static const std::string directory = [] {
    char pattern[] = "/tmp/tarrow-refdata-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp") + "/";
  }();
  return directory;
}

const char* const kRequests[] = {
    R"({"Group":"APC","Spell":{"Episodes":[{"Id":"1","Age":"40","SEX":"1","Diagnosis":["A01X","B20"],"Procedure":["W371","Z941"],"EpiDur":"3"},{"Id":"2","Age":"40","Diagnosis":["C01"]}]}})",
    R"({"Group":"NAC","Spell":{"Episodes":[{"Id":"1","Age":"40","Procedure":["X621","A01+B02"],"FIRSTATT":"1"}]}})",
    R"({"Group":"EM","Spell":{"Episodes":[{"Id":"1","Age":"40","Invest":["01"],"Treat":["02"]}]}})",
    R"({"Group":"ACC","Spell":{"Episodes":[{"Id":"1","ACC_CCUF":"01","CC_Start_Date":"20240101","CC_Discharge_Date":"20240105"}]}})",
    R"({"Group":"PCC","Spell":{"Episodes":[{"Id":"1","CCDate":"20240101","DISDATE":"20240101","CCAC":["13","01"]}]}})",
    R"({"Group":"NCC","Spell":{"Episodes":[{"Id":"1","CCDate":"20240101","PerWt":"1.2","CCAC":["01"]},{"Id":"2"}]}})",
    R"({"Group":"NRD","Spell":{"Episodes":[{"Id":"1","RenalMod":"HD","HBV":"pos"}]}})",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && parts.size() < 6) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[i]);
    }
  }
  parts.resize(6);
  const std::string key = tarrow::RefdataKey();
  for (size_t t = 0; t < 6; ++t) {
    std::ofstream out(Directory() + kTables[t] + ".csv.enc", std::ios::binary | std::ios::trunc);
    out << tarrow::EncipherTable(parts[t], key);
  }
  tarrow::Processor& processor = tarrow::TheProcessor();
  processor.Prepare(Directory().c_str());
  static std::vector<char> buffer(1 << 16);
  for (const char* request : kRequests) processor.Process(0, request, buffer.data(), buffer.size());
  processor.GetSchema(buffer.data(), buffer.size());
  processor.GetPrepareReport(buffer.data(), buffer.size());
  return 0;
}
