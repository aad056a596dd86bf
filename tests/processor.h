// The processor's name as it gives it (CPUID's brand string), for the lines that say which
// code paths a run could not take here.
#pragma once

#include <cpuid.h>

#include <cstring>
#include <string>

inline std::string ProcessorName() {
  unsigned regs[12] = {};
  for (unsigned leaf = 0; leaf < 3; leaf++) {
    if (!__get_cpuid(0x80000002 + leaf, &regs[4 * leaf], &regs[4 * leaf + 1], &regs[4 * leaf + 2],
                     &regs[4 * leaf + 3])) {
      return "an unnamed processor";
    }
  }
  char name[49] = {};
  std::memcpy(name, regs, 48);
  std::string s(name);
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    // The family and model as the manuals count them, the extended fields added in.
    const unsigned base = (eax >> 8) & 0xF;
    const unsigned family = base == 0xF ? base + ((eax >> 20) & 0xFF) : base;
    const unsigned model =
        (base == 0x6 || base == 0xF) ? ((eax >> 12) & 0xF0) | ((eax >> 4) & 0xF) : (eax >> 4) & 0xF;
    s += ", family " + std::to_string(family) + " model " + std::to_string(model);
  }
  return s;
}
