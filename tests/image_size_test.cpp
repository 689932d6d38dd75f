// Picture sizes from outside (a panel's window and gauge widths, a module's
// positions) are checked in 64 bits against the host's caps before anything
// is allocated: a size whose pixel count wraps 32 bits is refused, not
// turned into a small buffer that drawing then overruns.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "host/host.h"
#include "tests/support/module_path.h"

namespace image_size_test {

constexpr uint32_t kRogueMode = 0xF00D;

TEST(ImageSize, SizesOverTheCapsAreRefusedBeforeAnyPixel) {
  struct Case { int width, height; bool fits; };
  const Case cases[] = {
    {61933, 69352, false},       // 4,295,176,616 pixels: 205,320 after a 32-bit wrap
    {65536, 65536, false},       // 0 after the wrap
    {35791395, 120, false},      // a window of size_mm=35791395: 104 after the wrap
    {INT_MAX, 2, false},
    {16385, 1, false},           // one side over
    {5793, 5793, false},         // the pixels over, each side under
    {-1, 10, false},
    {10, INT_MIN, false},
    {16384, 2048, true},         // exactly the pixel cap
    {1, 16384, true},
    {0, 0, true},
  };
  const host::Image small(3, 2, {9, 9, 9});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(host::ImageSizeFits(c.width, c.height), c.fits);
    if (c.fits) {
      EXPECT_EQ(host::Image(c.width, c.height).pixels.size(), size_t(c.width) * size_t(c.height));
      continue;
    }
    try {
      host::Image image(c.width, c.height);
      ADD_FAILURE() << "made, " << image.pixels.size() << " pixels";
    } catch (const host::ImageSizeError& e) {
      const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height) + " pixels";
      EXPECT_NE(std::string(e.what()).find(size), std::string::npos) << e.what();
    }
    if (c.width > 0 && c.height > 0) {
      EXPECT_THROW(host::Resized(small, c.width, c.height), host::ImageSizeError);
    }
  }
}

// A module's records are any 32-bit values: a text box reaching past the
// caps is refused naming the module; a needle far off the drawing, with the
// drawing's origin moved, draws the rest and nothing of it.
TEST(ImageSize, AModuleDrawingFarPastThePictureIsRefusedOrClipped) {
  {
    host::Host host;
    host.SetInteger(kRogueMode, 10);
    host::Module& endless = host.Load(testing_support::FixturePath("Rogue"));
    endless.Start();
    try {
      endless.Render();
      ADD_FAILURE() << "drawn";
    } catch (const host::HostError& e) {
      EXPECT_NE(std::string(e.what()).find("is more than the host draws"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("Rogue"), std::string::npos) << e.what();
    }
  }
  host::Host other;  // a module file is loaded by one host at a time
  other.SetInteger(kRogueMode, 11);
  host::Module& astray = other.Load(testing_support::FixturePath("Rogue"));
  astray.Start();
  astray.Frame();
  host::Module::Bounds b = astray.DrawingBounds();
  EXPECT_EQ(b.x, -20);
  host::Image picture = astray.Render();
  EXPECT_EQ(picture.width, b.width);
  EXPECT_EQ(picture.height, b.height);
}

}  // namespace image_size_test
