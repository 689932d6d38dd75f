// The boost gauge's own computation, run by the checker outside any host:
// the checker plays the simulator, handing the computation its variables
// and an engine record, and reads back the word it writes.
#pragma once

#include <cstdint>

#include "gauges/boost/maptable.h"

namespace turvane_check {

// What the simulator shows the computation at one evaluation.
struct FlightInputs {
  double altitude_ft = 0;        // 0x4a
  double ambient_mb16 = 16212;   // 0x156, millibars x 16
  double base_input = 16384;     // 0x80, 16384 is full throttle
  double scale = 10000;          // 0x88; equal to the gauge's starting peak: t = 1
  double check = 0;              // 0x98: the result is written when above it
};

constexpr double kFullThrottle = 16384;
constexpr double kPartThrottle = 9830;   // 60 % of full scale

// The ambient variable's value at a pressure altitude under the standard
// atmosphere (troposphere to 36089 ft, isothermal layer above).
double StandardAmbientMb16(double altitude_ft);

// One evaluation in a stage (0 low, 1 high) with `table` in the gauge, from
// the state the gauge has after initialization (peak 10000).
// The manifold-pressure word the gauge writes, in 1/1024 inch of mercury,
// or -1 when it writes nothing (no boost in this band and stage).
int32_t ManifoldWord(const boostgauge::MapTable& table, const FlightInputs& inputs, int stage);

}  // namespace turvane_check
