/*
 * Implements the Platform interface with Qt widgets. OpenQtPlatform checks for a display, builds
 * the QApplication while Qt's messages are held back, and hands it to a QtPlatform. From then on
 * callers work with integer handles into a table of guarded widget pointers: a control is created
 * under its window's handle, and a button's click goes to the CommandTarget that window was given.
 * The dialogs run their own nested loops and return plain values.
 */
#include "platform/qt/qt_platform.h"

#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/qt/file_open_dialog.h"
#include "platform/qt/widget_ids.h"

namespace textreel::platform {
namespace {

QString FromLocal(std::string_view text) {
  return QString::fromLocal8Bit(text.data(),
                                static_cast<qsizetype>(text.size()));
}

// Control texts are one byte a character, as the settings fields expect.
QString FromBytes(std::string_view text) {
  // Latin-1 turns each byte into the character of the same value, 0xE9 into U+00E9, and
  // ReadControlText turns it back, whatever the locale.
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QRect ToQRect(Rect rect) {
  return QRect(rect.x, rect.y, rect.width, rect.height);
}

// The main window. Qt places and sizes a window by its client area, while
// the window is given by its outer frame; once the window system has told
// the frame's margins, the client area is shrunk by them and the frame put
// back at its place. Children are placed absolutely and never moved.
class TopLevelWidget : public QWidget {
 public:
  TopLevelWidget(Rect frame, CommandTarget& target)
      : frame_(frame), target_(target) {
    // Closing only hides the window; its handle stays usable until DestroyWindow.
    setAttribute(Qt::WA_DeleteOnClose, false);
    move(frame.x, frame.y);
    // The client area gets the full outer size for now; FitFrame takes the margins off once they
    // are known.
    resize(frame.width, frame.height);
  }

  CommandTarget& target() const { return target_; }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    FitFrame();
  }
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    FitFrame();
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    FitFrame();
  }

 private:
  // Tried again on each show, move and resize, since the margins may arrive late; null margins
  // mean "not told yet" or no frame at all. A 400 by 300 frame with margins of 4 left, right and
  // below and 30 above gives a client area of 392 by 266.
  void FitFrame() {
    if (fitted_ || windowHandle() == nullptr) return;
    const QMargins margins = windowHandle()->frameMargins();
    if (margins.isNull()) return;
    // Set before resize() and move(), whose events come back into this method. It also leaves the
    // user's later moves and sizes alone.
    fitted_ = true;
    resize(frame_.width - margins.left() - margins.right(),
           frame_.height - margins.top() - margins.bottom());
    move(frame_.x, frame_.y);
  }

  Rect frame_;
  // Held by reference, also by the button connections, so the target must outlive the real window.
  CommandTarget& target_;
  bool fitted_ = false;
};

// A handle is a widget's position in widgets_ plus one. Entries are never erased, so a destroyed
// widget leaves a null entry and its handle is not given out again.
class QtPlatform : public Platform {
 public:
  explicit QtPlatform(std::unique_ptr<QApplication> application)
      : application_(std::move(application)) {}

  // Deletes only windows without a parent; Qt deletes their children with them, and the children's
  // QPointers then read null when the loop reaches them. This body runs before application_ is
  // destroyed, as widgets need a living QApplication.
  ~QtPlatform() override {
    for (QPointer<QWidget>& widget : widgets_) {
      if (widget != nullptr && widget->parentWidget() == nullptr) {
        delete widget.data();
      }
    }
  }

  Handle CreateTopLevelWindow(std::string_view title, Rect frame,
                              CommandTarget& target) override {
    auto* window = new TopLevelWidget(frame, target);
    window->setWindowTitle(FromLocal(title));
    return Add(window);
  }

