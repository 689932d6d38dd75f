// The bench's table of the pack's gauges: see gauge_table.h.  Each entry's
// first line is {name, title, {width, height}, needle}; the artwork's panel
// script reads the sizes from those lines.
#include "gaugebench/gauge_table.h"

#include <cstdio>

namespace bench {
namespace {

// The id is made from the token in lower-case hex, so 0x3d gives "var-0x3d", and the same token in
// two gauges' lists gives the same id. The range, step and initial value are in the shown unit;
// factor touches only what is stored: 1013.25 millibars with a factor of 16 is stored as 16212.
Control Number(uint32_t token, std::string label, std::string unit, double min, double max, double step,
               double initial, double factor = 1) {
  char id[32];
  std::snprintf(id, sizeof id, "var-0x%x", token);
  return Control{id, ControlKind::kNumber, token, std::move(label), std::move(unit), min, max, step, initial, factor};
}

// The range 0 to 1 in steps of 1 and the default factor of 1 keep the stored value at 0.0 or 1.0.
// The note is set afterwards because factor and read_only come before it in Control and are left
// at their defaults.
Control Toggle(uint32_t token, std::string label, double initial, std::string note = "") {
  char id[32];
  std::snprintf(id, sizeof id, "var-0x%x", token);
  Control c{id, ControlKind::kSwitch, token, std::move(label), "", 0, 1, 1, initial};
  c.note = std::move(note);
  return c;
}

// The token field carries the byte offset here, printed in decimal: 52 gives "engine-52". 0 to
// 65535 is the full range of a 16-bit word.
Control Engine(uint32_t offset, std::string label, std::string unit, double initial, bool read_only) {
  char id[32];
  std::snprintf(id, sizeof id, "engine-%u", offset);
  Control c{id, ControlKind::kEngineWord, offset, std::move(label), std::move(unit), 0, 65535, 1, initial};
  c.read_only = read_only;
  return c;
}

std::vector<GaugeDescription> Table() {
  // Copied into both the dial's and the knob's entry, so the two show one control with the same
  // id, range and start.
  const Control frequency{"adf-frequency", ControlKind::kFrequency, 0x10, "Radio compass frequency", "kHz",
                          0, 9999.9, 0.5, 345};
  const Control extension = Toggle(0x11, "Radio compass extension switch (thousands and tenths)", 0);
  // An entry that leaves out its last member has no climb. For the exhaust gauge, 48 / 0.6 stores
  // 80 per °F, so 600 °F becomes 48000; the coarse term's 614.4 °F becomes 4, and its step of
  // 15.36 °F becomes 0.1.
  return {
      {"Pelk.Ostrel_MPH", "Airspeed indicator", 302, 338, NeedleReading{"mph", 1, 1},
       {Number(0x3d, "Airspeed", "knots", 0, 400, 1, 0)}},
      // In what the needle reads: 0x90 is 48 per scale unit and 0x15e 256
      // scale units each, and the scale's 1000 units are 600 degrees.
      {"Pelk.Ostrel_EGT", "Exhaust-gas temperature", 302, 302, NeedleReading{"°F", 0.6, 0},
       {Number(0x90, "Exhaust temperature", "°F", 0, 600, 1, 0, 48 / 0.6),
        Number(0x15e, "Exhaust temperature, coarse term", "°F", 0, 614.4, 15.36, 0, 1 / (256 * 0.6)),
        Toggle(0x83, "Engine running", 1,
               "while on, the needle's warm-up term climbs one scale unit a frame to 593 (356 °F); off, it sinks to 0")}},
      {"Pelk.Ostrel_Dial", "Radio compass tuning dial", 302, 302, NeedleReading{"kHz", 1, 1},
       {frequency, extension}},
      {"Pelk.Ostrel_ADF_Crank", "Radio compass digit crank", 59, 54, std::nullopt, {}},
      {"Pelk.Ostrel_ADF_Knob2", "Radio compass knob and readout", 38, 38, std::nullopt, {frequency, extension}},
      {"Pelk.Ostrel_ADF_Ident", "Radio compass ident", 48, 48, std::nullopt,
       {Toggle(0x15, "Ident lamp state", 0)}},
      {"Pelk.Ostrel_Autopilot", "Autopilot", 300, 137, std::nullopt,
       {Toggle(0x67, "Autopilot master", 0), Toggle(0x6a, "Autopilot hold state 0x6a", 0),
        Toggle(0x6c, "Autopilot hold state 0x6c", 0), Number(0x6b, "Autopilot dial turn", "degrees", 0, 360, 1, 0)}},
      {"boostgauge", "Boost (two-stage blower)", 78, 95, std::nullopt,
       {Number(0x4a, "Altitude", "feet", 0, 40000, 100, 0),
        Number(0x156, "Ambient pressure", "millibars", 100, 1100, 0.25, 1013.25, 16),
        Number(0x80, "Throttle (base input, 16384 full)", "", 0, 16384, 64, 16384),
        Number(0x88, "Scale value N (full boost at the peak, 10000 from a start)", "", 0, 65535, 100, 10000),
        Number(0x98, "Check value H (written only above it)", "1/1024 inHg", 0, 65535, 64, 0),
        Toggle(0x83, "Engine running", 1, "while on, the boost peak follows the scale value N"),
        Engine(12, "Engine running word (boost written while not 0)", "", 1, false),
        Engine(52, "Manifold pressure the gauge writes", "1/1024 inHg", 0, true)},
       /*climb=*/true},
  };
}

}  // namespace

// Built on the first call and unchanged until the program ends, so references and pointers into it
// stay valid.
const std::vector<GaugeDescription>& GaugeDescriptions() {
  static const std::vector<GaugeDescription> table = Table();
  return table;
}

// Matches the whole name exactly. The result points into the static table: the caller must not
// free it and must test it for nullptr.
const GaugeDescription* DescribeGauge(const std::string& name) {
  for (const GaugeDescription& d : GaugeDescriptions())
    if (d.name == name) return &d;
  return nullptr;
}

}  // namespace bench
