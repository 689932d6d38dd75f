// The radio compass model of the stand-in host's simulator hook.
#include "host/simulator.h"

namespace host {
namespace {

struct Tuning {
  uint32_t event;
  int      shift;   // of the BCD digit it steps
  int      step;    // +1 or -1
};

constexpr Tuning kTunings[] = {
    {0x10082, 8, -1}, {0x10083, 4, -1}, {0x10084, 0, -1},
    {0x10070, 8, +1}, {0x10071, 4, +1}, {0x10072, 0, +1},
};

constexpr uint32_t kIdentEvent = 0x10136;

}  // namespace

void AdfRadio::Attach(Host& host) { host.simulator = Answer; }

bool AdfRadio::Answer(Host& host, const KeyEvent& event) {
  if (event.event == kIdentEvent) {
    host.SetNumber(kIdent, host.Number(kIdent) != 0.0 ? 0.0 : 1.0);
    return true;
  }
  for (const Tuning& t : kTunings) {
    if (t.event != event.event) continue;
    uint32_t word = host.Integer(kFrequency);
    uint32_t digit = (word >> t.shift) & 0xF;
    // A nibble that is not a decimal digit steps back into 0 to 9.
    digit = t.step > 0 ? (digit >= 9 ? 0 : digit + 1) : (digit == 0 || digit > 9 ? 9 : digit - 1);
    host.SetInteger(kFrequency, (word & ~(0xFu << t.shift)) | digit << t.shift);
    return true;
  }
  return false;
}

}  // namespace host
