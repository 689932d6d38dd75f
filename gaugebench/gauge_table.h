// What the bench knows of each gauge of the pack, in one table: the
// controls its page shows for the simulator variables the gauge reads, what
// its needle's value reads on its scale, and the size of its own picture.
// The page is sent these with the layout, so that it names no gauge itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// What a control on the page sets.
enum class ControlKind {
  kNumber,       // a float64 variable, value x factor stored
  kSwitch,       // a float64 variable, 0.0 or 1.0
  kFrequency,    // the radio compass frequency in kHz, stored as BCD words 0x10 and 0x12
  kEngineWord,   // a 16-bit word of the engine record at byte `token`
};

struct Control {
  std::string id;          // unique on the page: "var-0x3d", "engine-12", "adf-frequency"
  ControlKind kind;
  uint32_t    token;       // variable token, or the engine record's byte offset
  std::string label;
  std::string unit;
  double      min, max, step;
  double      initial;     // in the control's unit
  double      factor = 1;  // stored = shown x factor
  bool        read_only = false;
  std::string note;        // what the gauge makes of it, said beside it ("" for nothing)
};

// What the first needle's value reads: (value x factor) with `digits`
// decimals, then the unit.
struct NeedleReading {
  std::string unit;
  double      factor = 1;
  int         digits = 1;
};

struct GaugeDescription {
  std::string                  name;      // module file name without suffix
  std::string                  title;     // the instrument, as the page names it
  int                          width = 0, height = 0;   // its own picture, gauge pixels
  std::optional<NeedleReading> needle;    // none: the page shows the raw value
  std::vector<Control>         controls;
  bool                         climb = false;   // the climb charts the manifold pressure it writes
};

// Every gauge of the pack, in the pack's load order.
const std::vector<GaugeDescription>& GaugeDescriptions();
// The description of a module by its name, or nullptr for one the bench
// does not know.
const GaugeDescription* DescribeGauge(const std::string& name);

}  // namespace bench
