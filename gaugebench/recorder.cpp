// A bench session recorded as a scene: see recorder.h.
#include "gaugebench/recorder.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>

#include <zlib.h>

#include "cli/cli.h"
#include "gaugebench/bench.h"

namespace bench {
using cli::Hex;

namespace {

constexpr const char* kChecksumMark = "# bench picture crc32 ";
constexpr const char* kHeadLine = "# A session on the gauge bench, recorded as a scene.";

std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

}  // namespace

host::Image PanelPicture(const Bench& bench) {
  host::Image panel = bench.background();
  for (const Gauge& g : bench.gauges()) host::Blit(panel, g.picture, g.px, g.py, false);
  return panel;
}

uint32_t PanelChecksum(const Bench& bench) {
  const host::Image panel = PanelPicture(bench);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(panel.pixels.data()), uInt(panel.pixels.size() * sizeof(host::Rgb)));
  return uint32_t(crc);
}

bool RecordedChecksum(const std::string& line, uint32_t& checksum) {
  const size_t at = line.find(kChecksumMark);
  if (at == std::string::npos) return false;
  // Eight hexadecimal digits.
  uint32_t value = 0;
  size_t i = at + std::string(kChecksumMark).size();
  for (int digits = 0; digits < 8; ++digits, ++i) {
    const char c = i < line.size() ? line[i] : '\0';
    const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) return false;
    value = value << 4 | uint32_t(v);
  }
  checksum = value;
  return true;
}

bool IsRecording(const std::vector<std::string>& text) { return !text.empty() && text[0] == kHeadLine; }

void CheckRecorded(const Bench& bench, const Scene& s) {
  if (s.next == 0 || s.next > s.script.lines.size()) return;
  const size_t number = size_t(s.script.lines[s.next - 1].number);
  uint32_t recorded = 0;
  const std::vector<std::string>& text = s.script.text;
  if (number > text.size() || !RecordedChecksum(text[number - 1], recorded)) return;
  const uint32_t now = PanelChecksum(bench);
  if (now == recorded) return;
  char what[160];
  std::snprintf(what, sizeof what, "the panel drawn here (crc32 %08" PRIx32 ") is not the one the bench drew when it "
                "recorded the scene (crc32 %08" PRIx32 ")", now, recorded);
  throw cli::Error(what);
}

void Recorder::Begin(Bench& bench, const std::string& panel) {
  // What the user set, as the host holds it, to set again once the panel
  // has started afresh.
  struct Value { uint32_t token; double number; uint32_t integer; bool is_integer; std::string label; };
  std::vector<Value> values;
  std::map<uint32_t, bool> seen;
  std::vector<std::string> engine;
  host::Host& host = bench.host();
  for (const ControlGroup& group : bench.groups())
    for (const bench::Control& c : group.controls) {
      if (c.kind == ControlKind::kEngineWord) {
        if (!c.read_only && host.EngineWord(c.token) != uint16_t(c.initial)) engine.push_back(c.label);
        continue;
      }
      std::vector<uint32_t> tokens = {c.token};
      if (c.kind == ControlKind::kFrequency) tokens = {0x10, 0x12};
      for (uint32_t t : tokens) {
        if (seen[t]) continue;
        seen[t] = true;
        if (c.kind == ControlKind::kFrequency) values.push_back({t, 0, host.Integer(t), true, c.label});
        else values.push_back({t, host.Number(t), 0, false, c.label + (c.unit.empty() ? "" : ", " + c.unit)});
      }
    }
  // The --set values, where no control holds them.
  for (const Bench::Options::StartValue& v : bench.start_values()) {
    if (seen[v.token]) continue;
    seen[v.token] = true;
    if (v.integer) values.push_back({v.token, 0, host.Integer(v.token), true, "given with --set-int"});
    else values.push_back({v.token, host.Number(v.token), 0, false, "given with --set"});
  }
  std::vector<uint32_t> failures;
  for (uint32_t key : bench.failure_keys())
    if (bench.FailureActive(key)) failures.push_back(key);
  const uint32_t selection = host.selection;

  bench.RestartPanel();
  *this = Recorder();
  active_ = true;
  begun_ = bench.frame();
  head_ = std::string(kHeadLine) + "\n"
          "# The panel: " + panel + ".\n"
          "# The panel started afresh when the recording began; each line runs at the\n"
          "# frame the bench ran it, and each shot's comment is a checksum of the\n"
          "# panel the bench drew there, which gaugeview --bench checks.\n";
  if (host.repeat_interval != Bench::Options{}.repeat_frames)
    head_ += "# A held mouse area repeats every " + std::to_string(host.repeat_interval) +
             " frames, as here: gaugeview --bench --repeat-frames " + std::to_string(host.repeat_interval) + ".\n";
  // The scene's frames and shots need a gauge named, though they run the
  // whole panel.
  std::vector<std::string> lines;
  for (const Gauge& g : bench.gauges())
    if (g.module) {
      lines.push_back("module " + g.name);
      current_ = g.name;
      break;
    }
  for (const Value& v : values) {
    if (v.is_integer) host.SetInteger(v.token, v.integer), lines.push_back("set-int " + Hex(v.token) + " " + Hex(v.integer, 4));
    else host.SetNumber(v.token, v.number), lines.push_back("set " + Hex(v.token) + " " + Number(v.number));
    lines.back() += "   # " + v.label;
  }
  // Through the host, as the values above: the bench's own SetFailure notes the line too.
  for (uint32_t key : failures) host.SetFailure(key, true), lines.push_back("failure " + std::to_string(key) + " on");
  if (selection) host.selection = selection, lines.push_back("selection " + Hex(selection));
  for (const std::string& label : engine) Unsaid(label + " as set before the recording (the engine record)");
  steps_.push_back({begun_, {}});
  Note(begun_, "", lines);
}

