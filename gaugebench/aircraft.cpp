// The simulated aircraft the bench's gauges read: the controls of the page
// (from the gauge table, gauge_table.h), the failures, the named variables
// and the names of the key events.  See bench.h.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "gaugebench/bench.h"

namespace bench {
namespace {

// The radio compass frequency in kHz as the two BCD words the radio keeps:
// 0x10 hundreds, tens, units; 0x12 thousands and tenths.
void FrequencyWords(double khz, uint32_t& main, uint32_t& extension) {
  // Works in tenths of a kHz as a whole number, rounded rather than cut so that a binary fraction
  // just under a tenth doesn't lose it. 1234.5 gives 12345, digits 1 2 3 4 5, so main becomes
  // 0x234 and extension 0x105.
  long tenths = std::lround(khz * 10);
  int digits[5];  // thousands, hundreds, tens, units, tenths
  // Filled from the last digit back; a sixth digit, from 10000 kHz up, would be dropped.
  for (int i = 4; i >= 0; --i) digits[i] = int(tenths % 10), tenths /= 10;
  main = uint32_t(digits[1] << 8 | digits[2] << 4 | digits[3]);
  extension = uint32_t(digits[0] << 8 | digits[4]);
}

// The inverse of FrequencyWords: 0x234 and 0x105 give 1000 + 200 + 30 + 4 + 0.5 = 1234.5.
double FrequencyOf(uint32_t main, uint32_t extension) {
  // A nibble of 0xA to 0xF is no decimal digit and counts as 9, so the result stays within 0 to
  // 9999.9 whatever the words hold.
  auto d = [](uint32_t w, int shift) { return std::min<uint32_t>((w >> shift) & 0xF, 9); };
  return d(extension, 8) * 1000 + d(main, 8) * 100 + d(main, 4) * 10 + d(main, 0) + d(extension, 0) / 10.0;
}

}  // namespace

// ---- names -------------------------------------------------------------------------

std::string Bench::EventName(uint32_t event) {
  static const std::map<uint32_t, const char*> names = {
      {0x10070, "radio compass hundreds up"},     {0x10071, "radio compass tens up"},
      {0x10072, "radio compass units up"},        {0x10082, "radio compass hundreds down"},
      {0x10083, "radio compass tens down"},       {0x10084, "radio compass units down"},
      {0x10136, "radio compass ident"},           {0x100ff, "autopilot master (sent while on)"},
      {0x10100, "autopilot master (sent while off)"},
      {0x100bd, "autopilot button pair, first"},  {0x100be, "autopilot button pair, second"},
      {0x10117, "autopilot hold pair, first"},    {0x10118, "autopilot hold pair, second"},
      {0x10157, "autopilot dial, right half"},    {0x10158, "autopilot dial, left half"},
  };
  auto it = names.find(event);
  // An event not in the table gives an empty name, not an error.
  return it == names.end() ? "" : it->second;
}


// The control groups of the gauges on the panel, from the gauge table, each
// gauge's once.
void Bench::BuildControls(bool at_start) {
  // Ids on the page before the rebuild, which keep their values. RestartPanel empties groups_
  // first, so there every control counts as new.
  std::set<std::string> before;
  for (const ControlGroup& group : groups_)
    for (const Control& c : group.controls) before.insert(c.id);
  groups_.clear();
  std::set<std::string> seen;
  for (const Gauge& g : gauges_) {
    // The module test comes first, so an entry that failed to load doesn't use up its name in
    // `seen`.
    if (!g.module || !seen.insert(g.name).second) continue;
    const GaugeDescription* d = DescribeGauge(g.name);
    if (!d || d->controls.empty()) continue;
    groups_.push_back({g.name, d->title, d->controls});
  }
  // Starting values, each token once; the controls the page had keep theirs.
  for (const ControlGroup& group : groups_)
    for (const Control& c : group.controls)
      if (before.insert(c.id).second) {
        // Written straight to the host, because SetControl refuses read-only controls. SetControl
        // looks ids up in groups_, so the groups have to be complete before this loop.
        if (c.read_only) host_.SetEngineWord(c.token, uint16_t(c.initial));
        else SetControl(c.id, c.initial);
      }
  // The start values go in last, so they override a control's initial value for the same token.
  // They are set by token, without SetControl's range check.
  if (!at_start) return;
  for (const Options::StartValue& v : start_values_) {
    if (v.integer) host_.SetInteger(v.token, uint32_t(v.number));
    else host_.SetNumber(v.token, v.number);
  }
}

double Bench::ControlValue(const Control& c) {
  switch (c.kind) {
    case ControlKind::kFrequency: return FrequencyOf(host_.Integer(0x10), host_.Integer(0x12));
    case ControlKind::kEngineWord: return host_.EngineWord(c.token);
    default: return host_.Number(c.token) / c.factor;
  }
}

// Every check comes before the first write, so a refused value leaves the aircraft as it was.
void Bench::SetControl(const std::string& id, double value) {
  const Control* found = nullptr;
  for (const ControlGroup& group : groups_)
    for (const Control& c : group.controls)
      if (c.id == id) found = &c;
  if (!found) throw BadRequest("no control " + id);
  const Control& c = *found;
  if (c.read_only) throw BadRequest(c.label + " is written by the gauge, not set");
  // NaN has to be caught here: both comparisons of the range check are false for it, so it would
  // pass.
  if (!std::isfinite(value)) throw BadRequest(c.label + ": not a finite number");
  if (value < c.min || value > c.max) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: %g is outside %g to %g", c.label.c_str(), value, c.min, c.max);
    throw BadRequest(text);
  }
  switch (c.kind) {
    // The page's unit times the factor is what the host stores; ControlValue divides by it again.
    case ControlKind::kNumber: host_.SetNumber(c.token, value * c.factor); break;
    case ControlKind::kSwitch: host_.SetNumber(c.token, value != 0 ? 1.0 : 0.0); break;
    case ControlKind::kFrequency: {
      uint32_t main, extension;
      FrequencyWords(value, main, extension);
      host_.SetInteger(0x10, main);
      host_.SetInteger(0x12, extension);
      break;
    }
    // The cast drops a fraction: 12.7 is stored as 12.
    case ControlKind::kEngineWord: host_.SetEngineWord(c.token, uint16_t(value)); break;
  }
  // The recorder is given the value in the control's own unit, not the scaled or BCD form stored
  // above.
  recorder.Control(*this, c, value);
  ++revision_;
}

