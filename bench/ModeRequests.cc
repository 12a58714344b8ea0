/*
 * Builds a fixed list of named JSON requests by joining text, with no JSON library and no
 * escaping. Episode text is made first and joined with commas, then Spell wraps it in the outer
 * object, so a comma or quote lost at either level breaks the request. Two of the thirty-day stays
 * are generated in loops, one episode a day; the other requests are spelled out where they are
 * added.
 */
#include "ModeRequests.h"

#include <cstdio>

namespace tarrow::bench {
namespace {

// Day `offset` (0-based) of a stay that starts on the first of a month of at
// least 30 days, as YYYYMMDD.
std::string DayOf(const char* yearMonth, int offset) {
  char text[16];
  // The offset counts from zero and days from one, so "202403" with offset 4 gives "20240305".
  std::snprintf(text, sizeof text, "%s%02d", yearMonth, offset + 1);
  return text;
}

// The diagnoses and procedures go between the brackets as they are, so they must arrive quoted and
// comma-separated, while the duration and specialty arrive bare and are quoted here.
std::string AdmittedEpisode(int id, const char* epiDur, const char* specialty, const char* diagnoses,
                            const char* procedures) {
  return std::string("{\"Id\":\"") + std::to_string(id) +
         "\",\"Age\":\"67\",\"SEX\":\"2\",\"CLASSPAT\":\"1\",\"ADMISORC\":\"19\",\"ADMIMETH\":\"21\","
         "\"DISDEST\":\"19\",\"DISMETH\":\"1\",\"EpiDur\":\"" +
         epiDur + "\",\"MAINSPEF\":\"" + specialty + "\",\"TRETSPEF\":\"" + specialty +
         "\",\"NEOCARE\":\"8\",\"Diagnosis\":[" + diagnoses + "],\"Procedure\":[" + procedures + "]}";
}

// Expects the episode objects already joined by commas but without the square brackets, which are
// added here.
std::string Spell(const char* group, const char* id, const std::string& episodes) {
  return std::string("{\"Group\":\"") + group + "\",\"Spell\":{\"Id\":\"" + id + "\",\"Episodes\":[" + episodes + "]}}";
}

std::string PaediatricStay() {
  static const char* const kActivity[] = {"\"01\",\"12\"", "\"11\",\"12\"", "\"12\"", "\"21\""};
  std::string episodes;
  for (int day = 0; day < 30; ++day) {
    if (day > 0) episodes += ',';
    // The activity sets repeat every four days, so day 5 takes index 1 and lists "11" and "12".
    // The last day, offset 29, falls on 20240330, the DISDATE that every episode carries.
    episodes += "{\"Id\":\"" + std::to_string(day + 1) + "\",\"CCDate\":\"" + DayOf("202403", day) +
                "\",\"DISDATE\":\"20240330\",\"DISMETH\":\"4\",\"PCC_CCUF\":\"04\",\"CCAC\":[" + kActivity[day % 4] +
                "],\"Procedure\":[\"E851\"],\"Diagnosis\":[\"J181\"]}";
  }
  return Spell("PCC", "bench-pcc-30", episodes);
}

std::string NeonatalStay() {
  static const char* const kActivity[] = {"\"02\"", "\"01\"", "\"07\""};
  std::string episodes;
  for (int day = 0; day < 30; ++day) {
    if (day > 0) episodes += ',';
    // Age_days runs from 0 to 29 while Id runs from 1 to 30. The month given to DayOf has to agree
    // with the fixed DISDATE, which is the date of the thirtieth episode.
    episodes += "{\"Id\":\"" + std::to_string(day + 1) + "\",\"CCDate\":\"" + DayOf("202405", day) +
                "\",\"DISDATE\":\"20240530\",\"NCC_CCUF\":\"14\",\"Age_days\":\"" + std::to_string(day) +
                "\",\"DISMETH\":\"1\",\"GestLen\":\"27\",\"PerWt\":\"0.850\",\"CCAC\":[" + kActivity[day % 3] + "]}";
  }
  return Spell("NCC", "bench-ncc-30", episodes);
}

}  // namespace

std::vector<ModeRequest> ModeRequests() {
  std::vector<ModeRequest> requests;
  requests.push_back({"APC/1-episode",
                      Spell("APC", "bench-apc-1",
                            AdmittedEpisode(1, "9", "110", R"("S720","E119","I10X","J181")", R"("W371","Z941","X601")"))});
  requests.push_back(
      {"APC/5-episodes",
       Spell("APC", "bench-apc-5",
             AdmittedEpisode(1, "3", "300", R"("J181","I10X","E119")", R"("U502","X601")") + "," +
                 AdmittedEpisode(2, "9", "110", R"("S720","E119","I10X")", R"("W371","Z941")") + "," +
                 AdmittedEpisode(3, "2", "100", R"("K359","E119")", R"("H011","X651")") + "," +
                 AdmittedEpisode(4, "12", "110", R"("S720","S270","I10X")", R"("W371","X402")") + "," +
                 AdmittedEpisode(5, "4", "300", R"("J181","I10X")", R"("X601","X651","X402")"))});
  requests.push_back({"NAC/procedures",
                      Spell("NAC", "bench-nac",
                            R"({"Id":"1","Age":"51","SEX":"2","MAINSPEF":"100","TRETSPEF":"100","FIRSTATT":"1",)"
                            R"("Procedure":["S062","Z941","X621"]})")});
  requests.push_back({"EM/attendance",
                      Spell("EM", "bench-em",
                            R"({"Id":"1","Age":"45","AEPatGroup":"10","Invest":["05","02"],"Treat":["01"]})")});
  // Every code listed 200 times: repeating codes must cost about what listing
  // them grows the request by, not the square of it.
  std::string invest, treat;
  // Each pass adds two codes to both lists, so each array ends up with 400 entries.
  for (int i = 0; i < 200; ++i) {
    invest += std::string(i > 0 ? "," : "") + R"("05","02")";
    treat += std::string(i > 0 ? "," : "") + R"("01","99")";
  }
  requests.push_back({"EM/repeated-codes",
                      Spell("EM", "bench-em-repeated",
                            R"({"Id":"1","Age":"45","AEPatGroup":"10","Invest":[)" + invest + R"(],"Treat":[)" + treat +
                                "]}")});
  // A single episode covers the whole stay. 1 February to 1 March 2024 is 30 days with both ends
  // counted, and CCL2D 12 plus CCL3D 18 gives the same 30.
  requests.push_back(
      {"ACC/30-days",
       Spell("ACC", "bench-acc-30",
             R"({"Id":"1","ACC_CCUF":"01","BCSD":"10","ACSD":"0","BRSD":"8","ARSD":"12","RSD":"20","NSD":"0",)"
             R"("DSD":"0","LSD":"0","CCL2D":"12","CCL3D":"18","CC_Start_Date":"20240201","CC_Discharge_Date":"20240301"})")});
  requests.push_back({"PCC/30-days", PaediatricStay()});
  requests.push_back({"NCC/30-days", NeonatalStay()});
  requests.push_back({"NRD/record",
                      Spell("NRD", "bench-nrd",
                            R"({"Id":"1","Age":"64","RenalMod":"HD","RenalSite":"HOSP","RenalAccess":"AVF",)"
                            R"("HCV":"NEG","HBV":"NEG","HIV":"NEG"})")});
  return requests;
}

}  // namespace tarrow::bench
