// The gauge bench's model: the loaded gauges on their panel (bench.cpp;
// their pictures gauge_pictures.cpp), the panel editor (panel_editor.cpp,
// its merge panel_merge.h), the simulated aircraft (aircraft.cpp: the
// controls from the gauge table, failures, named variables, the key-event
// log's names), the climb (climb.cpp), the scene player (scene_player.cpp)
// and the boost table file (table.cpp).  Everything here runs on the
// server's one thread; the HTTP side (server.cpp) only calls in between two
// frames.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/files.h"
#include "host/host.h"
#include "host/scene.h"
#include "gaugebench/recorder.h"
#include "formats/panel_config.h"
#include "gaugebench/gauge_table.h"
#include "gaugebench/panel_merge.h"
#include "turvane_check/checker.h"

namespace bench {

// A request the bench refuses: the server answers 4xx with the message.
struct BadRequest : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A change refused because what it was made against is no longer so: the
// layout, changed by another page since (kLayout), or the file, changed on
// disk since the bench read it (kFile, with the gauge lines both changed).
struct Conflict : BadRequest {
  enum Reason { kLayout, kFile };
  Conflict(Reason why, const std::string& what, std::vector<PanelMergeConflict> lines = {})
      : BadRequest(what), reason(why), conflicts(std::move(lines)) {}
  Reason reason;
  std::vector<PanelMergeConflict> conflicts;
};

struct ControlGroup {
  std::string          gauge;     // module file name without suffix
  std::string          title;
  std::vector<Control> controls;
};

struct LoggedEvent {
  double      seconds;     // since the bench started
  uint64_t    frame;
  uint32_t    event, argument;
  bool        from_area;
  std::string gauge;       // the sender, "" when not known
};

struct Gauge {
  std::string           name;       // module file name without suffix
  std::string           path;
  host::Module*         module = nullptr;
  bool                  missing = false;
  std::string           error;      // the HostError that stopped it
  // Where the gauge's root image sits on the panel, and how large it is drawn.
  int                   x = 0, y = 0;
  double                scale = 1;
  host::Module::Bounds  bounds{};   // drawing bounds, gauge pixels
  // The picture on the panel: position and size in panel pixels.
  int                   px = 0, py = 0, pw = 0, ph = 0;
  std::string           drawn;      // what the last rendering depended on
  host::Image           raw;        // the host's last rendering
  host::Image           picture;    // at panel scale, over the panel
  uint64_t              version = 0;
};

// A warning about the boost table file, pointing at its line: the table
// checker's own.
using TableWarning = turvane_check::Warning;

struct ClimbPoint {
  double   altitude;
  uint16_t word;        // engine record word 52 after the gauge's frame
  bool     written;     // the gauge wrote it this frame
};

// The frames a scene's shot holds the panel still: a second at the panel's
// 18 frames a second.  A recording places its shots by the same count.
constexpr uint64_t kShotPause = 18;

// A scene played on the panel: the scene language's commands acting on the
// panel's own gauges, one frame's worth at a time.
struct Scene {
  std::string               name;
  scene::Script             script;
  size_t                    next = 0;         // the line to run next
  int                       waiting = 0;      // frames left of a "frames N"
  bool                      running = false;
  std::string               current_gauge;
  int                       zoom = 1;
  std::string               caption;          // the last shot's caption
  std::string               error;
  std::vector<std::string>  skipped;          // "line N: CMD skipped: only for pictures (why)"
};

class Bench {
 public:
  struct Options {
    std::string module_dir = ".";
    std::string panel_file;           // empty: the eight gauges side by side
    int         window = 0;
    int         repeat_frames = 4;
    std::vector<std::string> scenes;
    // Variables set before the gauges start, after the controls' own
    // starting values: a number, or a 32-bit integer (BCD radio words).
    struct StartValue { uint32_t token; double number; bool integer; };
    std::vector<StartValue> start_values;
  };

  explicit Bench(const Options& options);
  ~Bench();

  // One panel frame of every gauge that runs, then the climb and the scene.
  void Step();

  // The mouse, in panel pixels.
  struct Hit {
    int      gauge = -1;
    int      area = -1;
    int32_t  cursor = -1;
    uint32_t help = 0;
    int      gx = 0, gy = 0;   // the point in the gauge's own pixels
  };
  Hit HitTest(double x, double y) const;
  Hit Press(double x, double y);
  void Release();

  void SetControl(const std::string& id, double value);
  double ControlValue(const Control& c);
  void SetFailure(uint32_t key, bool active);

  void StartClimb(double from, double to, double step);

