// Which of the boost gauge's three status lamps (elements 2 to 4: green,
// amber, red) the host would draw now: "green", "amber+red", or "dark".
#pragma once

#include <string>

#include "host/host.h"

namespace testing_support {

inline std::string LitLamps(const host::Module& boost) {
  std::string lit;
  const char* names[] = {"green", "amber", "red"};
  for (int i = 0; i < 3; ++i)
    if (!boost.element(2 + i).hidden()) lit += lit.empty() ? names[i] : std::string("+") + names[i];
  return lit.empty() ? "dark" : lit;
}

}  // namespace testing_support
