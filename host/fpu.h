// The x87 unit as a Windows panel host of the era runs gauge code: rounding
// to double precision (53-bit significands), not the 64-bit extended
// precision a Linux process, or a MinGW program's start-up code, leaves set.
// The gauges compute in float64; with the unit at double precision an
// intermediate kept in a register rounds as a stored double would (the
// exponent range stays wider, which the modules do not rely on).
//
//   {
//     host::GaugePrecision precision;   // entering module code
//     header->update();
//   }                                   // the host's own setting is back
//
// Every module routine and callback the host calls is entered under one of
// these guards (Module::Invoke, or a frame's one guard around its three
// routines); nested guards are harmless.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#include <float.h>
#endif

namespace host {

namespace fpu {

// The precision-control field of the x87 control word (bits 8 and 9).
constexpr uint16_t kPrecisionMask = 0x0300;
constexpr uint16_t kPrecision24 = 0x0000, kPrecision53 = 0x0200, kPrecision64 = 0x0300;

#if defined(__i386__) || defined(__x86_64__)
inline uint16_t ControlWord() {
  uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}
inline void SetControlWord(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }
#endif

}  // namespace fpu

class GaugePrecision {
 public:
#if defined(_WIN32)
  // The run-time's own interface, as a Windows host would use it; every
  // field of the control word comes back as it was.
  GaugePrecision() : saved_(_controlfp(0, 0)) { _controlfp(_PC_53, _MCW_PC); }
  ~GaugePrecision() { _controlfp(saved_, _MCW_PC | _MCW_RC | _MCW_EM | _MCW_IC); }
#else
  GaugePrecision() : saved_(fpu::ControlWord()) {
    fpu::SetControlWord(uint16_t((saved_ & ~fpu::kPrecisionMask) | fpu::kPrecision53));
  }
  ~GaugePrecision() { fpu::SetControlWord(uint16_t(saved_)); }
#endif
  GaugePrecision(const GaugePrecision&) = delete;
  GaugePrecision& operator=(const GaugePrecision&) = delete;

 private:
  unsigned saved_;
};

}  // namespace host
