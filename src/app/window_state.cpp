#include "app/window_state.h"

#include <QSettings>
#include <QStringList>

#include "app/main_window.h"
#include "app/widgets.h"

namespace qw {
namespace {

QString FileName(const std::filesystem::path& file) {
  return QString::fromStdU16String(file.u16string());
}

constexpr struct {
  Control list;
  const char* key;
} kLists[] = {{Control::PostList, "PostList"},
              {Control::ProjectList, "ProjectList"},
              {Control::FavouritesList, "FavouritesList"}};

}  // namespace

std::filesystem::path WindowStatePath(const std::filesystem::path& settingsPath) {
  return settingsPath.parent_path() / "quillwatch-window.ini";
}

void SaveWindowState(const MainWindow& window, const std::filesystem::path& file) {
  QSettings settings(FileName(file), QSettings::IniFormat);
  settings.beginGroup(QStringLiteral("window"));
  settings.setValue(QStringLiteral("geometry"), window.saveGeometry());
  settings.setValue(QStringLiteral("tab"), window.MainTabs()->currentIndex());
  settings.endGroup();
  settings.beginGroup(QStringLiteral("columns"));
  for (const auto& l : kLists) {
    QStringList widths;
    for (int width : window.ColumnWidths(l.list)) widths << QString::number(width);
    settings.setValue(QString::fromUtf8(l.key), widths.join(QLatin1Char(' ')));
  }
  settings.endGroup();
  settings.sync();
}

void RestoreWindowState(MainWindow& window, const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) return;
  QSettings settings(FileName(file), QSettings::IniFormat);
  if (settings.status() != QSettings::NoError) return;
  settings.beginGroup(QStringLiteral("window"));
  // The toolkit checks what it reads and moves a window off every screen back onto one.
  const QVariant geometry = settings.value(QStringLiteral("geometry"));
  if (geometry.typeId() == QMetaType::QByteArray) window.restoreGeometry(geometry.toByteArray());
  bool ok = false;
  const int tab = settings.value(QStringLiteral("tab")).toInt(&ok);
  if (ok) window.MainTabs()->setCurrentIndex(tab);  // one out of range changes nothing
  settings.endGroup();

  settings.beginGroup(QStringLiteral("columns"));
  for (const auto& l : kLists) {
    std::vector<int> widths;
    const QStringList parts = settings.value(QString::fromUtf8(l.key))
                                  .toString()
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
      const int width = part.toInt(&ok);
      if (!ok) break;
      widths.push_back(width);
    }
    if (ok) window.SetColumnWidths(l.list, widths);
  }
  settings.endGroup();
}

TrayChoices ReadTrayChoices(const std::filesystem::path& file) {
  TrayChoices choices;
  if (!std::filesystem::exists(file)) return choices;
  QSettings settings(FileName(file), QSettings::IniFormat);
  settings.beginGroup(QStringLiteral("tray"));
  choices.closeToTray =
      settings.value(QStringLiteral("closeToTray")).toString() == QStringLiteral("true");
  choices.toldOfTray =
      settings.value(QStringLiteral("toldOfTray")).toString() == QStringLiteral("true");
  return choices;
}

void SaveTrayChoices(const std::filesystem::path& file, const TrayChoices& choices) {
  QSettings settings(FileName(file), QSettings::IniFormat);
  settings.beginGroup(QStringLiteral("tray"));
  settings.setValue(QStringLiteral("closeToTray"), choices.closeToTray);
  settings.setValue(QStringLiteral("toldOfTray"), choices.toldOfTray);
  settings.endGroup();
  settings.sync();
}

}  // namespace qw
