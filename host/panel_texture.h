// The painted panel metal a gauge stands on where no background bitmap is
// given: gaugeview's pictures on the panel and the gauge bench's panels.
#pragma once

#include "host/image.h"

namespace host {

// Painted metal with a fine grain and a rivet in each corner, the same
// pixels for the same size.
Image PanelTexture(int width, int height);

}  // namespace host