std::vector<uint32_t> Bench::failure_keys() const {
  std::vector<uint32_t> keys;
  for (const Gauge& g : gauges_) {
    // Only installed gauges are asked, so the list can change as gauges start, stop or are
    // replaced.
    if (!g.module || !g.module->installed()) continue;
    for (const host::Element* e : g.module->elements())
      for (const frame::FailureRecord& f : e->failures())
        if (std::find(keys.begin(), keys.end(), f.key) == keys.end()) keys.push_back(f.key);
  }
  // Sorted, so the order doesn't depend on where the gauges stand on the panel.
  std::sort(keys.begin(), keys.end());
  return keys;
}

void Bench::SetFailure(uint32_t key, bool active) {
  std::vector<uint32_t> keys = failure_keys();
  // Only a key some installed gauge has is accepted; the list is built anew on each call.
  if (std::find(keys.begin(), keys.end(), key) == keys.end())
    throw BadRequest("no loaded gauge has failure key " + std::to_string(key));
  host_.SetFailure(key, active);
  recorder.Note(frame_, "", {"failure " + std::to_string(key) + (active ? " on" : " off")});
  ++revision_;
}

std::vector<std::pair<std::string, std::string>> Bench::NamedVariables() const {
  // The host answers by name; the names worth asking for are those the
  // loaded gauges share.
  static const char* const names[] = {"ostrel_adf_crank_pos"};
  std::vector<std::pair<std::string, std::string>> out;
  for (const char* name : names)
    if (const host::NamedVariable* v = host_.FindNamed(name)) {
      std::string owner;
      for (const Gauge& g : gauges_)
        if (g.module == v->owner) owner = g.name;
      char text[96];
      uint32_t word = 0;
      // Copied bytewise, so the address needs no particular alignment; the four bytes are shown as
      // an unsigned number, with the type beside it.
      std::memcpy(&word, v->address, sizeof word);
      std::snprintf(text, sizeof text, "%u (type 0x%x, from %s)", word, v->type, owner.c_str());
      out.emplace_back(name, text);
    }
  return out;
}


}  // namespace bench
