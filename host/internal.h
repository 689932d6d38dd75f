// What the host's own source files share and its users need not see.
#pragma once

#include <cstdio>
#include <string>

#include "frame/constants.h"
#include "frame/variables.h"
#include "host/fpu.h"
#include "host/host.h"

namespace host {

// The module the host is running code of, and its host.  Services use them
// to know who called: the panel thread runs one module routine at a time.
extern Module* active_module;

// services.cpp: the table every module is given, and the observer of the
// module's DisableThreadLibraryCalls.
void FillServices(frame::PanelServices& services);
void ObserveThreadLibraryCall(void* handle);

// Runs module code: the routine named, a callback or a handler.  The services
// it calls know the module; it runs at the x87 precision gauges expect; the
// x87 control word must be as it was when the code returns (the unit is the
// simulator's: a gauge never changes it), or it is a fault, and the word is
// put back; the faults it made are raised as one HostError when it returns
// to the host.
//
// Run does the same for a caller that holds the precision guard itself (a
// frame, around its three routines).
template <class Call>
void Module::Invoke(const char* routine, Call call) {
  GaugePrecision precision;
  Run(routine, call);
}

template <class Call>
void Module::Run(const char* routine, Call call) {
  Module* outer = active_module;
  const char* outer_routine = routine_;
  active_module = this;
  routine_ = routine;
  const uint16_t control_word = fpu::ControlWord();
  call();
  if (const uint16_t left = fpu::ControlWord(); left != control_word) {
    Fault("the x87 control word was left changed, " + Hex(control_word, 4) + " to " + Hex(left, 4));
    fpu::SetControlWord(control_word);
  }
  active_module = outer;
  routine_ = outer_routine;
  if (outer != this && !faults_.empty()) {
    std::string message = path_ + ", during " + routine + ":";
    for (const std::string& fault : faults_) message += "\n  " + fault;
    faults_.clear();
    throw HostError(message);
  }
}

}  // namespace host
