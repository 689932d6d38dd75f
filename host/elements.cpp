// The element tree of an installed gauge: installing it from the module's
// records and bitmaps, updating it (variables, callbacks, needle placement,
// icons, texts, failures) and releasing it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/internal.h"
#include "host/library.h"

namespace host {
namespace {

constexpr size_t kMostElements = 256;   // a longer tree is taken as a missing terminator
constexpr size_t kMostListed = 64;      // failure records or selections; more: a missing end record
constexpr size_t kNoEnd = SIZE_MAX;
constexpr uint32_t kMostPoints = 64;    // of a calibration table; more: a count that is not one

constexpr size_t kTextGuard = 2048;      // bytes behind a text buffer that must stay untouched
constexpr uint8_t kGuardByte = 0xA5;
constexpr size_t kGuardChecked = 8;      // of them, compared at every update

// The records before a list's end record (the first whose `end` word is 0;
// none for no list), or kNoEnd when none of the first kMostListed + 1 ends it.
template <class Record, class Word>
size_t Listed(const Record* list, Word Record::*end) {
  size_t n = 0;
  while (list && list[n].*end)
    if (++n > kMostListed) return kNoEnd;
  return n;
}

double Degrees(double radians) { return radians * 180.0 / 3.14159265358979323846; }

// Direction from the pivot to a pixel, clockwise from straight up, 0 to 360.
double DirectionTo(int pivot_x, int pivot_y, int x, int y) {
  double d = Degrees(std::atan2(double(x) - pivot_x, double(pivot_y) - y));  // any 32-bit places
  return d < 0 ? d + 360.0 : d;
}

// The difference b - a taken the short way round, in (-180, 180].
double ShortTurn(double a, double b) {
  double d = b - a;
  if (!(d > -360.0 && d < 360.0)) d = std::fmod(d, 360.0);
  if (d > 180.0) d -= 360.0;
  if (d <= -180.0) d += 360.0;
  return d;
}

double Normalized(double degrees) {
  if (degrees >= 0.0 && degrees < 360.0) return degrees;  // the usual case, without a division
  double d = std::fmod(degrees, 360.0);
  return d < 0 ? d + 360.0 : d;
}

}  // namespace

Bitmap Module::LoadBitmap(int number) {
  Bitmap bitmap;
  bitmap.number = number;
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::string problem = "is not in the module";
  if (library::FindBitmap(library_, number, data, size)) problem = DecodeDib(data, size, bitmap);
  if (!problem.empty()) {
    Fault("bitmap " + std::to_string(number) + " " + problem);
    bitmap.image = Image(1, 1);
  }
  return bitmap;
}

void Module::InstallTree(frame::ElementHeader* root) {
  if (!elements_.empty()) {
    Fault("InstallElements again without KillElements");
    return;
  }
  if (root != this->root()) {
    Fault("InstallElements was not given the root element of the gauge header");
    return;
  }
  if (root->kind != frame::kStaticImage) Fault("the root element is not a static image");
  AddElement(root, 0, nullptr);
}

void Module::AddElement(frame::ElementHeader* record, int depth, Element* parent) {
  std::string name = "element " + std::to_string(order_.size());
  if (order_.size() >= kMostElements) {
    Fault("more than " + std::to_string(kMostElements) + " elements: a child list lacks its 0");
    return;
  }
  for (Element* e : order_) {
    if (e->record == record) {
      Fault(name + " occurs twice in the tree");
      return;
    }
  }
  if (record->gauge != header_) Fault(name + " names another gauge header");

  auto owned = std::make_unique<Element>();
  Element& e = *owned;
  e.record = record;
  e.module = this;
  e.depth = depth;
  e.failure_count = Listed(record->failures, &frame::FailureRecord::key);
  if (e.failure_count == kNoEnd) {
    Fault(name + ": its failure list has no end record");
    e.failure_count = 0;
  }
  elements_.push_back(std::move(owned));
  order_.push_back(&e);
  if (parent) parent->children.push_back(&e);

  switch (record->kind) {
    case frame::kStaticImage: {
      e.images.push_back(LoadBitmap(record->bitmap));
      const Image& image = e.images[0].image;
      e.image_record.reset(new frame::ImageRecord{0, uint32_t(image.width), uint32_t(image.height)});
      reinterpret_cast<frame::StaticImageElement*>(record)->image = e.image_record.get();
      break;
    }
    case frame::kNeedle: {
      frame::NeedleElement* n = e.needle();
      e.images.push_back(LoadBitmap(record->bitmap));
      if (n->source.token) host_->Bind(n->source);
      if (n->point_count > kMostPoints) {
        Fault(name + ": implausible calibration point count " + std::to_string(n->point_count));
      } else if (n->table && n->point_count > 0) {
        double previous = 0;
        for (uint32_t i = 0; i < n->point_count; ++i) {
          const frame::NonlinearityPoint& p = n->table[i];
          double d = DirectionTo(record->x, record->y, p.x, p.y);
          if (i > 0) {
            // Scales run clockwise as their values rise: each point lies
            // clockwise of the one before, less than a full turn on.
            d = previous + Normalized(d - previous);
            if (!(p.value >= n->table[i - 1].value)) Fault(name + ": calibration values are not ascending");
          }
          e.table_directions.push_back(d);
          previous = d;
        }
      } else if (n->table || n->point_count) {
        Fault(name + ": a calibration table needs both its address and its point count");
      }
      break;
    }
    case frame::kIcon: {
      frame::IconElement* icon = e.icon();
      if (icon->icon_count == 0 || icon->icon_count > 64) Fault(name + ": implausible icon count");
      for (uint32_t i = 0; i < icon->icon_count && i < 64; ++i) e.images.push_back(LoadBitmap(record->bitmap + 3 * int(i)));
      if (icon->source.token) host_->Bind(icon->source);
      break;
    }
    case frame::kString: {
      frame::StringElement* s = e.string();
      for (frame::ModuleVariable& v : s->source)
        if (v.token) host_->Bind(v);
      if (s->max_length > 1024) Fault(name + ": implausible maximum text length");
      e.selection_count = Listed(s->selections, &frame::SelectionRange::selection);
      if (e.selection_count == kNoEnd) {
        Fault(name + ": its selection table has no end record");
        e.selection_count = 0;
      }
      size_t room = std::min<size_t>(s->max_length, 1024) + 1;
      e.text_buffer.assign(room + kTextGuard, 0);
      std::fill(e.text_buffer.begin() + room, e.text_buffer.end(), kGuardByte);
      s->text = e.text_buffer.data();
      e.text.reserve(room);  // texts change every update; their string never grows
      break;
    }
    default:
      Fault(name + ": unknown element kind " + std::to_string(record->kind));
      return;
  }

  for (frame::ElementHeader* const* child = record->children; child && *child; ++child) {
    if (order_.size() >= kMostElements) {
      Fault("more than " + std::to_string(kMostElements) + " elements: a child list lacks its 0");
      return;
    }
    AddElement(*child, depth + 1, &e);
  }
}

bool Module::RefuseTree(frame::ElementHeader*, const char* service) {
  if (order_.empty()) Fault(std::string(service) + " before InstallElements");
  else Fault(std::string(service) + " was not given the installed root element");
  return false;
}

void Module::ReleaseTree() {
  for (Element* e : order_) {
    if (e->kind() == frame::kStaticImage) reinterpret_cast<frame::StaticImageElement*>(e->record)->image = nullptr;
    if (e->kind() == frame::kString) e->string()->text = nullptr;
  }
  order_.clear();
  elements_.clear();
}

Element& Module::element(size_t index) const {
  if (index >= order_.size())
    throw HostError(path_ + ": there is no element " + std::to_string(index) + " (is the gauge installed?)");
  return *order_[index];
}

Module::Bounds Module::DrawingBounds() const {
  // In 64 bits: a module's positions and box sizes are whatever it wrote.
  int64_t left = 0, top = 0, right = width(), bottom = height();
  auto take = [&](int64_t x, int64_t y, int64_t w, int64_t h) {
    left = std::min(left, x), top = std::min(top, y);
    right = std::max(right, x + w), bottom = std::max(bottom, y + h);
  };
  for (const Element* e : order_) {
    if (e->kind() == frame::kString) {
      take(e->record->x, e->record->y, e->string()->box_width, e->string()->box_height);
    } else if (e->kind() != frame::kNeedle) {
      for (const Bitmap& bitmap : e->images) take(e->record->x, e->record->y, bitmap.image.width, bitmap.image.height);
    }
  }
  if (!ImageSizeFits(right - left, bottom - top))
    throw HostError(path_ + ": its drawing, " + std::to_string(right - left) + " x " + std::to_string(bottom - top) +
                    " pixels, is more than the host draws");
  return {int(left), int(top), int(right - left), int(bottom - top)};
}

int Module::width() const { return order_.empty() ? 0 : order_.front()->images[0].image.width; }
int Module::height() const { return order_.empty() ? 0 : order_.front()->images[0].image.height; }

// The action of the first failure record of the element whose failure is
// active; -1 when none is, or the action is not one the host knows.
int Module::FailureActionOf(const Element& e) const {
  for (const frame::FailureRecord& f : e.failures()) {
    if (!host_->FailureActive(f.key)) continue;
    if (f.action == kFailureFreeze || f.action == kFailureRest || f.action == kFailureBlank) return int(f.action);
  }
  return -1;
}

void Module::UpdateElement(Element& e, int inherited_action) {
  int action = inherited_action >= 0 ? inherited_action : host_->failures_.empty() ? -1 : FailureActionOf(e);
  switch (e.kind()) {
    case frame::kNeedle: {
      frame::NeedleElement* n = e.needle();
      if (action == kFailureRest) {
        e.target = e.table_directions.empty() ? 0.0 : e.table_directions.front();
        TurnNeedle(e);
      } else if (action < 0) {
        if (n->source.token) host_->Refresh(n->source);
        double value = 0;
        if (n->callback) Invoke("a needle's value callback", [&] { value = n->callback(&n->source); });
        else value = frame::VariableNumber(n->source);
        PlaceNeedle(e, value);
        TurnNeedle(e);
      }
      break;
    }
    case frame::kIcon: {
      if (action >= 0) break;
      frame::IconElement* icon = e.icon();
      if (icon->source.token) host_->Refresh(icon->source);
      double value = 0;
      if (icon->callback) Invoke("an icon's value callback", [&] { value = icon->callback(&icon->source); });
      else value = frame::VariableNumber(icon->source);
      e.icon_value = value;
      // Negative and NaN values show the first icon, values past the last
      // show the last; fractions are cut off.
      uint32_t last = icon->icon_count ? icon->icon_count - 1 : 0;
      if (!(value > 0)) e.icon_index = 0;
      else if (value >= double(last)) e.icon_index = last;
      else e.icon_index = uint32_t(value);
      break;
    }
    case frame::kString:
      if (action < 0) UpdateText(e);
      break;
    default:
      break;
  }
  for (Element* child : e.children) UpdateElement(*child, action);
}

// Places a value on the needle's scale.  Between two calibration points the
// direction is interpolated linearly in value; below the first point and
// above the last the needle rests at that end of the scale.  Without a table
// the value is the needle's turn in degrees.  A value that is not a finite
// number leaves the needle aimed where it was.
void Module::PlaceNeedle(Element& e, double value) {
  if (!std::isfinite(value)) return;
  e.value = value;
  const std::vector<double>& d = e.table_directions;
  if (d.empty()) {
    e.target = Normalized(value);
    return;
  }
  const frame::NonlinearityPoint* p = e.needle()->table;
  size_t last = d.size() - 1;
  if (value <= p[0].value) {
    e.target = d[0];
  } else if (value >= p[last].value) {
    e.target = d[last];
  } else {
    size_t i = 0;
    while (i + 1 < last && value >= p[i + 1].value) ++i;
    double span = p[i + 1].value - p[i].value;
    double t = span > 0 ? (value - p[i].value) / span : 0.0;
    e.target = d[i] + t * (d[i + 1] - d[i]);
  }
}

// Turns the needle towards its target by at most the step limit; a step
// limit of 0 turns it there at once, and so does the first update after the
// gauge is initialised.  Calibrated needles turn along their scale, the
// others the short way round.
void Module::TurnNeedle(Element& e) {
  uint32_t limit = e.needle()->step_limit;
  bool along_scale = !e.table_directions.empty();
  if (!e.placed || limit == 0) {
    e.direction = e.target;
    e.placed = true;
    return;
  }
  double turn = along_scale ? e.target - e.direction : ShortTurn(e.direction, e.target);
  if (turn > double(limit)) turn = double(limit);
  if (turn < -double(limit)) turn = -double(limit);
  e.direction += turn;
  if (!along_scale) e.direction = Normalized(e.direction);
}

// Runs a string's text callback into the host's buffer and checks that the
// text, terminator included, fits the element's maximum length.
//
// The guard behind the buffer is filled once, at install, and again only
// after an overrun.  A text that runs past the buffer leaves no terminator
// inside it and writes the guard's first bytes, so those two tests, a
// string length the host needs anyway and one 8-byte comparison, find every
// overrun of a string write; the rest of the guard only absorbs it.
void Module::UpdateText(Element& e) {
  frame::StringElement* s = e.string();
  for (frame::ModuleVariable& v : s->source)
    if (v.token) host_->Refresh(v);
  size_t room = std::min<size_t>(s->max_length, 1024) + 1;
  char* buffer = e.text_buffer.data();
  std::memset(buffer, 0, room);
  if (s->callback) {
    double argument = frame::VariableNumber(s->source[0]);
    Invoke("a string's text callback", [&] { s->callback(argument); });
  }
  static const uint8_t kGuard[kGuardChecked] = {kGuardByte, kGuardByte, kGuardByte, kGuardByte,
                                                kGuardByte, kGuardByte, kGuardByte, kGuardByte};
  size_t length = strnlen(buffer, room);
  if (length == room || std::memcmp(buffer + room, kGuard, kGuardChecked) != 0) {
    Fault("a text callback wrote more than " + std::to_string(room - 1) + " characters and the terminator");
    std::fill(e.text_buffer.begin() + room, e.text_buffer.end(), kGuardByte);
  }
  e.text.assign(buffer, std::min(length, room - 1));
}

}  // namespace host
