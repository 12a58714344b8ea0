// Placeholder entry of the tarrow tool until its commands are built.
#include <cstdio>

int main() {
  std::fputs("tarrow: no commands yet (placeholder)\n", stderr);
  return 0;
}