void Recorder::Note(uint64_t frame, const std::string& gauge, const std::vector<std::string>& lines) {
  if (!active_ || lines.empty()) return;
  if (steps_.empty() || steps_.back().frame != frame) {
    Step step{frame, {}};
    // A shot a second before, where a second has passed since the last
    // change: the panel as the user saw it then.
    const uint64_t before = steps_.empty() ? 0 : steps_.back().frame;
    if (!steps_.empty() && frame - before > kShotPause)
      for (const auto& [f, crc] : recent_)
        if (f == frame - kShotPause) step.shot = true, step.checksum = crc;
    steps_.push_back(std::move(step));
  }
  Step& step = steps_.back();
  if (!gauge.empty() && gauge != current_) {
    step.lines.push_back("module " + gauge);
    current_ = gauge;
  }
  step.lines.insert(step.lines.end(), lines.begin(), lines.end());
}

void Recorder::Control(Bench& bench, const bench::Control& c, double value) {
  if (!active_) return;
  const uint64_t frame = bench.frame();
  switch (c.kind) {
    case ControlKind::kNumber: return Note(frame, "", {"set " + Hex(c.token) + " " + Number(value * c.factor)});
    case ControlKind::kSwitch: return Note(frame, "", {"set " + Hex(c.token) + (value != 0 ? " 1" : " 0")});
    case ControlKind::kFrequency:   // the two words the bench made of it
      return Note(frame, "", {"set-int 0x10 " + Hex(bench.host().Integer(0x10), 4),
                              "set-int 0x12 " + Hex(bench.host().Integer(0x12), 4)});
    case ControlKind::kEngineWord: return Unsaid(c.label + " (a word of the engine record)");
  }
}

void Recorder::SceneLine(uint64_t frame, const std::string& gauge, const std::string& command,
                         const std::vector<std::string>& args) {
  if (!active_) return;
  // The frames and the shots' pauses are the recording's own; the rest
  // changes nothing on the panel (zoom, backdrop, the radio model) or is
  // written as it picks (module).
  static const char* const kLeftOut[] = {"frames", "shot", "zoom", "backdrop", "simulator", "module"};
  for (const char* name : kLeftOut)
    if (command == name) return;
  std::string line = command;
  for (const std::string& a : args) line += " " + a;
  static const char* const kOnGauge[] = {"start", "initialize", "click", "press", "release"};
  bool on_gauge = false;
  for (const char* name : kOnGauge) on_gauge = on_gauge || command == name;
  Note(frame, on_gauge ? gauge : "", {line + "   # from a scene"});
}

void Recorder::Unsaid(const std::string& what) {
  if (active_ && std::find(unsaid_.begin(), unsaid_.end(), what) == unsaid_.end()) unsaid_.push_back(what);
}

void Recorder::Frame(const Bench& bench) {
  if (!active_) return;
  recent_.emplace_back(bench.frame(), PanelChecksum(bench));
  while (recent_.size() > kShotPause + 2) recent_.pop_front();
}

uint64_t Recorder::frames(const Bench& bench) const { return active_ ? bench.frame() - begun_ : 0; }

// A line noted at the bench's frame f runs, played on a new bench, before
// the frame f - begun + 1 of the scene (the scene's first lines run before
// its first frame); "frames N" puts the next line N frames later, and a
// shot pauses for a second of them.
std::string Recorder::Finish(const Bench& bench) {
  std::string text = head_;
  if (!unsaid_.empty()) {
    text += "# Not in this scene (the scene language cannot say it):\n";
    for (const std::string& what : unsaid_) text += "#   " + what + "\n";
  }
  text += "\n";
  uint64_t at = begun_;
  auto shot = [&](uint64_t frame, uint32_t checksum) {
    char line[96];
    std::snprintf(line, sizeof line, "shot frame %" PRIu64 "   %s%08" PRIx32 "\n", frame - begun_, kChecksumMark,
                  checksum);
    text += line;
  };
  for (const Step& step : steps_) {
    uint64_t gap = step.frame - at;
    if (step.shot) {
      if (gap > kShotPause) text += "frames " + std::to_string(gap - kShotPause) + "\n";
      shot(step.frame - kShotPause, step.checksum);
    } else if (gap > 0) {
      text += "frames " + std::to_string(gap) + "\n";
    }
    for (const std::string& line : step.lines) text += line + "\n";
    at = step.frame;
  }
  if (bench.frame() > at) text += "frames " + std::to_string(bench.frame() - at) + "\n";
  shot(bench.frame(), PanelChecksum(bench));
  active_ = false;
  return text;
}

}  // namespace bench
