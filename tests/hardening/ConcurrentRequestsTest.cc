// Many threads calling the exports of one prepared plug-in at once, the way
// a service's thread pool or a parallel data-frame host does: every answer is
// byte-identical to the one a single thread gets, whichever export or
// IProcessor member asked.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ConcurrencyKit.h"
#include "HardeningKit.h"
#include <tarrow/IProcessor.h>
#include "support/PluginHost.h"

namespace tarrow::testing {
namespace {

constexpr size_t kRounds = 3;

std::vector<std::string> BundledAndRandomRequests() {
  std::vector<std::string> requests = BundledRequests();
  for (std::string& request : RandomRequests(20, 400, 12)) requests.push_back(std::move(request));
  return requests;
}

std::vector<std::string> AnswerAll(const std::vector<std::string>& requests) {
  std::vector<std::string> answers;
  for (const std::string& request : requests) answers.push_back(PluginHost::Get().Process(request));
  return answers;
}

// Grows the buffer until the answer fits, like the host helper, but through
// the IProcessor a host gets from GetPlugin.
std::string ProcessThroughInterface(IProcessor& processor, const std::string& request) {
  std::vector<char> buffer(4096);
  for (;;) {
    const int32_t result = processor.Process(0, request.c_str(), buffer.data(), buffer.size());
    if (result <= 0) return std::string();
    if (static_cast<uint64_t>(result) < buffer.size()) return std::string(buffer.data(), result - 1);
    buffer.resize(static_cast<size_t>(result) + 1);
  }
}

TEST(ConcurrentRequests, EveryAnswerIsTheSingleThreadedAnswer) {
  ASSERT_TRUE(PluginHost::Get().Prepare(SampleRefdata()));
  const std::vector<std::string> requests = BundledAndRandomRequests();
  const std::vector<std::string> answers = AnswerAll(requests);
  const std::string schema = PluginHost::Get().Schema();
  const std::string report = PluginHost::Get().PrepareReport();
  auto getPlugin = reinterpret_cast<IProcessor* (*)()>(PluginHost::Get().Symbol("GetPlugin"));
  ASSERT_NE(getPlugin, nullptr);

  Mismatches wrong;
  const size_t threads = StressThreads(8);
  RunTogether(threads, [&](size_t thread) {
    IProcessor* processor = getPlugin();
    for (size_t n = 0; n < kRounds * requests.size(); ++n) {
      const size_t i = (n + thread * 37) % requests.size();
      // Every third thread groups through the interface, and every thread now
      // and then asks for the schema and the report between requests.
      const std::string answer = thread % 3 == 1 ? ProcessThroughInterface(*processor, requests[i])
                                                 : PluginHost::Get().Process(requests[i]);
      if (answer != answers[i]) wrong.Add(requests[i] + "\n  answered " + answer + "\n  alone " + answers[i]);
      if (n % 50 == thread % 50) {
        if (PluginHost::Get().Schema() != schema) wrong.Add("a schema differed");
        if (PluginHost::Get().PrepareReport() != report) wrong.Add("a report differed");
      }
    }
  });
  EXPECT_EQ(wrong.count(), 0u) << wrong.Examples();
}

// A private copy of the plug-in, loaded afresh so that its processor is not
// yet built: the first calls of many threads race to build it.
class FreshPlugin {
 public:
  FreshPlugin() {
    directory_ = (std::filesystem::temp_directory_path() / "tarrow-fresh-XXXXXX").string();
    if (mkdtemp(directory_.data()) == nullptr) return;
    const std::string copy = directory_ + "/libtarrow-copy.so";
    std::filesystem::copy_file(TARROW_PLUGIN_PATH, copy);
    handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  ~FreshPlugin() {
    if (handle_ != nullptr) dlclose(handle_);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  FreshPlugin(const FreshPlugin&) = delete;
  FreshPlugin& operator=(const FreshPlugin&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  template <typename Fn>
  Fn Get(const char* name) const {
    return reinterpret_cast<Fn>(dlsym(handle_, name));
  }

 private:
  std::string directory_;
  void* handle_ = nullptr;
};

std::string Answer(int32_t (*process)(int32_t, const char*, char*, uint64_t), const std::string& request) {
  std::vector<char> buffer(1 << 16);
  const int32_t result = process(0, request.c_str(), buffer.data(), buffer.size());
  return result > 0 ? std::string(buffer.data(), result - 1) : std::string();
}

TEST(ConcurrentRequests, TheProcessorIsBuiltOnceWhenManyThreadsReachItFirst) {
  FreshPlugin plugin;
  ASSERT_TRUE(plugin.loaded()) << dlerror();
  auto getPlugin = plugin.Get<IProcessor* (*)()>("GetPlugin");
  auto process = plugin.Get<int32_t (*)(int32_t, const char*, char*, uint64_t)>("CS_Process");
  auto schema = plugin.Get<int32_t (*)(char*, uint64_t)>("CS_GetSchema");
  auto report = plugin.Get<int32_t (*)(char*, uint64_t)>("CS_GetPrepareReport");
  ASSERT_TRUE(getPlugin && process && schema && report);

  const std::string request = BundledRequests().front();
  const size_t threads = StressThreads(8);
  std::vector<IProcessor*> processors(threads);
  std::vector<std::string> answers(threads);
  RunTogether(threads, [&](size_t thread) {
    std::vector<char> buffer(1 << 16);
    switch (thread % 4) {
      case 0: processors[thread] = getPlugin(); break;
      case 1: answers[thread] = Answer(process, request); break;
      case 2: schema(buffer.data(), buffer.size()); break;
      default: report(buffer.data(), buffer.size()); break;
    }
  });
  IProcessor* processor = getPlugin();
  ASSERT_NE(processor, nullptr);
  const std::string alone = Answer(process, request);
  EXPECT_NE(alone.find("Unknown grouping method"), std::string::npos) << alone;
  for (size_t thread = 0; thread < threads; ++thread) {
    if (thread % 4 == 0) EXPECT_EQ(processors[thread], processor);
    if (thread % 4 == 1) EXPECT_EQ(answers[thread], alone);
  }
}

}  // namespace
}  // namespace tarrow::testing
