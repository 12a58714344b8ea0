/*
 * Makes random requests out of bundled ones and gives the stress tests their thread start and
 * error tally. The bundled requests are parsed once into a pool per mode, from which
 * RandomRequests picks whole spells and episodes and varies their fields. RunTogether holds its
 * threads back until all are created, and those threads can report into one Mismatches object.
 */
#include "ConcurrencyKit.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <condition_variable>
#include <iterator>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#include "HardeningKit.h"

namespace tarrow::testing {
namespace {

// Field name to the JSON texts of the values bundled requests give it.
using ValuePool = std::map<std::string, std::vector<std::string>>;
// The fields of one bundled spell or episode, as name and JSON text.
using Fields = std::vector<std::pair<std::string, std::string>>;

// Every field name in `spells` or `episodes` also has at least one value in the matching pool;
// RandomFields relies on this. Repeated values are kept, so common ones are drawn more often.
struct ModePool {
  ValuePool spell;
  ValuePool episode;
  std::vector<Fields> spells;
  std::vector<Fields> episodes;
};

// Strings keep their quotes and escapes, so the text can be pasted into a request as it is.
std::string JsonText(const rapidjson::Value& value) {
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> writer(text);
  value.Accept(writer);
  return text.GetString();
}

void Collect(const rapidjson::Value& object, ValuePool& pool, std::vector<Fields>& objects) {
  Fields& fields = objects.emplace_back();
  for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
    const std::string name = it->name.GetString();
    // RandomRequests writes its own Id and Episodes, so these are left out here; rfind at position
    // 0 tests for the prefix.
    if (name == "Id" || name.rfind("Episodes", 0) == 0) continue;
    fields.emplace_back(name, JsonText(it->value));
    pool[name].push_back(fields.back().second);
  }
}

std::map<std::string, ModePool> PoolsOfBundledRequests() {
  std::map<std::string, ModePool> pools;
  for (const std::string& request : BundledRequests()) {
    rapidjson::Document document;
    document.Parse(request.c_str());
    // The order matters: HasMember may only be asked of an object.
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("Group") ||
        !document["Group"].IsString()) {
      continue;
    }
    // The mode is entered even if the request has no usable spell; its requests then carry little
    // more than ids.
    ModePool& pool = pools[document["Group"].GetString()];
    if (!document.HasMember("Spell") || !document["Spell"].IsObject()) continue;
    const rapidjson::Value& spell = document["Spell"];
    Collect(spell, pool.spell, pool.spells);
    if (spell.HasMember("Episodes") && spell["Episodes"].IsArray()) {
      for (const auto& episode : spell["Episodes"].GetArray()) {
        if (episode.IsObject()) Collect(episode, pool.episode, pool.episodes);
      }
    }
  }
  return pools;
}

// The fields of a random bundled spell or episode, some of them dropped, some
// given another value that bundled requests give the same field, and now and
// then a field of another one added.
template <typename Random>
std::string RandomFields(const std::vector<Fields>& objects, const ValuePool& pool, Random& random) {
  std::string text;
  // Also keeps the modulo below from dividing by zero.
  if (objects.empty()) return text;
  auto add = [&](const std::string& name, const std::string& value) { text += ",\"" + name + "\":" + value; };
  for (const auto& [name, value] : objects[random() % objects.size()]) {
    // Of the rolls 0 to 9, 0 drops the field, 1 to 3 redraw its value, possibly the same one, and
    // 4 to 9 keep it.
    const unsigned roll = random() % 10;
    if (roll == 0) continue;
    const std::vector<std::string>& values = pool.at(name);
    add(name, roll < 4 ? values[random() % values.size()] : value);
  }
  if (!pool.empty() && random() % 4 == 0) {
    auto it = std::next(pool.begin(), static_cast<long>(random() % pool.size()));
    add(it->first, it->second[random() % it->second.size()]);
  }
  return text;
}

}  // namespace

// Needs at least one mode in the pools and a `maxEpisodes` of 1 or more, as both serve as
// divisors. Every choice comes from the one seeded generator in a fixed order, so adding or
// removing a draw changes all that follows for a given seed.
std::vector<std::string> RandomRequests(unsigned seed, size_t count, size_t maxEpisodes) {
  static const std::map<std::string, ModePool> pools = PoolsOfBundledRequests();
  std::mt19937 random(seed);
  std::vector<const std::pair<const std::string, ModePool>*> modes;
  for (const auto& entry : pools) modes.push_back(&entry);

  std::vector<std::string> requests;
  for (size_t i = 0; i < count; ++i) {
    const auto& [mode, pool] = *modes[random() % modes.size()];
    std::string request = "{\"Group\":\"" + mode + "\"";
    if (random() % 8 == 0) request += R"(,"ExtraEpisodeItems":["Id","Age","Diagnosis"])";
    if (random() % 8 == 0) request += R"(,"ExtraSpellItems":["Id","HRG"])";
    request += ",\"Spell\":{\"Id\":\"r" + std::to_string(i) + "\"" + RandomFields(pool.spells, pool.spell, random);
    request += ",\"Episodes\":[";
    // With a `maxEpisodes` of 8 this gives 1 to 8.
    const size_t episodes = 1 + random() % maxEpisodes;
    for (size_t e = 0; e < episodes; ++e) {
      if (e > 0) request += ",";
      request += "{\"Id\":\"" + std::to_string(e + 1) + "\"" + RandomFields(pool.episodes, pool.episode, random) + "}";
    }
    request += "]}}";
    requests.push_back(std::move(request));
  }
  return requests;
}

void RunTogether(size_t threads, const std::function<void(size_t)>& body) {
  std::mutex mutex;
  std::condition_variable released;
  bool go = false;
  std::vector<std::thread> running;
  for (size_t t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      {
        std::unique_lock lock(mutex);
        // The flag lets a thread that arrives after the notification pass straight through. The
        // lock ends with this block, so the bodies run in parallel.
        released.wait(lock, [&] { return go; });
      }
      body(t);
    });
  }
  {
    // Setting the flag under the mutex keeps a thread from missing the wake-up between testing it
    // and going to sleep.
    std::lock_guard lock(mutex);
    go = true;
  }
  released.notify_all();
  for (std::thread& thread : running) thread.join();
}

void Mismatches::Add(const std::string& what) {
  // fetch_add returns the old count, so calls seeing 0, 1 and 2 store their text; later ones are
  // only counted and skip the lock.
  if (count_.fetch_add(1) >= 3) return;
  std::lock_guard lock(mutex_);
  examples_.push_back(what);
}

std::string Mismatches::Examples() const {
  std::lock_guard lock(mutex_);
  std::string text;
  for (const std::string& example : examples_) text += example + "\n";
  return text;
}

size_t StressThreads(size_t fallback) {
  const char* setting = std::getenv("TARROW_STRESS_THREADS");
  if (setting == nullptr || *setting == '\0') return fallback;
  const long threads = std::strtol(setting, nullptr, 10);
  // Text without a leading number reads as 0 and, like 1 or a negative number, gives the fallback;
  // "16" gives 16.
  return threads > 1 ? static_cast<size_t>(threads) : fallback;
}

}  // namespace tarrow::testing
