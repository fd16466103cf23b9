// Folder and file choosers: Qt's, or the desktop's where a platform theme
// provides one.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "platform/gui/choosers.h"
#include "platform/qt/gui_internal.h"

namespace platform::gui {

namespace {

// The folder to open at: `start` itself or its folder, where it exists; a
// relative name means nothing here (the working folder is no place of the
// user's), so the home folder then.
QString StartFolder(const std::string& start, bool is_file) {
  const QString path = qt::ToQt(start, CodePage::Local);
  if (path.isEmpty() || QDir::isRelativePath(path)) return QDir::homePath();
  const QFileInfo info(path);
  if (!is_file && info.isDir()) return info.absoluteFilePath();
  if (info.absoluteDir().exists()) return info.absolutePath();
  return QDir::homePath();
}

std::optional<std::string> Chosen(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  return qt::FromQt(QDir::toNativeSeparators(path), CodePage::Local);
}

}  // namespace

std::optional<std::string> ChooseFolder(const Dialog& owner, const std::string& title,
                                        const std::string& start) {
  qt::Drain();
  return Chosen(QFileDialog::getExistingDirectory(
      owner.impl().window.get(), qt::ToQt(title, CodePage::Local), StartFolder(start, false)));
}

std::optional<std::string> ChooseFile(const Dialog& owner, const std::string& title,
                                      const std::string& start) {
  qt::Drain();
  QString at = StartFolder(start, true);
  const QFileInfo info(qt::ToQt(start, CodePage::Local));
  if (!info.fileName().isEmpty() && !QDir::isRelativePath(info.filePath())) {
    at = QDir(at).filePath(info.fileName());
  }
  // The booking program writes the file later: one not there yet may be
  // named too, so the chooser takes any name in an existing folder.
  QFileDialog chooser(owner.impl().window.get(), qt::ToQt(title, CodePage::Local), at);
  chooser.setFileMode(QFileDialog::AnyFile);
  chooser.setAcceptMode(QFileDialog::AcceptOpen);
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return std::nullopt;
  return Chosen(chooser.selectedFiles().first());
}

}  // namespace platform::gui
