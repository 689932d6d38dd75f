// The bench's table of the pack's gauges against the modules themselves:
// every module of the pack has its entry, and each entry's size is that of
// the module's own picture (the artwork's panel and the random panel take
// their sizes from it).
#include <gtest/gtest.h>

#include <string>

#include "gaugebench/bench.h"
#include "gaugebench/gauge_table.h"
#include "ostrel/modules.h"
#include "tests/support/module_path.h"
#include "tests/support/scratch_directory.h"

namespace bench_gauge_table_test {

TEST(BenchGaugeTable, HoldsEveryModuleAtItsOwnSize) {
  testing_support::ScratchDirectory scratch("bench_table_");
  bench::Bench::Options options;
  options.module_dir = testing_support::ModuleDir();
  bench::Bench b(options);
  ASSERT_EQ(b.gauges().size(), std::size(ostrel::kPackModules));
  for (const bench::Gauge& g : b.gauges()) {
    const bench::GaugeDescription* d = bench::DescribeGauge(g.name);
    ASSERT_NE(d, nullptr) << g.name;
    ASSERT_NE(g.module, nullptr) << g.name;
    EXPECT_EQ(d->width, g.module->width()) << g.name;
    EXPECT_EQ(d->height, g.module->height()) << g.name;
    EXPECT_FALSE(d->title.empty()) << g.name;
  }
  EXPECT_EQ(bench::DescribeGauge("Pelk.Ostrel_Nothing"), nullptr);
  // Where a gauge has controls, its group is the table's.
  for (const bench::ControlGroup& group : b.groups())
    EXPECT_EQ(group.title, bench::DescribeGauge(group.gauge)->title) << group.gauge;
}

}  // namespace bench_gauge_table_test
