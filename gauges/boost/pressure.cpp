/*
** The boost computation of the boostgauge module.
**
** Reads   0x4a altitude, 0x156 ambient pressure (millibars x 16), 0x80 base
**         input, 0x7f engine record address, 0x88 scale value N, 0x98 check
**         value H, 0x83 peak gate; each looked up just before its use.
** Writes  the engine record's 16-bit word at byte 52 (manifold pressure in
**         1/1024 inch of mercury), only while its word at byte 12 is not 0
**         and only to raise it above H.  Nothing else of the record is
**         touched, and nothing at all when 0x7f gives no address.
**
** The base pressure follows a logarithmic curve of the base input, never
** below 30 % of the ambient pressure; the blower adds the band's boost for
** the selected stage, scaled by N over its peak and by the ambient pressure
** relative to 29.92 inches.
*/
#include "gauges/boost/pressure.h"

#include <cmath>
#include <cstring>

#include "frame/gauge.h"
#include "gauges/boost/maptable.h"

namespace boostgauge {

uint16_t blower_stage;
uint16_t scale_peak;

namespace {

using namespace frame;

constexpr double kInchesPerMillibar = 0.02953;
constexpr double kAmbientScale      = 16.0;      // the variable is millibars x 16
constexpr double kStandardInches    = 29.92;
constexpr double kFloorFraction     = 0.3;       // base pressure floor, of ambient
constexpr double kCurveFloor        = 0.15;      // lowest log10 the curve uses
constexpr double kBaseInputFull     = 16384.0;
constexpr double kFixedOne          = 1024.0;
constexpr size_t kGateWord          = 12;        // byte offsets in the engine record
constexpr size_t kPressureWord      = 52;

ModuleVariable ambient_pressure = { .token = 0x156 };
ModuleVariable engine_record    = { .token = 0x7f };
ModuleVariable base_input       = { .token = 0x80 };
ModuleVariable scale_value      = { .token = 0x88 };
ModuleVariable check_value      = { .token = 0x98 };
ModuleVariable peak_gate        = { .token = 0x83 };
ModuleVariable altitude         = { .token = 0x4a };

double Looked(ModuleVariable& v) {
  LookupVariable(&v);
  return VariableNumber(v);
}

// The first slot whose upper altitude is at or above a; slot 11 above them all.
int BandOf(uint16_t a) {
  for (int i = 0; i < kMapSlots; ++i)
    if (map_table.altitude[i] >= a) return i;
  return kMapSlots - 1;
}

// log10 of the base input's fraction of full scale, ten times over, held at
// 0.15 and above (a zero or negative input gives -inf or NaN: the floor).
double CurveOf(double input) {
  double l = std::log10(Stored(Stored(input / kBaseInputFull) * 10.0));
  return l >= kCurveFloor ? l : kCurveFloor;
}

// In the order they are bound at install.
ModuleVariable* const bound_at_install[] = {
    &ambient_pressure, &engine_record, &base_input, &scale_value, &check_value, &peak_gate, &altitude,
};

}  // namespace

void BindBoostVariables() {
  for (ModuleVariable* v : bound_at_install) InitializeVariable(v);
}

void TrackScalePeak() {
  if (Looked(peak_gate) != 1.0) return;
  uint16_t v = TruncatedLow16(Looked(scale_value));
  if (v > scale_peak) scale_peak = v;
}

uint16_t BoostResult(double u) {
  // Truncated toward zero and taken as unsigned 32-bit: its low 32 bits,
  // however large it is (negative values wrap, so -5 becomes 4294967291);
  // NaN and the infinities give 0.  Above 65535 it is 65535.
  const uint32_t whole = TruncatedLow32(u);
  return whole > 65535u ? uint16_t(65535) : uint16_t(whole);
}

void RaiseManifoldPressure() {
  TrackScalePeak();
  uint16_t a = TruncatedLow16(Looked(altitude));
  uint16_t p = TruncatedLow16(Stored(Looked(ambient_pressure) / kAmbientScale) * kInchesPerMillibar);
  double ratio = p / kStandardInches;
  uint16_t floor = TruncatedLow16(kFixedOne * p * kFloorFraction);
  int band = BandOf(a);
  double input = Looked(base_input);
  LookupVariable(&engine_record);
  uint8_t* record = static_cast<uint8_t*>(VariableAddress(engine_record));
  double t = Stored(Looked(scale_value) / scale_peak);
  uint16_t h = TruncatedLow16(Looked(check_value));

  uint16_t curve = TruncatedLow16(kFixedOne * p * CurveOf(input));
  uint16_t base = curve >= floor ? curve : floor;
  if (blower_stage > 1) return;
  uint16_t stage = blower_stage == 0 ? map_table.low[band] : map_table.high[band];
  if (stage == 0 || !record) return;
  uint16_t gate;
  std::memcpy(&gate, record + kGateWord, sizeof gate);
  if (gate == 0) return;
  // Each step a float64: S x t can overflow a double and not a register,
  // and then x o (0 when P is) gives NaN in float64, 0 in the register.
  uint16_t u = BoostResult(Stored(Stored(Stored(stage * t) * ratio) + base));
  if (h < u) std::memcpy(record + kPressureWord, &u, sizeof u);
}

}  // namespace boostgauge