  // Starts the panel afresh, as a new bench without --set starts it: every
  // module loaded again, the controls at their starting values, no
  // failure, nothing held or selected, no climb.
  void RestartPanel();
  const std::vector<Options::StartValue>& start_values() const { return start_values_; }
  // The session recorded as a scene (recorder.h); the bench notes each
  // change it makes there while it records.
  Recorder recorder;
  void RunScene(size_t index, const std::string& how);   // "step", "run", "pause", "reset"

  // The boost table file as the gauge reads it, and its report.
  std::string TableText() const;
  std::string TableReport() const;
  // Why the table shown may not be the one loaded: the file was changed
  // after the gauge last wrote its report, that is after it last read the
  // file.  Empty when it was not.
  std::string TableHint() const;
  // The table file the gauge reads, in full, and whether it is there.
  std::string TablePath() const;
  bool TableExists() const;
  void WriteTable(const std::string& text);
  // The table checker's warnings for the file as it is now (first, why it
  // could not be read, if it could not).
  std::vector<TableWarning> TableWarnings() const;
  // The same for a text not saved (the page's editor as it is typed),
  // checked in memory: nothing is written.
  std::vector<TableWarning> CheckTableText(const std::string& text) const;

  const std::vector<Gauge>& gauges() const { return gauges_; }
  const std::vector<ControlGroup>& groups() const { return groups_; }
  const std::deque<LoggedEvent>& log() const { return log_; }
  uint64_t log_total() const { return log_total_; }
  std::vector<uint32_t> failure_keys() const;
  bool FailureActive(uint32_t key) const { return host_.FailureActive(key); }
  std::vector<std::pair<std::string, std::string>> NamedVariables() const;
  const std::vector<ClimbPoint>& climb() const { return climb_; }
  bool climbing() const { return climb_next_.has_value(); }
  const std::vector<Scene>& scenes() const { return scenes_; }
  host::Host& host() { return host_; }   // the simulator side, for the tests
  const host::Image& background() const { return background_; }
  int width() const { return background_.width; }
  int height() const { return background_.height; }
  uint64_t frame() const { return frame_; }
  // Bumped whenever something the page shows besides the frames changed.
  uint64_t revision() const { return revision_; }
  const std::string& panel_title() const { return title_; }
  // What the page should say about the layout ("" for nothing): why the
  // window is laid out as it is; it holds for as long as the bench runs.
  // A --panel file that does not exist yet is said first.
  const std::string& warning() const { return notice_; }
  // With --panel: the file as read, the window, its layout and the layout's
  // checks (overlaps, outside the window, missing modules, order); what the
  // reader kept without understanding it is in window().notes.
  const formats::PanelFile& panel_file() const { return panel_file_; }
  // A piece of the panel file (a gauge's name, a line) as the page shows it,
  // in UTF-8; and the page's text put back in the file's encoding, a
  // formats::TextError naming `line` when the encoding cannot hold it.
  std::string ShownText(std::string_view file_text) const;
  std::string FileText(std::string_view shown, size_t line) const;
  const formats::PanelWindow& window() const { return window_; }
  const formats::PanelLayout& layout() const { return layout_; }
  const std::vector<formats::PanelCheck>& layout_checks() const { return checks_; }

  // The panel editor (panel_editor.cpp), with --panel.  The window's gauges
  // as they stand now, each from the file's gauge `source` or new; the file
  // as a save would write it, and that window in it as the writer tells it
  // (each gauge with its line as written).
  bool editing_panel() const { return !panel_file_.path.empty(); }
  const std::string& module_folder() const { return module_dir_; }
  const std::vector<formats::PanelGaugeEdit>& panel_edits() const { return edits_; }
  const formats::PanelWritten& panel_written() const { return written_; }
  const formats::PanelWindow& panel_shown() const { return written_.window; }
  // What the file read held, for a save to tell whether it changed since.
  std::string PanelVersion() const;
  // Goes up by one whenever the live layout changes (a list applied, a
  // save, a reload, a window's size): a page's change names the one it was
  // made against, so that no page undoes another's without knowing.
  uint64_t layout_revision() const { return layout_revision_; }
  // Lays the window out as the list says: a gauge no longer listed is
  // unloaded, a new one loaded and started; when the gauges that stay change
  // their order, they all start again in the new order, as the simulator
  // starts them.  BadRequest when the list breaks the file's rules (the
  // panel stays as it was); Conflict (kLayout) when `revision` is given and
  // is not the layout's now.  The control groups follow the gauges.
  void EditPanel(const std::vector<formats::PanelGaugeEdit>& gauges, std::optional<uint64_t> revision = {});
  // Conflict (kLayout) when `revision` is given and is not the layout's now.
  void RequireLayoutRevision(std::optional<uint64_t> revision) const;
  // Writes the window's gauge lines as they stand into the file, the file
  // before kept beside it as FILE.bak (written first); every other line as
  // it was.  Conflict (kLayout) when `version` is not the file read or
  // `revision` not the layout's now; Conflict (kFile) when the file on disk
  // is not the file read (changed, made or removed since), with the gauge
  // lines both changed.  With `merge` (a choice, "mine" or "disk", for each
  // gauge line both changed), the live layout's gauge edits are put onto the
  // file as it is on disk now and saved (Conflict (kFile) again while a
  // conflict has no choice).  Returns the new version.
  std::string SavePanel(const std::string& version, std::optional<uint64_t> revision = {},
                        const std::map<std::string, std::string>* merge = nullptr);
  // Reads the file again and lays its window out.
  void ReloadPanel();
  // A window the file does not hold yet (the file did not exist): its title,
  // background bitmap and size_mm, as a save writes them.  BadRequest for
  // values the file cannot hold, or for a window the file has.
  void SetNewWindow(const formats::PanelNewWindow& window);
  const formats::PanelNewWindow& new_window() const { return fresh_; }
  // The --panel file did not exist when it was read: a new file, made by the first save.
  bool new_file() const { return editing_panel() && !panel_file_.exists; }
  // Bumped when the background picture changes (a new window's bitmap).
  uint64_t background_version() const { return background_version_; }
  static constexpr double kNewWindowMm = 512;
  static std::string EventName(uint32_t event);