  // Controls are to be created before ShowWindow: Qt shows existing children along with their
  // window, but not a child added to a window already visible.
  Handle CreateControl(Handle parent, ControlKind kind, int id,
                       std::string_view text, Rect place) override {
    // Null for an unknown handle and also for a control's handle, so a control cannot be a parent.
    // TopLevelWidget has no Q_OBJECT macro, hence dynamic_cast and not qobject_cast.
    auto* window = dynamic_cast<TopLevelWidget*>(Find(parent));
    if (window == nullptr) return kNoHandle;
    QWidget* control = nullptr;
    switch (kind) {
      case ControlKind::kEdit: {
        auto* edit = new QLineEdit(FromBytes(text), window);
        // Lifts QLineEdit's default limit of 32767 characters.
        edit->setMaxLength(std::numeric_limits<int>::max());
        edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        control = edit;
        break;
      }
      case ControlKind::kPushButton: {
        auto* button = new QPushButton(FromBytes(text), window);
        button->setAutoDefault(false);
        button->setDefault(false);
        CommandTarget& target = window->target();
        QObject::connect(button, &QPushButton::clicked,
                         [&target, id] { target.Command(id, 0); });
        control = button;
        break;
      }
      case ControlKind::kStaticText: {
        auto* label = new QLabel(FromBytes(text), window);
        // Without this QLabel would guess the format and could render a text with tags as rich
        // text.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        control = label;
        break;
      }
    }
    control->setProperty(kControlIdProperty, id);
    control->setGeometry(ToQRect(place));
    return Add(control);
  }

  void DestroyWindow(Handle window) override {
    QWidget* widget = Find(window);
    if (widget == nullptr) return;
    // The slot stays, so other handles keep their positions. The children's entries turn null by
    // themselves when the delete takes them along.
    widgets_[window - 1] = nullptr;
    delete widget;
  }

  void ShowWindow(Handle window) override {
    if (QWidget* widget = Find(window)) widget->show();
  }

  int RunMessageLoop() override {
    // An exit asked for before the loop starts has no loop to stop, and exec() would then wait on
    // regardless. The flag is not reset, so later calls return the same code at once.
    if (pending_exit_) return exit_code_;
    return QApplication::exec();
  }

  void EndMessageLoop(int exit_code) override {
    pending_exit_ = true;
    exit_code_ = exit_code;
    QCoreApplication::exit(exit_code);
  }

  // The cut comes before the conversion, which works because Latin-1 is one byte a character:
  // capacity 5 and the text "12345" give "1234", a NUL and a return of 4. An unknown handle reads
  // as empty text; capacity 0 leaves the buffer untouched.
  std::size_t ReadControlText(Handle control, char* buffer,
                              std::size_t capacity) override {
    if (capacity == 0) return 0;
    const QByteArray bytes = TextOf(Find(control))
                                 .left(static_cast<qsizetype>(capacity - 1))
                                 .toLatin1();
    const auto length = static_cast<std::size_t>(bytes.size());
    std::memcpy(buffer, bytes.constData(), length);
    buffer[length] = '\0';
    return length;
  }

  void ReplaceControlText(Handle control, std::string_view text) override {
    QWidget* widget = Find(control);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      edit->setText(FromBytes(text));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      label->setText(FromBytes(text));
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      button->setText(FromBytes(text));
    }
  }

