/*
** A small model of the simulator's radio compass, for the stand-in host's
** simulator hook: it answers the tuning and ident key events by changing
** the radio variables, so that a readout or dial driven through the host
** follows the knob.
**
**   host::Host host;
**   host::AdfRadio::Attach(host);     // replaces host.simulator
**
** Tuning steps one BCD digit of the frequency variable (0x10) by one, 9 wraps
** to 0 and 0 to 9 without carrying into the next digit:
**
**     digit      down      up
**     hundreds   0x10082   0x10070
**     tens       0x10083   0x10071
**     units      0x10084   0x10072
**
** (so the crank's notches 0, 1 and 2 pick hundreds, tens and units).  Bits
** of 0x10 other than the digit stepped are kept.  The ident event 0x10136
** toggles the ident state (0x15) between 0.0 and 1.0.  Any other event is
** left alone.
*/
#pragma once

#include "host/host.h"

namespace host {

struct AdfRadio {
  static constexpr uint32_t kFrequency = 0x10;
  static constexpr uint32_t kIdent     = 0x15;

  // Installs Answer as the host's simulator model.
  static void Attach(Host& host);
  // Changes the variables for one key event; true when the event is the radio's.
  static bool Answer(Host& host, const KeyEvent& event);
};

}  // namespace host
