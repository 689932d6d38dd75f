// Mouse areas of an installed gauge: reading the list, hit-testing a point,
// clicks, and the repeat of a held button.
#include <algorithm>
#include <cstdint>

#include "host/internal.h"

namespace host {
namespace {

constexpr int kMostAreas = 512;  // a longer list is taken as a missing end record

// A place or size as an Area shows it (host.h): held within +-2^30.
int Held(int64_t pixels) { return int(std::clamp<int64_t>(pixels, -(int64_t(1) << 30), int64_t(1) << 30)); }

}  // namespace

void Module::InstallAreas(frame::MouseArea* list, int width, int height) {
  areas_.clear();
  registered_ = false;
  held_area_ = -1;
  if (!list) {
    Fault("InstallMouseAreas was given no list");
    return;
  }
  // In 64 bits: 512 nested places of 32 bits each cannot leave them.
  struct Box { int64_t x, y, w, h; };
  std::vector<int> open;                         // indices of the open parents
  Box gauge{0, 0, width, height};
  auto add = [&](frame::MouseArea& r, const Box& b) {
    areas_.push_back({&r, Held(b.x), Held(b.y), Held(b.w), Held(b.h), open.empty() ? -1 : open.back(),
                      b.x, b.y, b.w, b.h});
  };
  for (int i = 0;; ++i) {
    if (i == kMostAreas) {
      Fault("the mouse-area list has no end record");
      areas_.clear();
      return;
    }
    frame::MouseArea& r = list[i];
    std::string name = "mouse area " + std::to_string(i + 1);
    Box outer = open.empty() ? gauge : Box{areas_[open.back()].left, areas_[open.back()].top,
                                           areas_[open.back()].box_width, areas_[open.back()].box_height};
    // A box of no size stands for the whole of the box around it.
    Box box = r.width == 0 && r.height == 0 ? outer : Box{outer.x + r.x, outer.y + r.y, r.width, r.height};
    switch (r.kind) {
      case frame::kAreaParent:
        add(r, box);
        open.push_back(int(areas_.size()) - 1);
        break;
      case frame::kAreaChild:
        if (open.empty()) Fault(name + " is a child outside any parent");
        if (r.key_event && r.handler) Fault(name + " names both a key event and a handler");
        add(r, box);
        break;
      case frame::kAreaEnd:
        if (open.empty()) Fault(name + " ends a parent that is not open");
        else open.pop_back();
        break;
      case frame::kAreaListEnd:
        if (!open.empty()) Fault("the mouse-area list ends with a parent still open");
        return;
      default:
        Fault(name + " has unknown kind " + std::to_string(r.kind));
        areas_.clear();
        return;
    }
  }
}

AreaHit Module::HitTest(int x, int y) const {
  AreaHit hit;
  if (!registered_) return hit;
  int innermost_parent = -1;
  for (int i = 0; i < int(areas_.size()); ++i) {
    const Area& a = areas_[i];
    if (!a.contains(x, y)) continue;
    if (a.record->kind == frame::kAreaChild) {
      hit.area = i;
      break;
    }
    innermost_parent = i;
  }
  int parent = hit.area >= 0 ? areas_[hit.area].parent : innermost_parent;
  if (hit.area >= 0) hit.cursor = areas_[hit.area].record->cursor;
  for (; parent >= 0 && hit.help == 0; parent = areas_[parent].parent) hit.help = areas_[parent].record->help;
  return hit;
}

void Module::Click(int x, int y) {
  Press(x, y);
  Release();
}

void Module::Press(int x, int y) {
  RequireInitialized("a mouse click");
  AreaHit hit = HitTest(x, y);
  if (hit.area < 0) return;
  const Area& a = areas_[hit.area];
  if (!(a.record->mouse_flags & frame::kMouseLeftClick)) return;
  press_point_ = uint32_t(x - a.left) | uint32_t(y - a.top) << 16;
  ActOnArea(hit.area);
  if (a.record->mouse_flags & frame::kMouseRepeat) {
    held_area_ = hit.area;
    held_frames_ = 0;
  }
}

void Module::Release() { held_area_ = -1; }

// What a click on a child area does: the host sends the area's key event
// itself, or calls its handler with the point inside the area (x in the low
// 16 bits, y in the high) and the mouse flag of the click.
void Module::ActOnArea(int index) {
  frame::MouseArea* r = areas_[index].record;
  if (r->key_event) {
    host_->SendKeyEvent(r->key_event, 0, true);
  } else if (r->handler) {
    Invoke("a mouse handler", [&] { r->handler(press_point_, frame::kMouseLeftClick); });
  }
}

}  // namespace host
