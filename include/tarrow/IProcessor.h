// The interface a host holds when it calls the plug-in through GetPlugin
// rather than the C exports: one object per process, never deleted by the
// host. The class is exported with the compiler's own C++ ABI.
#pragma once

#include <cstdint>

#include "platform/Export.h"

class TARROW_API IProcessor {
 public:
  IProcessor();
  IProcessor(const IProcessor&);
  virtual ~IProcessor();
  IProcessor& operator=(const IProcessor&);

  // Groups one JSON request into `buffer`; see CS_Process.
  virtual int32_t Process(int32_t reserved, const char* request, char* buffer, uint64_t capacity) = 0;
  // Writes the schema document into `buffer`; see CS_GetSchema.
  virtual int32_t GetSchema(char* buffer, uint64_t capacity) = 0;
  // Loads the reference tables from `directory` and initialises every mode.
  virtual bool Prepare(const char* directory) = 0;
};
