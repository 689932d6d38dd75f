/*
** Reading the value the host leaves in a ModuleVariable.  The 8-byte field is
** copied out rather than type-punned, so any bit pattern the host writes is
** read with defined behaviour.
*/
#pragma once

#include <cstring>

#include "frame/records.h"

namespace frame {

// The value as a float64 (numeric variables).
inline double VariableNumber(const ModuleVariable& v) {
  double number;
  std::memcpy(&number, v.value.bytes, sizeof number);
  return number;
}

// The low 32 bits of the value as an unsigned integer (BCD radio variables).
inline uint32_t VariableInteger(const ModuleVariable& v) {
  uint32_t integer;
  std::memcpy(&integer, v.value.bytes, sizeof integer);
  return integer;
}

// The first 4 bytes of the value as an address (record pointers).
inline void* VariableAddress(const ModuleVariable& v) {
  void* address;
  std::memcpy(&address, v.value.bytes, sizeof address);
  return address;
}

// A condition variable is on when its value is a number other than 0.0;
// 0.0 and NaN are off.
inline bool VariableIsOn(const ModuleVariable& v) {
  double number = VariableNumber(v);
  return number == number && number != 0.0;
}

}  // namespace frame
