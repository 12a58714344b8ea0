// The Windows library entry. Declared here rather than taken from the system
// headers: those also declare a GetVersion of their own, which would clash
// with the plug-in's export of that name.
#if defined(_WIN32)

extern "C" {
__declspec(dllimport) int __stdcall DisableThreadLibraryCalls(void* module);
int __stdcall DllMain(void* instance, unsigned long reason, void* reserved);
}

namespace {
constexpr unsigned long kProcessAttach = 1;
}

extern "C" int __stdcall DllMain(void* instance, unsigned long reason, void* /*reserved*/) {
  // The plug-in has no per-thread state, so thread notifications are noise.
  if (reason == kProcessAttach) DisableThreadLibraryCalls(instance);
  return 1;
}

#endif
