// The preview's drag steps where the system reports none before the window moves.
#include "gui/preview/preview_window.h"

#include <QByteArray>

namespace kavrel {

bool TPreviewForm::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
  return QWidget::nativeEvent(eventType, message, result);
}

}  // namespace kavrel
