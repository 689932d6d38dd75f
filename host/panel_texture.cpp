// The painted panel metal: see panel_texture.h.
#include "host/panel_texture.h"

#include <cstdint>

namespace host {

Image PanelTexture(int width, int height) {
  Image panel(width, height);
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      int grain = int((seed >> 16) % 9) - 4;
      // Grain runs from -4 to 4, so shade stays within 58 to 69; the brighter streaks climb one
      // row for every three pixels rightward.
      int shade = 62 + grain + ((x / 3 + y) % 23 == 0 ? 3 : 0);
      panel.at(x, y) = {uint8_t(shade), uint8_t(shade + 6), uint8_t(shade + 2)};
    }
  }
  // Discs of radius 3, light on the upper left and dark elsewhere; on a small panel the inside
  // test skips pixels beyond its edges.
  for (int cy : {8, height - 9})
    for (int cx : {8, width - 9})
      for (int y = -3; y <= 3; ++y)
        for (int x = -3; x <= 3; ++x)
          if (x * x + y * y <= 9 && panel.inside(cx + x, cy + y))
            panel.at(cx + x, cy + y) = x + y < 0 ? Rgb{120, 126, 122} : Rgb{40, 44, 42};
  return panel;
}

}  // namespace host
