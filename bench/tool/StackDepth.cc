// bench_stack PLUGIN REFDATA REQUESTS.jsonl...: how much of its caller's
// stack CS_Process uses. Each request runs on a fresh thread whose stack was
// filled with a pattern beforehand; the deepest byte that changed, less what
// a thread that calls nothing changes, is that request's use. It prints the
// largest use and the request behind it.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ProcessFn = int32_t (*)(int32_t, const char*, char*, uint64_t);

constexpr size_t kStackBytes = 4 << 20;
constexpr unsigned char kPattern = 0xA5;

struct Call {
  ProcessFn process = nullptr;
  const char* request = nullptr;
  std::vector<char> buffer = std::vector<char>(1 << 20);
};

void* Group(void* argument) {
  Call& call = *static_cast<Call*>(argument);
  if (call.process != nullptr) call.process(0, call.request, call.buffer.data(), call.buffer.size());
  return nullptr;
}

// Bytes of `stack` that a thread running `call` changed, from the top down.
size_t StackUsed(unsigned char* stack, Call& call) {
  std::memset(stack, kPattern, kStackBytes);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstack(&attributes, stack, kStackBytes);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, Group, &call) != 0) return 0;
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  size_t untouched = 0;
  while (untouched < kStackBytes && stack[untouched] == kPattern) ++untouched;
  return kStackBytes - untouched;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_stack PLUGIN REFDATA REQUESTS.jsonl...\n");
    return 2;
  }
  void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) {
    std::fprintf(stderr, "bench_stack: %s\n", dlerror());
    return 2;
  }
  auto prepare = reinterpret_cast<bool (*)(const char*)>(dlsym(plugin, "CS_Prepare"));
  std::string directory = argv[2];
  if (!directory.empty() && directory.back() != '/') directory += '/';
  if (prepare == nullptr || !prepare(directory.c_str())) {
    std::fprintf(stderr, "bench_stack: cannot prepare with %s\n", directory.c_str());
    return 2;
  }
  auto* stack = static_cast<unsigned char*>(
      mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (stack == MAP_FAILED) return 2;

  Call idle;
  const size_t baseline = StackUsed(stack, idle);
  Call call;
  call.process = reinterpret_cast<ProcessFn>(dlsym(plugin, "CS_Process"));
  size_t worst = 0;
  size_t requests = 0;
  std::string worstRequest;
  for (int f = 3; f < argc; ++f) {
    std::ifstream file(argv[f], std::ios::binary);
    for (std::string line; std::getline(file, line);) {
      if (line.empty()) continue;
      ++requests;
      call.request = line.c_str();
      const size_t used = StackUsed(stack, call) - baseline;
      if (used > worst) {
        worst = used;
        worstRequest = line.substr(0, 100);
      }
    }
  }
  std::printf("%zu requests: at most %zu bytes (%.1f KiB) of stack in CS_Process\n  worst: %s\n", requests, worst,
              worst / 1024.0, worstRequest.c_str());
  return 0;
}
