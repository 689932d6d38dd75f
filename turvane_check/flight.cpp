// The simulator side of the boost computation for the checker: a service
// table answering the computation's variable lookups from FlightInputs, and
// an engine record whose manifold-pressure word is read back afterwards.
#include "turvane_check/flight.h"

#include <cmath>
#include <cstring>

#include "frame/gauge.h"
#include "gauges/boost/maptable.h"
#include "gauges/boost/pressure.h"

// The computation reaches the host through the module's ImportTable; in the
// checker it points at the table below.
extern "C" {
frame::ImportTableRecord ImportTable = frame::EmptyImportTable();
}

namespace turvane_check {
namespace {

using frame::ModuleVariable;

constexpr size_t kGateWord = 12, kPressureWord = 52;  // byte offsets in the engine record

FlightInputs current;
alignas(4) uint8_t engine_record[256];

void SetNumber(ModuleVariable* v, double number) { std::memcpy(v->value.bytes, &number, sizeof number); }

frame::Word GAUGE_CALL Lookup(ModuleVariable* v) {
  switch (v->token) {
    case 0x4a:  SetNumber(v, current.altitude_ft); break;
    case 0x156: SetNumber(v, current.ambient_mb16); break;
    case 0x80:  SetNumber(v, current.base_input); break;
    case 0x88:  SetNumber(v, current.scale); break;
    case 0x98:  SetNumber(v, current.check); break;
    case 0x83:  SetNumber(v, 0.0); break;           // peak gate shut: the peak stays put
    case 0x7f: {
      std::memset(v->value.bytes, 0, sizeof v->value.bytes);
      void* address = engine_record;
      std::memcpy(v->value.bytes, &address, sizeof address);
      break;
    }
    default:    SetNumber(v, 0.0); break;
  }
  return 0;
}

frame::Word GAUGE_CALL Bind(ModuleVariable*) { return 0; }

frame::PanelServices services = [] {
  frame::PanelServices s{};
  s.initialize_variable = Bind;
  s.lookup_variable = Lookup;
  return s;
}();

}  // namespace

double StandardAmbientMb16(double altitude_ft) {
  constexpr double kTropopauseFt = 36089.24;
  double millibars = altitude_ft <= kTropopauseFt
      ? 1013.25 * std::pow(1.0 - 6.8755856e-6 * altitude_ft, 5.2558797)
      : 226.3206 * std::exp(-(altitude_ft - kTropopauseFt) / 20805.8);
  return millibars * 16.0;
}

int32_t ManifoldWord(const boostgauge::MapTable& table, const FlightInputs& inputs, int stage) {
  ImportTable.services = &services;
  boostgauge::map_table = table;
  current = inputs;
  boostgauge::blower_stage = uint16_t(stage);
  boostgauge::scale_peak = boostgauge::kInitialScalePeak;
  std::memset(engine_record, 0, sizeof engine_record);
  const uint16_t gate = 1, unset = 0;
  std::memcpy(engine_record + kGateWord, &gate, sizeof gate);
  std::memcpy(engine_record + kPressureWord, &unset, sizeof unset);
  boostgauge::RaiseManifoldPressure();
  uint16_t written;
  std::memcpy(&written, engine_record + kPressureWord, sizeof written);
  return written == 0 ? -1 : written;
}

}  // namespace turvane_check
