// bench_process_loop PLUGIN REFDATA REQUESTS.jsonl: prepares the plug-in and
// groups every line of the file in memory with CS_Process, one call after
// another, reusing one output buffer. It prints the records per second, the
// figure the tool's own throughput is measured against.
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_process_loop PLUGIN REFDATA REQUESTS.jsonl\n");
    return 2;
  }
  void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) {
    std::fprintf(stderr, "bench_process_loop: %s\n", dlerror());
    return 2;
  }
  auto prepare = reinterpret_cast<bool (*)(const char*)>(dlsym(plugin, "CS_Prepare"));
  auto process = reinterpret_cast<int32_t (*)(int32_t, const char*, char*, uint64_t)>(dlsym(plugin, "CS_Process"));
  std::string directory = argv[2];
  if (!directory.empty() && directory.back() != '/') directory += '/';
  if (prepare == nullptr || process == nullptr || !prepare(directory.c_str())) {
    std::fprintf(stderr, "bench_process_loop: cannot prepare with %s\n", directory.c_str());
    return 2;
  }

  std::ifstream file(argv[3], std::ios::binary);
  std::vector<std::string> requests;
  for (std::string line; std::getline(file, line);)
    if (!line.empty()) requests.push_back(std::move(line));

  std::vector<char> buffer(16 * 1024);
  uint64_t bytes = 0;
  auto start = std::chrono::steady_clock::now();
  for (const auto& request : requests) {
    int32_t result = process(0, request.c_str(), buffer.data(), buffer.size());
    while (result > 0 && static_cast<uint64_t>(result) >= buffer.size()) {
      buffer.resize(static_cast<size_t>(result) * 2);
      result = process(0, request.c_str(), buffer.data(), buffer.size());
    }
    bytes += static_cast<uint64_t>(result);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu records %.3f s %.0f records/s (%llu response bytes)\n", requests.size(), seconds,
              static_cast<double>(requests.size()) / seconds, static_cast<unsigned long long>(bytes));
  return 0;
}