 private:
  void LayOutDefault(const std::string& module_dir);
  void LayOutPanel(const std::string& file, int window, const std::string& module_dir);
  Gauge PanelGauge(const std::string& name);
  void ArrangePanel();
  void StartPanelGauge(Gauge& g);
  std::optional<host::Image> ReadPanelBitmap(const std::string& name);
  void KillPanelGauge(Gauge& g);
  // By value: a caller may hand in the members it replaces.
  void ApplyPanel(formats::PanelFile file, formats::PanelWindow window, std::vector<formats::PanelGaugeEdit> gauges);
  void LoadGauge(Gauge& g);
  void StartGauges();
  void Place(Gauge& g);
  void Compose(Gauge& g);
  std::string DrawnState(const Gauge& g) const;
  int  BoostGauge() const;
  // Runs one call into a gauge; a HostError stops that gauge with its
  // message, and the key events it sent are logged as its own.
  template <class Call> void Guard(Gauge& g, Call call);
  void TakeEvents(const std::string& gauge);
  void StepClimb();
  void FinishClimbStep();   // after the gauges' frame: what the boost gauge wrote
  void StepScene();
  void RunSceneLine(Scene& s);
  class SceneTarget;
  // The control groups of the gauges on the panel; a control new to the
  // page starts at its starting value (and, at the start, the --set values
  // after them).
  void BuildControls(bool at_start);

  host::Host               host_;
  std::vector<Gauge>       gauges_;
  std::vector<ControlGroup> groups_;
  std::deque<LoggedEvent>  log_;
  uint64_t                 log_total_ = 0;
  host::Image              background_;
  std::string              title_;
  formats::PanelFile          panel_file_;
  formats::PanelWindow        window_;
  formats::PanelLayout        layout_;
  std::string              notice_;
  std::vector<formats::PanelCheck> checks_;
  std::string              module_dir_;
  formats::PanelBitmap        bitmap_;
  std::vector<formats::PanelGaugeEdit> edits_;
  formats::PanelWritten       written_;
  formats::PanelNewWindow     fresh_;
  uint64_t                 background_version_ = 1;
  uint64_t                 frame_ = 0;
  uint64_t                 revision_ = 1;
  uint64_t                 layout_revision_ = 1;
  double                   started_;
  std::vector<ClimbPoint>  climb_;
  std::optional<double>    climb_next_;
  double                   climb_to_ = 0, climb_step_ = 0;
  std::vector<Scene>       scenes_;
  int                      held_gauge_ = -1;
  bool                     in_step_ = false;   // Step is running its scenes' lines
  std::filesystem::path    home_;     // the folder the bench was started in
  cli::EditSession         saves_;    // the table's and the panel's: each keeps its .bak of before the run
  std::vector<Options::StartValue> start_values_;
};

// The gauges of a module folder by their panel names (file names without
// the suffix), sorted; at most a few thousand.
std::vector<std::string> ModuleNames(const std::string& module_dir);

// Reads a .bmp file (a BITMAPFILEHEADER then the device-independent bitmap).
std::optional<host::Image> ReadBmp(const std::string& path, std::string& error);

template <class Call>
void Bench::Guard(Gauge& g, Call call) {
  if (!g.module || !g.error.empty()) return;
  try {
    call();
  } catch (const host::HostError& e) {
    g.error = e.what();
    ++revision_;
  }
  TakeEvents(g.name);
}

}  // namespace bench