  void ShowMessageBox(Handle owner, std::string_view text,
                      std::string_view caption,
                      MessageBoxStyle /*style*/) override {
    // The one style: an OK button and no icon.
    QMessageBox box(Find(owner));
    box.setWindowTitle(FromLocal(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(FromLocal(text));
    box.setIcon(QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    // Blocks the owner's window only, where exec() would otherwise block the whole application.
    box.setWindowModality(Qt::WindowModal);
    box.exec();
  }

  // `path_buffer` carries the pattern in and the chosen path out, in the file system's encoding.
  // On cancel or an unknown template it keeps the pattern.
  int RunFileDialog(Handle owner, int template_id,
                    std::string& path_buffer) override {
    if (template_id != kFileOpenTemplate) return kErrorCreateFailed;
    FileOpenDialog dialog(Find(owner), FromLocal(path_buffer));
    const int result = dialog.exec();
    // The folder the user moved to is where the next choice opens.
    QDir::setCurrent(dialog.directory().absolutePath());
    if (result != QDialog::Accepted) return kDialogCancel;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return kDialogCancel;
    path_buffer = QFile::encodeName(files.first()).toStdString();
    return kDialogOk;
  }

  ErrorBoxAnswer ApplicationErrorBox(int code) override {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                    QString::fromStdString(ApplicationErrorText(code)),
                    QMessageBox::Yes | QMessageBox::No);
    // Closing the box without an answer counts as No and so ends the program.
    return box.exec() == QMessageBox::Yes ? ErrorBoxAnswer::kContinue
                                          : ErrorBoxAnswer::kEnd;
  }

  [[noreturn]] void RuntimeErrorBox(int error_number,
                                    std::uint32_t place) override {
    const std::string text = RuntimeErrorText(error_number, place);
    // Printed first, as the box blocks until it is answered.
    std::fprintf(stderr, "%s\n", text.c_str());
    {
      QMessageBox box(QMessageBox::Critical, QString(),
                      QString::fromStdString(text), QMessageBox::Ok);
      box.setWindowModality(Qt::ApplicationModal);
      box.setWindowFlag(Qt::WindowStaysOnTopHint);
      box.exec();
    }
    // Skips destructors and exit handlers, which is why the box above has a scope of its own: it
    // is gone from the screen by now.
    std::_Exit(error_number);
  }

 private:
  Handle Add(QWidget* widget) {
    widgets_.emplace_back(widget);
    return static_cast<Handle>(widgets_.size());
  }

  QWidget* Find(Handle handle) const {
    // With two widgets stored, handles 1 and 2 reach entries 0 and 1, and 3 gives null. A
    // destroyed widget gives null too.
    if (handle == kNoHandle || handle > widgets_.size()) return nullptr;
    return widgets_[handle - 1].data();
  }

  static QString TextOf(const QWidget* widget) {
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
      return edit->text();
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<const QPushButton*>(widget)) {
      return button->text();
    }
    return QString();
  }

  std::unique_ptr<QApplication> application_;
  std::vector<QPointer<QWidget>> widgets_;
  bool pending_exit_ = false;
  int exit_code_ = 0;
};

// The window system Qt will use: -platform on the command line, then
// QT_QPA_PLATFORM; empty for Qt's own choice.
std::string RequestedPlatform(int argc, char** argv) {
  // Stops one short of the end, so a last "-platform" without a value is passed over.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0) return argv[i + 1];
  }
  const char* variable = std::getenv("QT_QPA_PLATFORM");
  return variable != nullptr ? variable : "";
}

// A variable that is set but empty counts as not set.
bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// Messages that Qt gives while it connects to the display. They are held
// back: a failure turns into one line of our own, a success lets them out.
struct StartupMessages {
  std::string program_name;
  std::vector<std::string> held;
};
// Qt's message handler is a plain function without user data, so it finds its state here. Non-null
// whenever HoldStartupMessage is installed.
StartupMessages* startup_messages = nullptr;

void HoldStartupMessage(QtMsgType type, const QMessageLogContext& /*context*/,
                        const QString& message) {
  const std::string text = message.toLocal8Bit().toStdString();
  if (type != QtFatalMsg) {
    startup_messages->held.push_back(text);
    return;
  }
  // The first thing Qt said names the display it could not reach.
  const std::string& reason =
      startup_messages->held.empty() ? text : startup_messages->held.front();
  std::fprintf(stderr, "%s: cannot open a graphical display: %s\n",
               startup_messages->program_name.c_str(), reason.c_str());
  std::fflush(stderr);
  // Returning from the handler after a fatal message would let Qt abort the process; this ends it
  // with status 1 instead.
  _exit(1);
}

}  // namespace

std::unique_ptr<Platform> OpenQtPlatform(int& argc, char** argv,
                                         std::string_view program_name) {
  // Read before QApplication is built, which removes the options it knows from argv.
  const std::string requested = RequestedPlatform(argc, argv);
  // Tests prefixes, so "wayland-egl" needs a display and "offscreen" does not.
  const bool needs_display = requested.empty() ||
                             requested.rfind("xcb", 0) == 0 ||
                             requested.rfind("wayland", 0) == 0;
  if (needs_display && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    std::fprintf(stderr,
                 "%.*s: no graphical display (neither DISPLAY nor "
                 "WAYLAND_DISPLAY is set)\n",
                 static_cast<int>(program_name.size()), program_name.data());
    return nullptr;
  }

  StartupMessages messages{std::string(program_name), {}};
  // The pointer is set before the handler goes in and cleared after it is taken out, so the
  // handler never meets null. `messages` is local, so both must be undone before returning.
  startup_messages = &messages;
  const QtMessageHandler previous = qInstallMessageHandler(HoldStartupMessage);
  auto application = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(previous);
  startup_messages = nullptr;
  for (const std::string& text : messages.held) {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  return std::make_unique<QtPlatform>(std::move(application));
}

}  // namespace textreel::platform
