// A bench session recorded as a scene.  Record starts the panel afresh, as
// a new bench starts it (every module loaded again), with what the user had
// set put back at once; from then on the bench notes every change it makes
// for the user, at the frame it makes it, as scene lines: controls,
// failures, presses and releases on mouse areas, the lines a scene played
// meanwhile runs, a table loaded into the boost gauge.  What the scene
// language cannot say (a climb, the engine record's words, a scene stepped
// gauge by gauge, a layout edit) is noted apart, for the page to show.
//
// The scene it writes runs the same lines at the same frames when it is
// played on a new bench's panel (gaugebench --scene, gaugeview --bench), and
// takes a shot a second before each change and at Stop, each shot line
// carrying a checksum of the panel the bench drew there:
//
//   shot frame 120   # bench picture crc32 1a2b3c4d
//
// gaugeview --bench checks its own pictures against them.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "host/image.h"

namespace bench {

class Bench;
struct Control;

// The panel as the bench's page shows it: the background with every
// gauge's picture in its place.
host::Image PanelPicture(const Bench& bench);
uint32_t PanelChecksum(const Bench& bench);

// The checksum a shot line carries ("" and false when it carries none).
bool RecordedChecksum(const std::string& line, uint32_t& checksum);
// Whether a scene's lines are a recording's (its first line says so).
bool IsRecording(const std::vector<std::string>& text);
struct Scene;
// At a shot of a scene the bench plays: a cli::Error when its line carries
// a checksum and the panel now is another.
void CheckRecorded(const Bench& bench, const Scene& scene);

class Recorder {
 public:
  bool active() const { return active_; }

  // Starts recording: the panel starts afresh and what the user had set
  // (controls, failures, the selection) is set again, as the scene's
  // first lines.  `panel` says in the scene's head which panel it is for.
  void Begin(Bench& bench, const std::string& panel);
  // A change, as scene lines, on `gauge` ("" for a line that needs none).
  void Note(uint64_t frame, const std::string& gauge, const std::vector<std::string>& lines);
  // A control just set to `value` (in its unit), as its scene lines.
  void Control(Bench& bench, const bench::Control& control, double value);
  // A line a scene played on the panel ran, on `gauge` (the scene's current).
  void SceneLine(uint64_t frame, const std::string& gauge, const std::string& command, const std::vector<std::string>& args);
  // What cannot be said, once for each kind.
  void Unsaid(const std::string& what);
  // After every frame of the bench while recording.
  void Frame(const Bench& bench);
  // Stops: the scene, up to the panel as it is now.
  std::string Finish(const Bench& bench);

  const std::vector<std::string>& unsaid() const { return unsaid_; }
  // Frames since the recording began.
  uint64_t frames(const Bench& bench) const;

 private:
  struct Step {
    uint64_t frame;                  // the bench's frame count when it happened
    std::vector<std::string> lines;  // "module X" lines included
    bool shot = false;               // a shot a second before it
    uint32_t checksum = 0;           // of that shot's picture
  };
  bool active_ = false;
  uint64_t begun_ = 0;               // the bench's frame count at Begin
  std::string head_, current_;
  std::vector<Step> steps_;
  std::vector<std::string> unsaid_;
  std::deque<std::pair<uint64_t, uint32_t>> recent_;   // the last frames' checksums
};

}  // namespace bench
