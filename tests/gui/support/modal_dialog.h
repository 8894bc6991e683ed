// Working a modal dialog as a person does: a step runs inside the dialog's own loop once the
// dialog is on the screen, types and clicks, and closes it.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kavrel::testing {

// Runs `step` on the next modal dialog of type Dialog that comes up. A dialog that has not
// come up within `timeoutMs` fails the test; one that the step left open is cancelled, so
// that the code under test gets its answer in any case.
template <typename Dialog>
void OnNextModal(std::function<void(Dialog&)> step, int timeoutMs = 10000) {
  auto* poll = new QTimer(qApp);
  auto waited = std::make_shared<QElapsedTimer>();
  waited->start();
  QObject::connect(poll, &QTimer::timeout, poll, [poll, waited, timeoutMs, step] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) {
      if (waited->elapsed() > timeoutMs) {
        ADD_FAILURE() << "no modal dialog came up";
        poll->deleteLater();
        poll->stop();
      }
      return;
    }
    poll->stop();
    poll->deleteLater();
    const QPointer<Dialog> open(dialog);
    step(*dialog);
    if (open && open->isVisible()) open->reject();
  });
  poll->start(10);
}

}  // namespace kavrel::testing
