#include "platform/qt/file_open_dialog.h"

#include <QDir>
#include <QLineEdit>

namespace textreel::platform {
namespace {

bool IsPattern(const QString& text) {
  return text.contains(u'*') || text.contains(u'?');
}

}  // namespace

FileOpenDialog::FileOpenDialog(QWidget* owner, const QString& pattern)
    : QFileDialog(owner, QStringLiteral("File Open"), QDir::currentPath()) {
  setOption(QFileDialog::DontUseNativeDialog);
  setOption(QFileDialog::DontConfirmOverwrite);
  setFileMode(QFileDialog::AnyFile);
  setAcceptMode(QFileDialog::AcceptOpen);
  // "*.TXT" lists frames.txt too.
  setFilter(filter() & ~QDir::CaseSensitive);
  QObject::connect(this, &QFileDialog::directoryEntered,
                   [](const QString& folder) { QDir::setCurrent(folder); });
  UsePattern(pattern);
}

QLineEdit* FileOpenDialog::FileNameField() const {
  return findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

void FileOpenDialog::accept() {
  QLineEdit* field = FileNameField();
  if (field != nullptr && IsPattern(field->text())) {
    UsePattern(field->text());
    return;
  }
  QFileDialog::accept();
  // OK on a folder's name moves into it without a signal of its own.
  if (isVisible()) QDir::setCurrent(directory().absolutePath());
}

void FileOpenDialog::UsePattern(const QString& pattern) {
  setNameFilter(pattern);
  // The extension of the pattern as written: "*.TXT" gives ".TXT".
  const qsizetype dot = pattern.lastIndexOf(u'.');
  const QString extension = dot < 0 ? QString() : pattern.mid(dot + 1);
  setDefaultSuffix(IsPattern(extension) ? QString() : extension);
  if (QLineEdit* field = FileNameField()) field->setText(pattern);
}

}  // namespace textreel::platform
