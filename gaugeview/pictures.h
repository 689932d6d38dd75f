// gaugeview's side of a scene: it loads the modules the scene names into a
// stand-in host of its own, drives them and draws the shots.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/image.h"
#include "host/scene.h"

namespace gaugeview {

struct Shot {
  host::Image image;
  std::string caption;   // as given, with the enlargement said ("(3x)")
};

// What a scene shows as it runs, for an animation: the picture each panel
// frame leaves, shown for one frame time, and each shot's, held for a
// second.
inline constexpr int kFramesPerSecond = 18;   // the panel's pace
inline constexpr int64_t kShotHold = kFramesPerSecond;
using FrameSink = std::function<void(const host::Image& picture, int64_t ticks)>;

class Pictures : public scene::Target {
 public:
  // scene_dir: where `copy` finds its files; module_dir: where `module`
  // finds its modules.
  Pictures(const std::filesystem::path& scene_dir, const std::filesystem::path& module_dir);
  ~Pictures() override;

  host::Host& host() { return host_; }
  std::vector<gaugeview::Shot>& shots() { return shots_; }
  // Given, every frame and shot is drawn for it as the scene runs.
  FrameSink on_frame;

  bool HasGauge() const override { return current_ != nullptr; }
  void Module(const std::string& name) override;
  void Start() override { current_->Start(); }
  void Install() override { current_->Install(); }
  void Initialize() override { current_->Initialize(); }
  void Kill() override { current_->Kill(); }
  void SetNumber(uint32_t token, double value) override { host_.SetNumber(token, value); }
  void SetInteger(uint32_t token, uint32_t value) override { host_.SetInteger(token, value); }
  void SetFailure(uint32_t key, bool active) override { host_.SetFailure(key, active); }
  void Selection(uint32_t selection) override { host_.selection = selection; }
  void Frames(int count) override;
  void Click(int x, int y) override { current_->Click(x, y); }
  void Press(int x, int y) override { current_->Press(x, y); }
  void Release() override { current_->Release(); }
  void Zoom(int zoom) override { zoom_ = zoom; }
  void Backdrop(bool panel) override { panel_ = panel; }
  void Simulator(const std::string& model) override;
  void Sandbox() override;
  void Copy(const std::string& file, const std::string& dest) override;
  void Shot(const std::string& caption) override;

 private:
  struct Directory;
  std::filesystem::path scene_dir_, module_dir_;
  std::unique_ptr<Directory> directory_;
  host::Host host_;
  std::map<std::string, host::Module*> loaded_;
  host::Module* current_ = nullptr;
  bool panel_ = false;
  int zoom_ = 1;
  std::vector<gaugeview::Shot> shots_;

  host::Image Draw() const;   // the current gauge as a shot draws it
};

// Runs a scene file.  Every error is a cli::Error naming the file and, when
// it comes from a line (the host's refusals included), the line.
// With on_frame, every frame and shot is drawn for it too.
std::vector<Shot> RunScene(const std::string& file, const std::string& module_dir,
                           const FrameSink& on_frame = nullptr);

// The sheet gaugeview writes: every shot side by side, captioned.
host::Image ContactSheet(const std::vector<Shot>& shots);

}  // namespace gaugeview
