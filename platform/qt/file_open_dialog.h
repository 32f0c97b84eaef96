// The "File Open" dialog: Qt's own widget-based file dialog, set up the way
// both file choices expect it.
//
// It opens in the process's current folder with the file-name field holding
// the pattern; the list shows the names the pattern matches whatever their
// case; a name typed without an extension gets the pattern's extension; the
// chosen file need not exist and an existing one is returned without a
// question; a folder the user moves to becomes the process's current folder.

#ifndef TEXTREEL_PLATFORM_QT_FILE_OPEN_DIALOG_H_
#define TEXTREEL_PLATFORM_QT_FILE_OPEN_DIALOG_H_

#include <QFileDialog>
#include <QLineEdit>
#include <QString>

namespace textreel::platform {

class FileOpenDialog : public QFileDialog {
 public:
  FileOpenDialog(QWidget* owner, const QString& pattern);

  // The file-name field.
  QLineEdit* FileNameField() const;

  // OK with a pattern in the file-name field ("*.HTM", "page*") filters the
  // list by it and keeps the dialog open; any other text is chosen.
  void accept() override;

 private:
  void UsePattern(const QString& pattern);
};

}  // namespace textreel::platform

#endif  // TEXTREEL_PLATFORM_QT_FILE_OPEN_DIALOG_H_
