// Export and calling-convention macros for the plug-in's public surface.
// Everything else in the library has hidden visibility; only what carries
// TARROW_API reaches a host.
#pragma once

#if defined(_WIN32)
#define TARROW_CALL __cdecl
#if defined(TARROW_BUILDING_LIBRARY)
#define TARROW_API __declspec(dllexport)
#else
#define TARROW_API __declspec(dllimport)
#endif
#else
#define TARROW_CALL
#define TARROW_API __attribute__((visibility("default")))
#endif
