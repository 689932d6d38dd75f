// The panel editor's three-way merge of gauge lines: see panel_merge.h.
#include "gaugebench/panel_merge.h"

#include <algorithm>
#include <set>

namespace bench {
namespace {

struct Place {
  int x = 0, y = 0, width = 0;   // width 0: not given
  bool operator==(const Place& o) const { return x == o.x && y == o.y && width == o.width; }
};

// A version's gauges by key, in its order.
struct Version {
  std::vector<std::string>                   order;
  std::map<std::string, Place>               places;
  std::map<std::string, int>                 index;   // into the window's gauges
  std::map<std::string, std::string>         lines;
};

// `line(i)`: the line of the window's gauge i.
template <class LineOf>
Version Keyed(const formats::PanelWindow& window, LineOf line) {
  Version v;
  std::map<std::string, int> seen;
  for (size_t i = 0; i < window.gauges.size(); ++i) {
    const formats::PanelGauge& g = window.gauges[i];
    int n = ++seen[g.name];
    std::string key = n == 1 ? g.name : g.name + "#" + std::to_string(n);
    v.order.push_back(key);
    v.places[key] = {g.x, g.y, g.width};
    v.index[key] = int(i);
    v.lines[key] = std::string(line(i));
  }
  return v;
}

std::optional<Place> Find(const Version& v, const std::string& key) {
  auto it = v.places.find(key);
  if (it == v.places.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> Line(const Version& v, const std::string& key) {
  auto it = v.lines.find(key);
  if (it == v.lines.end()) return std::nullopt;
  return it->second;
}

// The keys both hold, in the order of `v`.
std::vector<std::string> Common(const Version& v, const Version& other) {
  std::vector<std::string> out;
  for (const std::string& k : v.order)
    if (other.places.count(k)) out.push_back(k);
  return out;
}

std::string NameOf(const std::string& key) { return key.substr(0, key.find('#')); }

}  // namespace

PanelMerge MergePanelGauges(const formats::PanelFile& read_file, const formats::PanelWindow& read,
                            const formats::PanelWritten& mine,
                            const formats::PanelFile& disk_file, const formats::PanelWindow& disk,
                            const std::map<std::string, std::string>& choices) {
  auto in = [](const formats::PanelFile& file, const formats::PanelWindow& window) {
    return [&](size_t i) { return file.Text(window.gauges[i].line); };
  };
  const Version base = Keyed(read, in(read_file, read)), theirs = Keyed(disk, in(disk_file, disk));
  const Version ours = Keyed(mine.window, [&](size_t i) { return std::string_view(mine.lines[i]); });
  PanelMerge merge;

  // What each gauge becomes: its place, or none (taken off).
  std::map<std::string, std::optional<Place>> result;
  std::set<std::string> keys;
  for (const Version* v : {&base, &ours, &theirs}) keys.insert(v->order.begin(), v->order.end());
  for (const std::string& k : keys) {
    std::optional<Place> b = Find(base, k), m = Find(ours, k), t = Find(theirs, k);
    if (m == t || m == b) result[k] = t;
    else if (t == b) result[k] = m;
    else {
      merge.conflicts.push_back({k, Line(base, k), Line(ours, k), Line(theirs, k)});
      auto choice = choices.find(k);
      if (choice != choices.end() && choice->second == "mine") result[k] = m;
      else if (choice != choices.end() && choice->second == "disk") result[k] = t;
      else merge.unchosen.push_back(k), result[k] = t;
    }
  }

  // The order: the page's where only the page reordered what both hold.
  const bool page_reordered = Common(ours, base) != Common(base, ours);
  const bool disk_reordered = Common(theirs, base) != Common(base, theirs);
  std::vector<std::string> order;
  const Version& first = page_reordered && !disk_reordered ? ours : theirs;
  const Version& second = &first == &ours ? theirs : ours;
  for (const Version* v : {&first, &second})
    for (const std::string& k : v->order)
      if (result[k] && std::find(order.begin(), order.end(), k) == order.end()) order.push_back(k);

  for (const std::string& k : order) {
    const Place& p = *result[k];
    formats::PanelGaugeEdit e;
    auto at = theirs.index.find(k);
    e.source = at == theirs.index.end() ? -1 : at->second;
    e.name = NameOf(k);
    e.x = p.x, e.y = p.y;
    // The disk's line keeps its own width field when the width is the same.
    const bool same_width = e.source >= 0 && theirs.places.at(k).width == p.width;
    if (!same_width && p.width > 0) e.width = p.width;
    merge.gauges.push_back(std::move(e));
  }
  return merge;
}

}  // namespace bench
