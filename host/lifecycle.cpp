// A gauge's lifecycle: its routines, one call each, in the order the
// modules rely on (InstallGauge before InitializeGauge, both before any
// update, draw or click; KillGauge undoes the install), and the frame.
#include "host/internal.h"

namespace host {

std::string Module::gauge_name() const { return header_->name ? header_->name : ""; }
uint32_t Module::width_mm() const { return header_->width_mm; }

void Module::Fault(const std::string& message) { faults_.push_back(message); }

void Module::Require(bool installed, const char* routine) const {
  if (installed && !installed_) throw HostError(path_ + ": " + routine + " before InstallGauge");
  if (!installed && installed_) throw HostError(path_ + ": " + routine + " while the gauge is installed; KillGauge first");
}

void Module::RefuseUninitialized(const char* routine) const {
  Require(true, routine);
  throw HostError(path_ + ": " + routine + " before InitializeGauge");
}

void Module::Query() {
  Invoke("QueryGauge", [&] { header_->query(); });
}

void Module::Install() {
  Require(false, "InstallGauge");
  // A fault is reported when InstallGauge returns, after it has installed
  // what it installs: the gauge counts as installed, so KillGauge (and the
  // unload) still release it.
  installed_ = true;
  initialized_ = false;
  Invoke("InstallGauge", [&] { header_->install(handle_); });
}

void Module::Initialize() {
  Require(true, "InitializeGauge");
  // Like an install, an initialisation that faults has still run.
  initialized_ = true;
  Invoke("InitializeGauge", [&] { header_->initialize(); });
}

void Module::Update() {
  RequireInitialized("UpdateGauge");
  Invoke("UpdateGauge", [&] { header_->update(); });
}

void Module::Generate(uint32_t phase) {
  RequireInitialized("GenerateGauge");
  Invoke("GenerateGauge", [&] { header_->generate(phase); });
}

void Module::Draw() {
  RequireInitialized("DrawGauge");
  Invoke("DrawGauge", [&] { header_->draw(); });
}

void Module::Kill() {
  Require(true, "KillGauge");
  installed_ = false;
  initialized_ = false;
  Invoke("KillGauge", [&] { header_->kill(); });
}

void Module::Start() {
  Query();
  Install();
  Initialize();
}

void Module::Frame() {
  RequireInitialized("a frame");
  if (host_->repeat_interval < 1)
    throw HostError(path_ + ": a frame with Host::repeat_interval " + std::to_string(host_->repeat_interval) +
                    "; updates between repeats of a held button are 1 or more");
  if (held_area_ >= 0 && registered_ && ++held_frames_ % host_->repeat_interval == 0) {
    ActOnArea(held_area_);
    RequireInitialized("a frame");  // the simulator model may have killed the gauge
  }
  GaugePrecision precision;
  Run("UpdateGauge", [&] { header_->update(); });
  Run("GenerateGauge", [&] { header_->generate(0); });
  Run("DrawGauge", [&] { header_->draw(); });
}

void Module::Frames(int count) {
  for (int i = 0; i < count; ++i) Frame();
}

}  // namespace host
