#include "gui/processing/process_event.h"

namespace kavrel {

QEvent::Type ProcessDoneEventType() {
  // Reserved once, so that no other part of the program is handed the same number.
  static const QEvent::Type type =
      static_cast<QEvent::Type>(QEvent::registerEventType(WM_PROCESSDONE));
  return type;
}

QEvent::Type NoticesPostedEventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace kavrel
