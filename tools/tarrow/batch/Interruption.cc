/*
 * Turns SIGINT and SIGTERM into state that ordinary code can look at: the first signal's number, a
 * count, and a byte in a pipe. Nothing here drains the pipe, so its read end stays readable after
 * the first signal.
 */
#include "batch/Interruption.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace tarrow::tool {

namespace {

// The one piece of global state a signal handler can reach.
volatile sig_atomic_t gSignal = 0;
volatile sig_atomic_t gCount = 0;
int gWake[2] = {-1, -1};

extern "C" void NoteInterrupt(int signal) {
  // write may change errno, which the interrupted code may be about to test.
  const int saved = errno;
  // The first signal wins: SIGINT, then SIGTERM, leaves SIGINT here and a count of 2.
  if (gSignal == 0) gSignal = signal;
  gCount = gCount + 1;
  if (gWake[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = write(gWake[1], &byte, 1);
  }
  errno = saved;
}

void SetHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

void CatchInterrupts() {
  if (gWake[0] < 0 && pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) gWake[0] = gWake[1] = -1;
  SetHandler(NoteInterrupt);
}

int InterruptDescriptor() { return gWake[0]; }
void IgnoreInterrupts() { SetHandler(SIG_IGN); }

int PendingInterrupt() { return gSignal; }
int InterruptCount() { return gCount; }

ssize_t ReadInterruptibly(int fd, char* data, size_t size) {
  for (;;) {
    ssize_t got = read(fd, data, size);
    if (got >= 0 || errno != EINTR) return got;
    if (gSignal != 0) return -1;
  }
}

}  // namespace tarrow::tool
