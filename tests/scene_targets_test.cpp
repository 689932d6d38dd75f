// One table of scene commands run against both sides that speak the scene
// language: gaugeview's pictures (modules loaded by the scene, shots drawn)
// and the gauge bench's live panel (its gauges loaded and running).  Each
// does what a command says, or refuses it at its line with the reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "cli/cli.h"
#include "gaugebench/bench.h"
#include "gaugeview/pictures.h"
#include "host/scene.h"
#include "tests/support/module_path.h"
#include "tests/support/scratch_directory.h"

namespace scene_targets_test {

namespace fs = std::filesystem;

// What a scene left behind: its error ("" when every line ran), the host
// and the last shot's caption.
struct Outcome {
  std::string error;
  host::Host* host = nullptr;
  std::string caption;
};

struct Case {
  const char* scene;
  const char* gaugeview;   // "" runs; otherwise a part of the error
  const char* bench;
  std::function<void(const Outcome&)> check;   // on both, when it ran
  const char* bench_note = "";                 // a part of the bench's note of a skipped line
};

const Case kCases[] = {
  {"module Pelk.Ostrel_MPH\nstart\nset 0x3d nan\nframes 2\n", "", "",
   [](const Outcome& o) { EXPECT_TRUE(std::isnan(o.host->Number(0x3d))); }},
  {"set-int 0x10 0x0345\nselection 3\nfailure 7 on\n", "", "",
   [](const Outcome& o) {
     EXPECT_EQ(o.host->Integer(0x10), 0x345u);
     EXPECT_EQ(o.host->selection, 3u);
     EXPECT_TRUE(o.host->FailureActive(7));
   }},
  {"module Pelk.Ostrel_MPH\nstart\nclick 50 50\npress 50 50\nframes 1\nrelease\ninitialize\n", "", "", nullptr},
  {"zoom 3\nbackdrop panel\nsimulator adf\nmodule Pelk.Ostrel_MPH\nstart\nshot at rest\n", "", "",
   [](const Outcome& o) { EXPECT_EQ(o.caption, "at rest (3x)"); }, "line 2: backdrop skipped"},
  {"frames 2\n", ":1: frames needs a gauge", ":1: frames needs a gauge", nullptr},
  {"shot early\n", ":1: shot needs a gauge", ":1: shot needs a gauge", nullptr},
  {"module Pelk.Ostrel_Nonesuch\n", ":1: ", ":1: Pelk.Ostrel_Nonesuch is not on this panel", nullptr},
  {"module Pelk.Ostrel_MPH\ninstall\n", "", ":2: install is not for the bench", nullptr},
  {"module Pelk.Ostrel_MPH\nstart\nkill\n", "", ":3: kill is not for the bench", nullptr},
  {"backdrop black\n", "", "", nullptr, "line 1: backdrop skipped: only for pictures (the bench's gauges stand"},
  {"sandbox\n", "", "", nullptr, "line 1: sandbox skipped: only for pictures (the bench's gauges read their files"},
  {"copy source.txt copied/source.txt\n", "", "", nullptr, "line 1: copy skipped: only for pictures (the bench writes"},
};

// The variable the temporary folder is taken from, and setting it for this
// process (the Windows call, which the C run-time's own copy follows).
#if defined(_WIN32)
constexpr const char* kTempVariable = "TMP";
void SetVariable(const char* name, const std::string& value) {
  SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
  _putenv_s(name, value.c_str());
}
#else
constexpr const char* kTempVariable = "TMPDIR";
void SetVariable(const char* name, const std::string& value) {
  if (value.empty()) unsetenv(name);
  else setenv(name, value.c_str(), 1);
}
#endif

Outcome RunOnPictures(const std::string& file, std::unique_ptr<gaugeview::Pictures>& pictures) {
  Outcome outcome;
  scene::Script script = scene::Read(file);
  pictures = std::make_unique<gaugeview::Pictures>(fs::path(file).parent_path(), testing_support::ModuleDir());
  try {
    for (const scene::Line& line : script.lines) scene::Run(script, line, *pictures);
  } catch (const cli::Error& e) {
    outcome.error = e.what();
  }
  outcome.host = &pictures->host();
  if (!pictures->shots().empty()) outcome.caption = pictures->shots().back().caption;
  return outcome;
}

TEST(SceneTargets, GaugeviewAndTheBenchTakeTheSameCommandsOrSayWhyNot) {
  testing_support::ScratchDirectory scratch("scene_targets_");
  std::ofstream(scratch.path() / "source.txt") << "copied\n";
  std::vector<std::string> files;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    files.push_back((scratch.path() / ("case" + std::to_string(i) + ".scene")).string());
    std::ofstream(files.back()) << kCases[i].scene;
  }
  // A module file is loaded once at a time: gaugeview's side first, each
  // scene with a host of its own, then the bench with every gauge.
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(std::string("gaugeview: ") + c.scene);
    std::unique_ptr<gaugeview::Pictures> pictures;
    Outcome o = RunOnPictures(files[i], pictures);
    if (*c.gaugeview) {
      EXPECT_NE(o.error.find(files[i] + c.gaugeview), std::string::npos) << o.error;
    } else {
      EXPECT_EQ(o.error, "");
      if (c.check) c.check(o);
    }
  }
  bench::Bench::Options options;
  options.module_dir = testing_support::ModuleDir();
  options.scenes = files;
  bench::Bench bench(options);
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(std::string("bench: ") + c.scene);
    const bench::Scene* s = &bench.scenes()[i];
    do bench.RunScene(i, "step");
    while (s->error.empty() && s->next < s->script.lines.size());
    Outcome o{s->error, &bench.host(), s->caption};
    std::string notes;
    for (const std::string& n : s->skipped) notes += n + "\n";
    if (*c.bench_note) EXPECT_NE(notes.find(c.bench_note), std::string::npos) << notes;
    else EXPECT_EQ(notes, "");
    if (*c.bench) {
      EXPECT_NE(o.error.find(files[i] + c.bench), std::string::npos) << o.error;
    } else {
      EXPECT_EQ(o.error, "");
      if (c.check) c.check(o);
    }
  }
  EXPECT_TRUE(fs::exists(scratch.path() / "copied" / "source.txt")) << "gaugeview's copy";
}

