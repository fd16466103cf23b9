/*
 * Asks for a folder in a chooser without an owner window and returns it as UTF-8, or nothing when
 * cancelled.
 */
#include <QFileDialog>

#include "platform/gui/folder_picker.h"
#include "platform/qt/gui_internal.h"

namespace platform::gui {

std::optional<std::string> PickFolder(const std::string& title, const std::string& start) {
  qt::Drain();
  const QString chosen = QFileDialog::getExistingDirectory(
      nullptr, qt::ToQt(title), QString::fromUtf8(start.data(), static_cast<int>(start.size())),
      QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty()) return std::nullopt;
  // Trailing slashes go, so "/srv/" becomes "/srv", while the root "/" stays.
  std::string folder = chosen.toUtf8().toStdString();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace platform::gui
