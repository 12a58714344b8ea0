// The initial P-array and S-box values of Blowfish: the fractional
// hexadecimal digits of pi, as the cipher's design fixes them. Every key
// schedule starts from a copy of these.
#pragma once

#include <cstdint>

namespace tarrow {

extern const uint32_t kBlowfishInitialP[18];
// The four S-boxes as one table; S-box k starts at word 256 * k.
extern const uint32_t kBlowfishInitialS[1024];

}  // namespace tarrow