// Every scene the pack ships (tools/scenes/ in the archive) plays on the
// bench's default panel to its end, as the bench plays it: run, then frame
// after frame.  Nothing is copied into the bench's folder.
TEST(SceneTargets, EveryShippedScenePlaysInTheBenchToItsEnd) {
  testing_support::ScratchDirectory scratch("scene_targets_");
  std::vector<std::string> files;
  for (const auto& folder : fs::directory_iterator(testing_support::SourcePath("gauges")))
    if (folder.is_directory())
      for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.path().extension() == ".scene") files.push_back(entry.path().string());
  ASSERT_GE(files.size(), 5u);
  bench::Bench::Options options;
  options.module_dir = testing_support::ModuleDir();
  options.scenes = files;
  bench::Bench bench(options);
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    bench.RunScene(i, "run");
    for (int frame = 0; frame < 100000 && bench.scenes()[i].running; ++frame) bench.Step();
    const bench::Scene& s = bench.scenes()[i];
    EXPECT_EQ(s.error, "");
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.next, s.script.lines.size());
  }
  EXPECT_FALSE(fs::exists("gauges/turvane.cfg"));
}

// A scene the language refuses stops the bench from starting, at its line.
TEST(SceneTargets, TheBenchRefusesAMalformedSceneAtStart) {
  testing_support::ScratchDirectory scratch("scene_targets_");
  const std::string file = (scratch.path() / "bad.scene").string();
  std::ofstream(file) << "module Pelk.Ostrel_MPH\nflap 3\n";
  bench::Bench::Options options;
  options.module_dir = testing_support::ModuleDir();
  options.scenes = {file};
  try {
    bench::Bench bench(options);
    FAIL() << "the bench took the scene";
  } catch (const cli::Error& e) {
    EXPECT_NE(std::string(e.what()).find(file + ":2: unknown command flap"), std::string::npos) << e.what();
  }
}

