/*
** The host's numbers that the gauge records carry: draw flags, mouse flags and
** cursor shapes.  The gauges only pass them; what the stand-in host does with
** each is written beside it.
*/
#pragma once

#include <cstdint>

namespace frame {

// Draw flags of an element.
constexpr uint32_t kDrawTransparent = 0x1;         // black pixels are left undrawn
constexpr uint32_t kDrawDynamic     = 0x2;         // a moving part, redrawn as it changes
constexpr uint32_t kDrawOverlay     = 0x4;         // drawn over the parts below it
// kDrawHidden (0x40000000, records.h): not drawn; its children still are.

// Mouse flags of a child area.
constexpr uint32_t kMouseLeftClick  = 0x20000000;  // answers a left-button click
constexpr uint32_t kMouseRepeat     = 0x00200000;  // and repeats while the button is held

// Cursor shapes.
constexpr int32_t kCursorNone = -1;
constexpr int32_t kCursorUp   = 1;                 // steps up or clockwise
constexpr int32_t kCursorDown = 2;                 // steps down or anticlockwise
constexpr int32_t kCursorHand = 5;                 // push buttons and switches

}  // namespace frame
