// windows-smoke: a small Widgets program that shows that the Qt and TurboJPEG of
// scripts/windows-toolchain work in a Windows program. It tries each piece the desktop program
// and its tests rely on, writes one "name: value" line per piece to the report file, and
// shows a window with the widgets the program uses for as long as asked.
//
//   windows-smoke.exe REPORT-FILE [SECONDS]
//
// Exits 0 when every piece worked. A GUI program under Windows has no standard output to
// rely on, hence the report file.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <memory>

#include "checks.h"

namespace {

struct Report {
  explicit Report(QIODevice* file) : out(file) {}

  QTextStream out;
  bool allWorked = true;

  void Line(const char* name, const QString& value, bool worked) {
    out << name << ": " << value << (worked ? "" : " (FAILED)") << '\n';
    out.flush();
    allWorked = allWorked && worked;
  }
};

QWidget* MakeWindow() {
  auto* window = new QWidget;
  window->setWindowTitle(QStringLiteral("Kavrel toolchain check"));
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(new QLabel(QStringLiteral("Files to clean (sans-serif text):")));
  auto* list = new QListWidget;
  list->addItems({QStringLiteral("C:\\Photos\\IMG_0042.JPG"),
                  QStringLiteral("C:\\Photos\\Holiday 2023.jpeg")});
  layout->addWidget(list);
  auto* progress = new QProgressBar;
  progress->setValue(60);
  layout->addWidget(progress);
  auto* log = new QPlainTextEdit(QStringLiteral("Cleaned IMG_0042.JPG: 12,345 bytes removed"));
  log->setReadOnly(true);
  layout->addWidget(log);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(new QPushButton(QStringLiteral("&Start")));
  auto* close = new QPushButton(QStringLiteral("Close"));
  QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  window->resize(420, 300);
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) return 2;
  QFile reportFile(QString::fromLocal8Bit(argv[1]));
  if (!reportFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return 2;
  const int seconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;
  Report report(&reportFile);

  report.Line("platform", QGuiApplication::platformName(), true);
  const QFontInfo font(application.font());
  report.Line("font", QStringLiteral("%1 %2pt").arg(font.family()).arg(font.pointSize()),
              !font.family().isEmpty());
  for (const smoke::Check& check : smoke::Checks()) {
    const smoke::Outcome outcome = check.run();
    report.Line(check.name, outcome.detail, outcome.worked);
  }

  std::unique_ptr<QWidget> window(MakeWindow());
  window->show();
  // The window counts as shown once the platform has exposed it; the first window of a new
  // Wine prefix can take some seconds.
  QElapsedTimer waited;
  waited.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, window.get(), [&] {
    const bool exposed = window->windowHandle() && window->windowHandle()->isExposed();
    if (!exposed && waited.elapsed() < 30000) return;
    poll.stop();
    report.Line("window", QStringLiteral("%1x%2").arg(window->width()).arg(window->height()),
                exposed);
    QTimer::singleShot(seconds * 1000, &application, &QApplication::quit);
  });
  poll.start(50);
  application.exec();
  report.Line("result",
              report.allWorked ? QStringLiteral("all worked") : QStringLiteral("failures"),
              report.allWorked);
  return report.allWorked ? 0 : 1;
}