// A copy's destination is a plain relative path below the current folder,
// by the same rule in both builds.
TEST(SceneTargets, CopyWritesOnlyByAPlainRelativePathBelowTheFolder) {
  struct Case { const char* dest; const char* problem; };
  const Case cases[] = {
    {"turvane.cfg", ""},
    {"gauges/turvane.cfg", ""},
    {"gauges\\turvane.cfg", ""},
    {"a/./b.cfg", ""},
    {"console.txt", ""},                 // a device's name only begins it
    {"com10", ""},
    {"nul_table.cfg", ""},
    {"..cfg", ""},
    {"../f", "climbs out"},
    {"x/../../f", "climbs out"},
    {"x/..", "climbs out"},
    {"x\\..\\..\\f", "climbs out"},
    {"x/.. /f", "ending in a dot or a space"},  // Windows reads ".. " and "..." as ".."
    {"x/.../f", "ending in a dot or a space"},
    {"f.", "ending in a dot or a space"},
    {"/f", "root"},
    {"\\f", "root"},
    {"\\\\server\\share\\f", "root"},
    {"C:f", "drive or a stream"},
    {"C:\\f", "drive or a stream"},
    {"f:stream", "drive or a stream"},
    {"gauges/", "folder"},
    {".", "folder"},
    {"CON", "device"},
    {"nul", "device"},
    {"NUL.txt", "device"},
    {"gauges/Aux.cfg", "device"},
    {"COM1", "device"},
    {"lpt9.log", "device"},
    {"com\xc2\xb9", "device"},
    {"CON .log", "device"},
    {"conout$", "device"},
    {"a?b", "character"},
    {"a\tb", "character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest);
    std::string problem = scene::DestinationProblem(c.dest);
    if (*c.problem == 0) {
      EXPECT_EQ(problem, "");
      EXPECT_EQ(scene::CheckLine(std::string("copy a.cfg ") + c.dest), "");
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
      // A scene's words hold no spaces or tabs: those names come only from elsewhere.
      if (!std::strpbrk(c.dest, " \t")) {
        EXPECT_NE(scene::CheckLine(std::string("copy a.cfg ") + c.dest).find("only inside the current folder"),
                  std::string::npos);
      }
    }
  }
}

// The sandbox's folder has a name no one can plant beforehand: 1000 folders
// named as a counter would name them, in the temporary folder, change
// nothing.
TEST(SceneTargets, PlantedFoldersDoNotStopTheSandbox) {
  testing_support::ScratchDirectory scratch("scene_sandbox_");
  const fs::path temp = scratch.path() / "temp";
  for (int n = 0; n < 1000; ++n) fs::create_directories(temp / ("gaugeview-" + std::to_string(n)));
  const char* variable = kTempVariable;
  const char* old = std::getenv(variable);
  const std::string saved = old ? old : "";
  SetVariable(variable, temp.string());
  {
    gaugeview::Pictures pictures(scratch.path(), testing_support::ModuleDir());
    try {
      pictures.Sandbox();
      EXPECT_TRUE(fs::equivalent(fs::current_path().parent_path(), temp));
      EXPECT_TRUE(fs::is_empty(fs::current_path()));
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  SetVariable(variable, saved);
  EXPECT_TRUE(fs::equivalent(fs::current_path(), scratch.path())) << "back where it was";
  EXPECT_EQ(std::distance(fs::directory_iterator(temp), fs::directory_iterator()), 1000) << "the sandbox is gone";
}

}  // namespace scene_targets_test
