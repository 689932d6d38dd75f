// Key events: every one sent, by module code or by the host for a mouse
// area, is kept in order and handed to the simulator model.
#include "host/internal.h"

namespace host {

void Host::SendKeyEvent(uint32_t event, uint32_t argument, bool from_area) {
  KeyEvent sent{event, argument, from_area};
  key_events_.push_back(sent);
  if (simulator) simulator(*this, sent);
}

}  // namespace host
