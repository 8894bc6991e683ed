// The JPEG file type's icon: the icon theme's where it has one, the built-in one otherwise.
#include "gui/main_window/file_type_icon.h"

#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace kavrel {
namespace {

namespace fs = std::filesystem;

// Builds a small icon theme on disk, makes it Qt's current one and looks at which icon
// JpegFileTypeIcon then picks. A theme icon is red and the built-in one blue, so a single pixel
// tells where an icon came from. Qt's theme settings hold for the whole process, so the
// constructor saves them and the destructor puts them back for the tests that follow.
class FileTypeIconTest : public ::testing::Test {
 protected:
  FileTypeIconTest()
      : searchPaths_(QIcon::themeSearchPaths()),
        theme_(QIcon::themeName()),
        fallback_(QIcon::fallbackThemeName()) {}
  ~FileTypeIconTest() override {
    QIcon::setThemeSearchPaths(searchPaths_);
    QIcon::setThemeName(theme_);
    QIcon::setFallbackThemeName(fallback_);
  }

  // An icon theme in the temporary folder that holds the icon `name`, or no icons.
  void UseTheme(const char* icon) {
    const fs::path theme = folder_.Path() / "kavrel-test-theme";
    fs::create_directories(theme / "32x32" / "mimetypes");
    // The stream is a temporary, closed at the end of the statement, so the index is complete on
    // disk before Qt is pointed at the theme.
    std::ofstream(theme / "index.theme")
        << "[Icon Theme]\nName=kavrel-test-theme\nDirectories=32x32/mimetypes\n\n"
           "[32x32/mimetypes]\nSize=32\nContext=MimeTypes\nType=Fixed\n";
    if (icon != nullptr) {
      QImage image(32, 32, QImage::Format_ARGB32);
      image.fill(Qt::red);
      ASSERT_TRUE(image.save(QString::fromStdString(
          (theme / "32x32" / "mimetypes" / (std::string(icon) + ".png")).string())));
    }
    // Replaces the search paths instead of adding to them, so that an icon theme installed on the
    // machine does not take part.
    QIcon::setThemeSearchPaths({QString::fromStdString(folder_.Path().string())});
    // The fallback is the test theme too, or the desktop's fallback theme might be asked for the
    // icon.
    QIcon::setFallbackThemeName(QStringLiteral("kavrel-test-theme"));
    QIcon::setThemeName(QStringLiteral("kavrel-test-theme"));
  }

  testing::TempFolder folder_;
  QStringList searchPaths_;
  QString theme_;
  QString fallback_;
};

QIcon BuiltIn() {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  return QIcon(QPixmap::fromImage(image));
}

TEST_F(FileTypeIconTest, TakesTheThemesJpegIcon) {
  UseTheme("image-jpeg");
  const QIcon icon = JpegFileTypeIcon(BuiltIn());
  EXPECT_EQ(icon.name(), QStringLiteral("image-jpeg"));
  EXPECT_EQ(icon.pixmap(32, 32).toImage().pixelColor(16, 16), QColor(Qt::red));
}

TEST_F(FileTypeIconTest, FallsBackToTheGenericImageIcon) {
  UseTheme("image-x-generic");
  // The theme holds only the generic icon, so the more specific name must have been tried without
  // success.
  EXPECT_EQ(JpegFileTypeIcon(BuiltIn()).name(), QStringLiteral("image-x-generic"));
}

TEST_F(FileTypeIconTest, KeepsTheBuiltInIconWhereTheThemeHasNone) {
  UseTheme(nullptr);
  const QIcon icon = JpegFileTypeIcon(BuiltIn());
  // The colour is checked here because the built-in icon comes from a pixmap and carries no theme
  // name.
  EXPECT_EQ(icon.pixmap(32, 32).toImage().pixelColor(16, 16), QColor(Qt::blue));
}

}  // namespace
}  // namespace kavrel
