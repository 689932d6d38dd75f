// The bench's scene player: a scene's commands acting on the panel's own
// gauges, one frame's worth at a time.  See bench.h.
#include <string>

#include "cli/cli.h"
#include "gaugebench/bench.h"

namespace bench {

// A scene's commands on the panel.  The panel's gauges are loaded, installed
// and running from the start, its radio model attached, its files those of
// the folder the bench was started in; a shot is a pause of a second on the
// live panel with its caption.  What the panel cannot do is refused, at the
// scene's line, with the reason.
class Bench::SceneTarget final : public scene::Target {
 public:
  SceneTarget(Bench& bench, Scene& s) : bench_(bench), s_(s) {}

  bool HasGauge() const override { return Current() != nullptr; }
  void Module(const std::string& name) override {
    bool on_panel = false;
    for (const Gauge& g : bench_.gauges_) on_panel = on_panel || (g.name == name && g.module);
    if (!on_panel) throw cli::Error(name + " is not on this panel");
    s_.current_gauge = name;
  }
  // The bench started every gauge already; a scene's start is a fresh
  // initialisation, the way the scene's own first frames see the gauge.
  void Start() override { Initialize(); }
  void Install() override { Refuse("install", "the bench installs its gauges at start and keeps them installed"); }
  void Initialize() override { OnGauge([](host::Module& m) { m.Initialize(); }); }
  void Kill() override { Refuse("kill", "the bench keeps its gauges installed while it runs"); }
  void SetNumber(uint32_t token, double value) override {
    bench_.host_.SetNumber(token, value);
    ++bench_.revision_;
  }
  void SetInteger(uint32_t token, uint32_t value) override {
    bench_.host_.SetInteger(token, value);
    ++bench_.revision_;
  }
  void SetFailure(uint32_t key, bool active) override { bench_.host_.SetFailure(key, active); }
  void Selection(uint32_t selection) override { bench_.host_.selection = selection; }
  // The panel runs the frames, every gauge of it.
  void Frames(int count) override { s_.waiting = count; }
  void Click(int x, int y) override { OnGauge([&](host::Module& m) { m.Click(x, y); }); }
  void Press(int x, int y) override { OnGauge([&](host::Module& m) { m.Press(x, y); }); }
  void Release() override { OnGauge([](host::Module& m) { m.Release(); }); }
  // The panel stays at its scale; the shots' captions say the enlargement,
  // as gaugeview's do.
  void Zoom(int zoom) override { s_.zoom = zoom; }
  // Skipped before they come here (scene::Command::bench_skips).
  void Backdrop(bool) override {}
  void Simulator(const std::string&) override {}   // the radio model is attached from the start
  void Sandbox() override {}
  void Copy(const std::string&, const std::string&) override {}
  void Shot(const std::string& caption) override {
    CheckRecorded(bench_, s_);
    s_.caption = caption;
    if (s_.zoom > 1) s_.caption += (caption.empty() ? "(" : " (") + std::to_string(s_.zoom) + "x)";
    if (s_.running) s_.waiting = int(kShotPause);
  }

 private:
  Gauge* Current() const {
    for (Gauge& g : bench_.gauges_)
      if (g.name == s_.current_gauge && g.module) return &g;
    return nullptr;
  }
  template <class Call> void OnGauge(Call call) {
    Gauge& g = *Current();
    bench_.Guard(g, [&] { call(*g.module); });
  }
  [[noreturn]] static void Refuse(const char* command, const char* why) {
    throw cli::Error(std::string(command) + " is not for the bench: " + why);
  }

  Bench& bench_;
  Scene& s_;
};

// A command only pictures need is skipped, with a note, and the scene plays on.
void Bench::RunSceneLine(Scene& s) {
  const scene::Line& line = s.script.lines[s.next++];
  if (line.command->bench_skips) {
    s.skipped.push_back("line " + std::to_string(line.number) + ": " + line.command->name +
                        " skipped: only for pictures (" + line.command->bench_skips + ")");
    return;
  }
  SceneTarget target(*this, s);
  scene::Run(s.script, line, target);
  // Lines that Step runs come before its frame: after the frame before.
  recorder.SceneLine(frame_ - (in_step_ ? 1 : 0), s.current_gauge, line.command->name, line.args);
}

void Bench::RunScene(size_t index, const std::string& how) {
  if (index >= scenes_.size()) throw BadRequest("no scene " + std::to_string(index));
  Scene& s = scenes_[index];
  const size_t length = s.script.lines.size();
  if (how == "run") {
    if (s.next >= length) s.next = 0, s.error.clear(), s.skipped.clear();
    // A recorded session plays on the panel started afresh, as it was recorded.
    if (s.next == 0 && IsRecording(s.script.text)) RestartPanel();
    s.running = true;
  } else if (how == "pause") {
    s.running = false;
  } else if (how == "step") {
    s.running = false;
    if (s.next >= length) s.next = 0, s.error.clear(), s.skipped.clear();
    s.waiting = 0;
    // One command; "frames N" runs its frames at once.
    if (s.next < length) {
      try {
        RunSceneLine(s);
        if (s.waiting > 0) recorder.Unsaid("a scene's frames stepped on one gauge alone");
        while (s.waiting > 0) {
          --s.waiting;
          for (Gauge& g : gauges_)
            if (g.name == s.current_gauge) Guard(g, [&] { g.module->Frame(); });
        }
      } catch (const std::exception& e) {
        s.error = e.what();
      }
    }
  } else {
    throw BadRequest("a scene runs, pauses or steps, not " + how);
  }
  ++revision_;
}

// Runs scene commands until one takes time: "frames N" waits N panel frames
// (the panel runs them), "shot" pauses for a look of one second.
void Bench::StepScene() {
  for (Scene& s : scenes_) {
    if (!s.running) continue;
    // The frame of this step is one of those a line waits: "frames N" runs
    // N panel frames before the next line, as in gaugeview.
    if (s.waiting > 0) {
      if (--s.waiting == 0 && s.next >= s.script.lines.size()) s.running = false;
      continue;
    }
    try {
      while (s.next < s.script.lines.size() && s.waiting == 0) RunSceneLine(s);
      if (s.waiting > 0) --s.waiting;
    } catch (const std::exception& e) {
      s.error = e.what();
      s.running = false;
    }
    if (s.next >= s.script.lines.size() && s.waiting == 0) s.running = false;
    ++revision_;
  }
}


}  // namespace bench
