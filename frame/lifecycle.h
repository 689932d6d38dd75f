/*
** The common lifecycle of a gauge module.
**
** Every module holds one gauge and drives it the same way; only a few steps
** differ from module to module.  A gauge file names its root cell, its mouse
** area list, its header and its additions, and gets the seven routines its
** header lists:
**
**   QueryGauge        QueryElements(root)
**   InstallGauge(m)   InstallElements(root, m)        AfterInstallElements(m)
**                     InstallMouseAreas(areas, header, size of the root image)
**                     RegisterMouseAreas(areas, header) AfterRegisterMouseAreas(m)
**   InitializeGauge   BeforeInitializeElements()  InitializeElements(root)
**                     AfterInitializeElements()
**   UpdateGauge       BeforeUpdateElements()      UpdateElements(root)
**   GenerateGauge(p)  GenerateElements(root, p)
**   DrawGauge         DrawElements(root)
**   KillGauge         UnregisterMouseAreas(areas, header)  KillElements(root)
**                     AfterKillElements()
**
** "root" is read from the root cell at every call.  The size handed to
** InstallMouseAreas is the width and height in the host's record of the
** installed root image, even when the root is hidden: the root's bitmap sets
** the gauge's size in pixels.  Nothing is tested or reported: the host
** guarantees the service table and the records it fills.
**
** Module state is never touched here, so a gauge killed and installed again
** carries on from the state it had.
*/
#pragma once

#include "frame/records.h"
#include "frame/services.h"

namespace frame {

// A gauge's additions to the common lifecycle.  A gauge that adds something
// derives from this struct and hides the hooks it needs.
struct NoAdditions {
  static void AfterInstallElements(ModuleHandle) {}
  static void AfterRegisterMouseAreas(ModuleHandle) {}
  static void BeforeInitializeElements() {}
  static void AfterInitializeElements() {}
  static void BeforeUpdateElements() {}
  static void AfterKillElements() {}
};

inline void GAUGE_CALL ModuleStart() {}
inline void GAUGE_CALL ModuleStop() {}

template <ElementHeader* const* RootCell, MouseArea* Areas, const GaugeHeader* Gauge,
          class Additions = NoAdditions>
struct Lifecycle {
  static ElementHeader* Root() { return *RootCell; }

  static void GAUGE_CALL QueryGauge() { QueryElements(Root()); }

  static void GAUGE_CALL InstallGauge(ModuleHandle module) {
    ElementHeader* root = Root();
    InstallElements(root, module);
    Additions::AfterInstallElements(module);
    const ImageRecord* image = reinterpret_cast<StaticImageElement*>(root)->image;
    InstallMouseAreas(Areas, Gauge, &image->width);
    RegisterMouseAreas(Areas, Gauge);
    Additions::AfterRegisterMouseAreas(module);
  }

  static void GAUGE_CALL InitializeGauge() {
    Additions::BeforeInitializeElements();
    InitializeElements(Root());
    Additions::AfterInitializeElements();
  }

  static void GAUGE_CALL UpdateGauge() {
    Additions::BeforeUpdateElements();
    UpdateElements(Root());
  }

  static void GAUGE_CALL GenerateGauge(uint32_t phase) { GenerateElements(Root(), phase); }

  static void GAUGE_CALL DrawGauge() { DrawElements(Root()); }

  static void GAUGE_CALL KillGauge() {
    UnregisterMouseAreas(Areas, Gauge);
    KillElements(Root());
    Additions::AfterKillElements();
  }

  // The gauge header that names these routines.
  static constexpr GaugeHeader Header(const char* name, uint32_t width_mm) {
    return GaugeHeader{
        .version    = kGaugeHeaderVersion,
        .name       = name,
        .root_cell  = RootCell,
        .query      = QueryGauge,
        .install    = InstallGauge,
        .initialize = InitializeGauge,
        .update     = UpdateGauge,
        .generate   = GenerateGauge,
        .draw       = DrawGauge,
        .kill       = KillGauge,
        .width_mm   = width_mm,
    };
  }
};

// The module's Linkage: one gauge.
constexpr LinkageRecord ModuleLinkage(const GaugeHeader* gauge) {
  return LinkageRecord{
      .kind         = kGaugeModuleKind,
      .module_start = ModuleStart,
      .module_stop  = ModuleStop,
      .gauges       = {gauge, nullptr},
  };
}

// The module's ImportTable as it lies in the file: the host fills in the rest.
constexpr ImportTableRecord EmptyImportTable() {
  return ImportTableRecord{.id = kPanelServicesId};
}

}  // namespace frame
