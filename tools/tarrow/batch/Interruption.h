// SIGINT and SIGTERM during a run: the handler only notes the signal, so that
// a blocked read or poll returns and the run can stop between answers, write
// its summary and leave with 128 + the signal's number.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace tarrow::tool {

// Installs the handlers, without SA_RESTART so that blocking calls return.
void CatchInterrupts();
// Becomes readable once a signal has come: every wait polls it beside what
// it waits for, so a signal that comes just before the wait is not missed.
// -1 before CatchInterrupts.
int InterruptDescriptor();
// Worker processes ignore both signals: the parent decides when they stop.
void IgnoreInterrupts();

// The signal that asked the run to stop, 0 while none has come.
int PendingInterrupt();
// How many such signals have come; a second one means "stop now".
int InterruptCount();

// read(2) that retries when a signal interrupts it, unless the signal asks
// the run to stop; then it returns -1 with errno EINTR.
ssize_t ReadInterruptibly(int fd, char* data, size_t size);

}  // namespace tarrow::tool
