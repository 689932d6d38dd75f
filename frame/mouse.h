/*
** Builders for mouse-area lists, so that a list reads like a table:
**
**   MouseArea mouse_areas[] = {
**     ParentArea({  0,  0,  0,  0 }, 0xa501),
**     ChildArea ({  0,  0, 30, 27 }, kCursorUp,   kMouseLeftClick, CrankUpClick),
**     ChildArea ({  0, 27, 30, 27 }, kCursorDown, kMouseLeftClick, CrankDownClick),
**     EndOfParent(),
**     EndOfList(),
**   };
**
** Boxes are x, y, width, height in background pixels, relative to the
** enclosing parent; a box of all 0 stands for the whole of its parent.
** Parents carry a help number and no cursor; children a cursor, mouse flags and
** either a key event (sent by the host itself) or a handler, never both.
*/
#pragma once

#include "frame/constants.h"
#include "frame/records.h"

namespace frame {

struct Box {
  int32_t x, y, width, height;
};

constexpr MouseArea ParentArea(Box box, uint32_t help) {
  return MouseArea{kAreaParent, box.x, box.y, box.width, box.height, kCursorNone, help, 0, 0, nullptr};
}

constexpr MouseArea ChildArea(Box box, int32_t cursor, uint32_t flags, uint32_t key_event) {
  return MouseArea{kAreaChild, box.x, box.y, box.width, box.height, cursor, 0, flags, key_event, nullptr};
}

constexpr MouseArea ChildArea(Box box, int32_t cursor, uint32_t flags, MouseHandler handler) {
  return MouseArea{kAreaChild, box.x, box.y, box.width, box.height, cursor, 0, flags, 0, handler};
}

constexpr MouseArea EndOfParent() {
  return MouseArea{kAreaEnd, 0, 0, 0, 0, kCursorNone, 0, 0, 0, nullptr};
}

constexpr MouseArea EndOfList() {
  return MouseArea{kAreaListEnd, 0, 0, 0, 0, kCursorNone, 0, 0, 0, nullptr};
}

}  // namespace frame
