// The records of every module of the pack as the host reads them, one row
// per module: the gauge header's name and size, the words of its element
// records and of what they point to (failure lists, selections), the
// pictures the host loaded for them, its mouse areas, and what lies under a
// few points.  Each module is loaded, as in a panel, after the modules that
// come before it and then started.
#include "ostrel/modules.h"
#include "tests/support/gauge_test.h"

namespace records_test {

using testing_support::Words;
using ::testing::ElementsAreArray;
using ::testing::Ne;
using Want = std::vector<::testing::Matcher<uint32_t>>;

// A record word with some of its bits left out.
MATCHER_P2(Masked, mask, value, "is " + ::testing::PrintToString(value) + " under mask " +
                                    ::testing::PrintToString(mask)) {
  return (arg & mask) == value;
}
const auto kSet = Ne(0u);                  // a pointer or a callback: there

// Word numbers of the element records.
enum Word : int {
  kKind = 0, kBitmap = 1, kX = 2, kY = 3, kPivotX = 6, kPivotY = 7, kChildren = 10, kFailures = 11,
  kDrawFlags = 12, kSource = 15, kCallback = 22, kSwitchMode = 23, kIconCount = 28,
  kCalibration = 28, kPointCount = 29, kStepLimit = 30,
};

// Words of element `element`'s record from `first` on.
struct WordRun { size_t element; int first; Want words; };
// Words at the address that word `pointer` of element `element`'s record holds.
struct Behind { size_t element; int pointer; Want words; };
// Picture `index` of an element: its number, size and bits a pixel; and how
// many pictures an element has.
struct Picture { size_t element; size_t index; int number, width, height, bit_count; };
struct PictureCount { size_t element; size_t count; };
// Words of mouse area `area`'s record from `first` on.
struct AreaRun { size_t area; int first; Want words; };
// What lies under a point: the area (-1 for none), its cursor and its help.
struct Hit { int x, y; int area; int32_t cursor; uint32_t help; };

struct Row {
  const char* module;
  const char* gauge_name;
  uint32_t width_mm;
  int width, height;
  size_t elements, areas;
  std::vector<WordRun> runs;
  std::vector<Behind> behind;
  std::vector<Picture> pictures;
  std::vector<PictureCount> picture_counts;
  std::vector<AreaRun> area_runs;
  std::vector<Hit> hits;
  void (*more)(host::Module&) = nullptr;   // what fits no column
};

// The needle's two calibration points: x, y and the value they mark.
void EgtPoints(host::Module& gauge) {
  const auto* table = reinterpret_cast<const uint8_t*>(uintptr_t(Words(gauge.element(1).record, 29)[kCalibration]));
  struct Point { int32_t x, y; double value; } points[2];
  for (int i = 0; i < 2; ++i) {
    std::memcpy(&points[i].x, table + 24 * i, 4);
    std::memcpy(&points[i].y, table + 24 * i + 4, 4);
    std::memcpy(&points[i].value, table + 24 * i + 8, 8);
  }
  EXPECT_EQ(std::make_tuple(points[0].x, points[0].y, points[0].value), std::make_tuple(39, 143, 0.0));
  EXPECT_EQ(std::make_tuple(points[1].x, points[1].y, points[1].value), std::make_tuple(260, 142, 1000.0));
}

void KnobReadoutAndHalves(host::Module& knob) {
  EXPECT_STREQ(knob.element(2).string()->font_face, "Courier New");
  EXPECT_EQ(knob.areas()[1].width, 19);
  EXPECT_EQ(knob.areas()[2].x, 19);
}

void BoostElementOneShowsItsOnlyIcon(host::Module& boost) { EXPECT_EQ(boost.element(1).icon_index, 0u); }

constexpr uint32_t kHidden = 0x40000000;   // draw flag: not drawn, its children still are

const Row kRows[] = {
    {.module = "Pelk.Ostrel_MPH", .gauge_name = "Pelk.Ostrel_MPH.gau", .width_mm = 100, .width = 302,
     .height = 338, .elements = 2, .areas = 1,
     .runs = {{1, kKind, {1, 102, 150, 150}},           // a needle, its bitmap, its pivot on the dial
              {1, kPivotX, {78, 7}},                    // the pivot in the bitmap
              {1, kDrawFlags, {3}},
              {1, kSource, {0x3d}},
              {1, kPointCount, {7, 4}}},                // points, step limit
     .behind = {{1, kFailures, {6, 2, 0, 0, 0, 0}}},
     .pictures = {{1, 0, 102, 186, 14, 8}}},
    {.module = "Pelk.Ostrel_EGT", .gauge_name = "Pelk.Ostrel_EGT.gau", .width_mm = 100, .width = 302,
     .height = 302, .elements = 2, .areas = 1,
     .runs = {{0, kKind, {0, 101}},                     // a static image
              {0, kDrawFlags, {1}},
              {1, kKind, {1, 102, 150, 234}},
              {1, kPivotX, {7, 7}},
              {1, kChildren, {0, 0, 3}},                // no children, no failures of its own
              {1, kSource, {0x90}},
              {1, kPointCount, {2, 4}}},
     .behind = {{0, kFailures, {2, 0, 0, 0, 0, 0}}},
     .pictures = {{1, 0, 102, 143, 15, 8}},
     .more = EgtPoints},
    {.module = "Pelk.Ostrel_Autopilot", .gauge_name = "Pelk.Ostrel_Autopilot.gau", .width_mm = 170,
     .width = 300, .height = 137, .elements = 5, .areas = 10,
     .runs = {{0, kBitmap, {101}},
              {0, kDrawFlags, {1}},
              {1, kKind, {1, 106, 49, 70, 0, 0, 37, 37}},
              {1, kDrawFlags, {3}},
              {1, kSource, {0x6b}},
              {1, kCallback, {0}},                      // no value callback
              {1, kCalibration, {0, 0, 0}},             // no table, no points, no step limit
              // the three buttons: the master shows 0x67, the others their callbacks
              {2, kKind, {4, 102, 94, 28}},
              {2, kDrawFlags, {3}},
              {2, kSource, {0x67}},
              {2, kCallback, {0, 0}},                   // and switch mode 0
              {2, kIconCount, {2}},
              {3, kKind, {4, 102, 160, 28}},
              {3, kDrawFlags, {3}},
              {3, kSource, {0}},
              {3, kCallback, {kSet, 0}},
              {3, kIconCount, {2}},
              {4, kKind, {4, 102, 226, 28}},
              {4, kDrawFlags, {3}},
              {4, kSource, {0}},
              {4, kCallback, {kSet, 0}},
              {4, kIconCount, {2}}},
     .behind = {{1, kFailures, {1, 0, 0, 0, 0, 0}},
                {2, kFailures, {1, 3, 0, 0, 0, 0}},
                {3, kFailures, {1, 3, 0, 0, 0, 0}},
                {4, kFailures, {1, 3, 0, 0, 0, 0}}},
     .pictures = {{2, 0, 102, 44, 84, 8}, {2, 1, 105, 44, 84, 8},
                  {3, 0, 102, 44, 84, 8}, {3, 1, 105, 44, 84, 8},
                  {4, 0, 102, 44, 84, 8}, {4, 1, 105, 44, 84, 8}},
     .picture_counts = {{2, 2}, {3, 2}, {4, 2}}},
    {.module = "Pelk.Ostrel_Dial", .gauge_name = "Pelk.Ostrel_Dial.gau", .width_mm = 125, .width = 302,
     .height = 302, .elements = 2, .areas = 1,
     .runs = {{1, kKind, {1, 102, 151, 152, 0, 0, 56, 11}},
              {1, kDrawFlags, {3}},
              {1, kSource, {0}},                        // no source variable: a callback
              {1, kPointCount, {2, 4}}},
     .behind = {{1, kFailures, {1, 2, 0, 13, 2, 0, 0, 0, 0}}},
     .pictures = {{1, 0, 102, 157, 22, 8}},
     .hits = {{151, 152, -1, -1, 0}}},                  // only the empty parent
    {.module = "Pelk.Ostrel_ADF_Crank", .gauge_name = "Pelk.Ostrel_ADF_Crank.gau", .width_mm = 59,
     .width = 59, .height = 54, .elements = 2, .areas = 3,
     .runs = {{0, kDrawFlags, {kHidden}},
              {1, kSwitchMode, {3}}},
     .hits = {{10, 10, 1, 1, 0xa501}, {10, 40, 2, 2, 0xa501},
              {45, 20, -1, -1, 0xa501}}},               // right of the handle's swing
    {.module = "Pelk.Ostrel_ADF_Knob2", .gauge_name = "Pelk.Ostrel_ADF_Knob.gau", .width_mm = 38,
     .width = 38, .height = 38, .elements = 3, .areas = 3,
     .runs = {{0, kDrawFlags, {kHidden}},
              {1, kIconCount, {10}},
              // the readout: a string of the three variables, its box, colours and font
              {2, kKind, {2, 0xffffffff, uint32_t(-8), 40}},
              {2, kDrawFlags, {Masked(~kHidden, 6u)}},
              {2, 15, {0x10}},
              {2, 22, {0x12}},
              {2, 29, {0x11}},
              {2, 48, {54, 9}},
              {2, 52, {0xffffff, 0, 0xffff}},
              {2, 70, {400, 1, 0x125, 6}}},
     .behind = {{2, 75, {0x13, 1, 1, 0x14, 2, 2, 0x15, 3, 3, 0, 0, 0}}},   // the selections
     .picture_counts = {{1, 10}},
     .area_runs = {{1, 7, {0x20200000}}, {2, 7, {0x20200000}}},           // mouse flags
     .hits = {{5, 19, 1, 2, 0xa60e}, {30, 19, 2, 1, 0xa60e}},
     .more = KnobReadoutAndHalves},
    {.module = "Pelk.Ostrel_ADF_Ident", .gauge_name = "Pelk.Ostrel_ADF_Ident.gau", .width_mm = 48,
     .width = 48, .height = 48, .elements = 2, .areas = 2,
     .runs = {{0, kDrawFlags, {kHidden}},
              {1, kKind, {4, 101}},
              {1, kDrawFlags, {3}},
              {1, kSource, {0x15}},
              {1, kCallback, {0}},                      // no callback
              {1, kIconCount, {2}}}},
    {.module = "boostgauge", .gauge_name = "Turvane for FS98", .width_mm = 1, .width = 78, .height = 95,
     .elements = 7, .areas = 4,
     // Only the switch has failures; the hidden flag comes and goes.
     .runs = {{0, kKind, {0, 0x1000, 0, 0}},
              {0, kFailures, {0, Masked(~kHidden, 1u)}},
              {1, kKind, {4, 0x2020, 0, 0}},
              {1, kFailures, {0, Masked(~kHidden, 1u)}},
              {1, kSource, {1}},
              {1, kSwitchMode, {0}},
              {1, kIconCount, {1}},
              {2, kKind, {0, 0x4006, 0, 9}},
              {2, kFailures, {0, Masked(~kHidden, 7u)}},
              {3, kKind, {0, 0x4003, 0, 9}},
              {3, kFailures, {0, Masked(~kHidden, 7u)}},
              {4, kKind, {0, 0x4000, 0, 9}},
              {4, kFailures, {0, Masked(~kHidden, 7u)}},
              {5, kKind, {4, 0x3000, 51, 65}},
              {5, kFailures, {0, Masked(~kHidden, 7u)}},
              {5, kSource, {5}},
              {5, kSwitchMode, {0}},
              {5, kIconCount, {11}},
              {6, kKind, {4, 0x2000, 12, 29}},
              {6, kFailures, {kSet, Masked(~kHidden, 3u)}},
              {6, kSource, {5}},
              {6, kSwitchMode, {0}},
              {6, kIconCount, {2}}},
     .behind = {{6, kFailures, {2, 0, 0, 0, 0, 0}}},
     // the screw, the digit window and the switch: kind, box, cursor, help, flags
     .area_runs = {{1, 0, {2, 15, 23, 46, 56, 5, 0, 0x20000000, 0, kSet, 0}},
                   {2, 0, {2, 0, 75, 21, 21, 5, 0, 0x20000000, 0, kSet, 0}},
                   {3, 0, {2, 51, 65, 25, 25, 5, 0, 0x20000000, 0, kSet, 0}}},
     .more = BoostElementOneShowsItsOnlyIcon},
};

// A row for a module that has left the pack.
TEST(RecordRows, NameOnlyModulesOfThePack) { testing_support::ExpectRowsNameOnlyPackModules(kRows); }

using Records = testing_support::PackModuleTest;

TEST_P(Records, LieAsTheHostReadsThem) {
  const Row* row = testing_support::RowFor(kRows, GetParam());
  ASSERT_NE(row, nullptr) << GetParam() << " has no row in this test";
  host::Module& gauge = LoadModule();
  gauge.Start();

  EXPECT_EQ(gauge.gauge_name(), row->gauge_name);
  EXPECT_EQ(gauge.width_mm(), row->width_mm);
  EXPECT_EQ(std::make_tuple(gauge.width(), gauge.height()), std::make_tuple(row->width, row->height));
  EXPECT_EQ(gauge.root(), gauge.element(0).record);
  ASSERT_EQ(gauge.elements().size(), row->elements);
  ASSERT_EQ(gauge.areas().size(), row->areas);

  for (const WordRun& run : row->runs) {
    std::vector<uint32_t> words = Words(gauge.element(run.element).record, run.first + run.words.size());
    EXPECT_THAT(std::vector<uint32_t>(words.begin() + run.first, words.end()), ElementsAreArray(run.words))
        << "element " << run.element << ", words from " << run.first;
  }
  for (const Behind& b : row->behind) {
    const uint32_t address = Words(gauge.element(b.element).record, b.pointer + 1)[b.pointer];
    ASSERT_NE(address, 0u) << "element " << b.element << ", word " << b.pointer;
    EXPECT_THAT(Words(reinterpret_cast<void*>(uintptr_t(address)), b.words.size()), ElementsAreArray(b.words))
        << "element " << b.element << ", behind word " << b.pointer;
  }
  for (const PictureCount& c : row->picture_counts)
    EXPECT_EQ(gauge.element(c.element).images.size(), c.count) << "element " << c.element;
  for (const Picture& p : row->pictures) {
    const std::vector<host::Bitmap>& images = gauge.element(p.element).images;
    ASSERT_LT(p.index, images.size()) << "element " << p.element;
    const host::Bitmap& image = images[p.index];
    EXPECT_EQ(std::make_tuple(image.number, image.image.width, image.image.height, image.bit_count),
              std::make_tuple(p.number, p.width, p.height, p.bit_count))
        << "element " << p.element << ", picture " << p.index;
  }
  for (const AreaRun& run : row->area_runs) {
    std::vector<uint32_t> words = Words(gauge.areas()[run.area].record, run.first + run.words.size());
    EXPECT_THAT(std::vector<uint32_t>(words.begin() + run.first, words.end()), ElementsAreArray(run.words))
        << "area " << run.area << ", words from " << run.first;
  }
  for (const Hit& h : row->hits) {
    host::AreaHit hit = gauge.HitTest(h.x, h.y);
    EXPECT_EQ(std::make_tuple(hit.area, hit.cursor, hit.help), std::make_tuple(h.area, h.cursor, h.help))
        << "at " << h.x << ", " << h.y;
  }
  if (row->more) row->more(gauge);
}

INSTANTIATE_TEST_SUITE_P(Modules, Records, ::testing::ValuesIn(ostrel::kPackModules), testing_support::ModuleTestName);

}  // namespace records_test
