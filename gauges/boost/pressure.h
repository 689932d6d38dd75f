// The boost computation: once per update, the manifold pressure the blower
// delivers for the present altitude band and stage, raised into the engine
// record.  Shared inside the boostgauge module only.
#pragma once

#include <cstdint>

namespace boostgauge {

// Module state, zero when the module is loaded.
extern uint16_t blower_stage;  // 0 low, 1 high; the panel's switch sets it
extern uint16_t scale_peak;    // highest N seen while the peak gate held

constexpr uint16_t kInitialScalePeak = 10000;

// Binds the computation's seven free-standing variables (at install).
void BindBoostVariables();

// Raises scale_peak to N while the peak gate is exactly 1.
void TrackScalePeak();

// The computation proper, TrackScalePeak included; writes the engine
// record's manifold-pressure word when the result exceeds the check value.
void RaiseManifoldPressure();

// u truncated toward zero and taken as unsigned 32-bit (its low 32 bits, so
// a negative u wraps), then 65535 where that is above 65535; NaN and the
// infinities give 0.
uint16_t BoostResult(double u);

}  // namespace boostgauge
