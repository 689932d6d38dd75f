// The bench's climb: the altitude swept a step a frame, and the manifold
// pressure the boost gauge writes at each.  See bench.h.
#include <cmath>
#include <cstdio>

#include "gaugebench/bench.h"

namespace bench {

void Bench::StartClimb(double from, double to, double step) {
  if (BoostGauge() < 0) throw BadRequest("the boost gauge is not on this panel");
  if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(step) || from < 0 || to > 65535 ||
      from > to || step < 50 || (to - from) / step > 2000)
    throw BadRequest("a climb needs 0 <= from <= to <= 65535 and a step of 50 feet or more (2000 steps at most)");
  climb_.clear();
  climb_next_ = from;
  climb_to_ = to;
  climb_step_ = step;
  ++revision_;
}

void Bench::StepClimb() {
  host_.SetNumber(0x4a, *climb_next_);
  host_.SetEngineWord(52, 0);
  char line[64];
  std::snprintf(line, sizeof line, "set 0x4a %.17g   # the climb", *climb_next_);
  recorder.Note(frame_ - 1, "", {line});   // before this step's frame
  climb_.push_back({*climb_next_, 0, false});
}


void Bench::FinishClimbStep() {
  if (!climb_next_ || BoostGauge() < 0) return;
  // The word as the boost gauge left it at this altitude.
  climb_.back().word = host_.EngineWord(52);
  climb_.back().written = climb_.back().word != 0;
  if (*climb_next_ + climb_step_ > climb_to_ + 1e-9) climb_next_.reset();
  else *climb_next_ += climb_step_;
  ++revision_;
}

}  // namespace bench
