// The real window on Qt's offscreen platform: its title, place and size,
// the five controls, the Start button's command, the message box and the
// two file dialogs, driven as a user would through QtTest.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/qt/qt_platform.h"
#include "platform/qt/widget_ids.h"
#include "shell/main_window.h"
#include "tests/support/test_files.h"

// Rectangles in failure messages as x, y, width, height.
void PrintTo(const QRect& rect, std::ostream* out) {
  *out << "QRect(" << rect.x() << ", " << rect.y() << ", " << rect.width()
       << ", " << rect.height() << ")";
}

namespace textreel {
namespace {

using testing::ReadFileBytes;
using testing::TemporaryFolder;
using testing::TestDataPath;
using testing::WriteFileBytes;

platform::Platform* qt_platform = nullptr;

// Runs one step on each modal box or dialog as it appears, in order, from
// inside its own event loop. A step ends its widget (accepts or rejects it).
class ModalScript {
 public:
  using Step = std::function<void(QWidget*)>;

  explicit ModalScript(std::vector<Step> steps) : steps_(std::move(steps)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }

  // Every step ran.
  bool done() const { return next_ == steps_.size(); }

 private:
  void Poll() {
    if (busy_ || done()) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == handled_) return;
    busy_ = true;
    handled_ = modal;
    steps_[next_++](modal);
    busy_ = false;
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  QPointer<QWidget> handled_;
  bool busy_ = false;
  QTimer timer_;
};

// Waits, spinning the event loop, until `condition` holds or 5 s passed.
bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 500 && !condition(); ++i) QTest::qWait(10);
  return condition();
}

// The file names the dialog's list shows, in its current folder.
QStringList ListedNames(QFileDialog* dialog) {
  QStringList names;
  auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
  if (list == nullptr) return names;
  const QModelIndex root = list->rootIndex();
  for (int row = 0; row < list->model()->rowCount(root); ++row) {
    names << list->model()->index(row, 0, root).data().toString();
  }
  names.sort();
  return names;
}

QLineEdit* FileNameField(QWidget* dialog) {
  return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Types `text` into the dialog's file-name field in place of what it holds
// and presses Enter there, which is OK.
void TypeAndAccept(QWidget* dialog, const QString& text) {
  QLineEdit* field = FileNameField(dialog);
  ASSERT_NE(field, nullptr);
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, text);
  QTest::keyClick(field, Qt::Key_Return);
}

class QtWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_folder_ = QDir::currentPath();
    application_ =
        std::make_unique<ShellApplication>(*qt_platform, EncodingMode::kDelta);
    ASSERT_EQ(application_->Start(), 0);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->isVisible() && widget->windowTitle() == "Textreel") {
        window_ = widget;
      }
    }
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  }

  void TearDown() override {
    application_.reset();
    QDir::setCurrent(start_folder_);
  }

  template <typename T>
  T* Control(int id) const {
    for (QObject* child : window_->children()) {
      if (child->property(platform::kControlIdProperty).toInt() == id) {
        return qobject_cast<T*>(child);
      }
    }
    return nullptr;
  }

  QLineEdit* Field(int id) const { return Control<QLineEdit>(id); }
  void SetField(int id, const QString& text) {
    Field(id)->selectAll();
    QTest::keyClick(Field(id), Qt::Key_Backspace);
    QTest::keyClicks(Field(id), text);
  }
  void PressStart() {
    QTest::mouseClick(Control<QPushButton>(kStartButtonId), Qt::LeftButton);
  }

  std::unique_ptr<ShellApplication> application_;
  QWidget* window_ = nullptr;
  QString start_folder_;
};

TEST_F(QtWindowTest, WindowStandsAtItsPlaceWithItsSizeAndTitle) {
  EXPECT_EQ(window_->windowTitle(), "Textreel");
  EXPECT_EQ(window_->frameGeometry(), QRect(100, 100, 200, 300));
  EXPECT_TRUE(window_->windowFlags() & Qt::WindowMinMaxButtonsHint);
  EXPECT_EQ(window_->parentWidget(), nullptr);

  const QString screenshot = QStringLiteral(TEXTREEL_SCREENSHOT);
  EXPECT_TRUE(window_->grab().save(screenshot, "PNG"))
      << screenshot.toStdString();
}

TEST_F(QtWindowTest, ControlsHaveTheirIdsTextsPlacesAndCreationOrder) {
  struct Expected {
    int id;
    const char* kind;
    QString text;
    QRect place;
  };
  const Expected expected[] = {
      {101, "QLineEdit", "300", {20, 50, 150, 30}},
      {102, "QLineEdit", "25", {20, 120, 150, 30}},
      {103, "QPushButton", "Start", {20, 200, 150, 30}},
      {104, "QLabel", "Delay:", {20, 30, 150, 20}},
      {105, "QLabel", "Lines per frame:", {20, 100, 150, 20}},
  };
  std::vector<int> order;
  for (QObject* child : window_->children()) {
    const QVariant id = child->property(platform::kControlIdProperty);
    if (id.isValid()) order.push_back(id.toInt());
  }
  EXPECT_EQ(order, (std::vector<int>{101, 102, 103, 104, 105}));

  for (const Expected& e : expected) {
    SCOPED_TRACE("control " + std::to_string(e.id));
    QWidget* control = Control<QWidget>(e.id);
    ASSERT_NE(control, nullptr);
    EXPECT_STREQ(control->metaObject()->className(), e.kind);
    EXPECT_EQ(control->geometry(), e.place);
    EXPECT_TRUE(control->isVisible());
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      EXPECT_EQ(edit->text(), e.text);
      EXPECT_TRUE(edit->hasFrame());
      EXPECT_TRUE(edit->alignment() & Qt::AlignLeft);
      EXPECT_GE(edit->maxLength(), 1 << 30) << "no limit on the text";
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
      EXPECT_EQ(button->text(), e.text);
      EXPECT_FALSE(button->isDefault());
      EXPECT_FALSE(button->autoDefault());
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
      EXPECT_EQ(label->text(), e.text);
      EXPECT_TRUE(label->alignment() & Qt::AlignLeft);
    }
  }
  // Each label ends where its field begins.
  EXPECT_EQ(Control<QLabel>(104)->geometry().bottom() + 1,
            Field(101)->geometry().top());
  EXPECT_EQ(Control<QLabel>(105)->geometry().bottom() + 1,
            Field(102)->geometry().top());
}

TEST_F(QtWindowTest, StartShowsTheMessageBoxAndResetsTheField) {
  SetField(kLinesPerFrameFieldId, "51");
  SetField(kDelayFieldId, "1234567");
  ModalScript script({[](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Error:");
    EXPECT_EQ(box->text(), "Lines per frame value invalid  (0>lpf<51)  !");
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_NE(box->parentWidget(), nullptr) << "owned by the main window";
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  }});
  PressStart();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(Field(kLinesPerFrameFieldId)->text(), "25");
  EXPECT_EQ(Field(kDelayFieldId)->text(), "1234567")
      << "neither read nor reset";
}

TEST_F(QtWindowTest, FileDialogShowsTheMatchingFilesWhateverTheirCase) {
  TemporaryFolder folder;
  WriteFileBytes(folder.Path("frames.txt"), "a\r\n");
  WriteFileBytes(folder.Path("OTHER.TXT"), "b\r\n");
  WriteFileBytes(folder.Path("notes.md"), "c\r\n");
  WriteFileBytes(folder.Path("page.htm"), "d\r\n");
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folder.path())));
  SetField(kLinesPerFrameFieldId, "2");

  ModalScript script({[&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "File Open");
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->nameFilters(), QStringList{"*.TXT"});
    EXPECT_EQ(dialog->defaultSuffix(), "TXT");
    EXPECT_EQ(FileNameField(dialog)->text(), "*.TXT");
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
              QDir(QString::fromStdString(folder.path())).canonicalPath());
    const QStringList expected{"OTHER.TXT", "frames.txt"};
    EXPECT_TRUE(WaitFor([&] { return ListedNames(dialog) == expected; }))
        << ListedNames(dialog).join(", ").toStdString();
    // OK with a pattern in the field filters by it and chooses nothing.
    TypeAndAccept(dialog, "*.md");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(WaitFor([&] {
      return ListedNames(dialog) == QStringList{"notes.md"};
    })) << ListedNames(dialog).join(", ").toStdString();
    dialog->reject();
  }});
  PressStart();
  EXPECT_TRUE(script.done());
}

TEST_F(QtWindowTest, BothDialogsDriveARunThatWritesThePage) {
  TemporaryFolder folder;
  const std::string sub = folder.Path("sub");
  ASSERT_EQ(QDir().mkdir(QString::fromStdString(sub)), true);
  WriteFileBytes(sub + "/anim.TXT",
                 ReadFileBytes(TestDataPath("worked_example.txt")));
  WriteFileBytes(sub + "/page.HTM", "an older page\r\n");
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folder.path())));
  SetField(kLinesPerFrameFieldId, "2");
  const QString sub_folder = QDir(QString::fromStdString(sub)).canonicalPath();

  bool no_question = true;
  ModalScript script({
      [&](QWidget* dialog) {
        // Into the folder first, then a name without an extension.
        TypeAndAccept(dialog, "sub");
        EXPECT_TRUE(WaitFor([&] {
          return QDir::current().canonicalPath() == sub_folder;
        })) << "the folder moved to becomes the current folder";
        TypeAndAccept(dialog, "anim");
      },
      [&](QWidget* dialog) {
        EXPECT_EQ(FileNameField(dialog)->text(), "*.HTM");
        EXPECT_EQ(QDir(qobject_cast<QFileDialog*>(dialog)->directory())
                      .canonicalPath(),
                  sub_folder)
            << "the second choice opens where the first one ended";
        TypeAndAccept(dialog, "page");
        // An existing page is replaced without a question.
        QTest::qWait(50);
        if (QApplication::activeModalWidget() == dialog ||
            qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          no_question = false;
          QApplication::activeModalWidget()->close();
          if (dialog->isVisible()) qobject_cast<QDialog*>(dialog)->reject();
        }
      },
  });
  PressStart();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(no_question);
  EXPECT_EQ(ReadFileBytes(sub + "/page.HTM"),
            ReadFileBytes(TestDataPath("worked_example_delta.htm")));
  EXPECT_EQ(Field(kLinesPerFrameFieldId)->text(), "2") << "fields keep texts";
}

TEST_F(QtWindowTest, ResizingAndMaximisingLeaveTheControlsInPlace) {
  std::vector<QRect> before;
  for (int id = 101; id <= 105; ++id) {
    before.push_back(Control<QWidget>(id)->geometry());
  }
  window_->resize(640, 480);
  QTest::qWait(20);
  window_->showMaximized();
  QTest::qWait(20);
  window_->resize(120, 90);
  QTest::qWait(20);
  for (int id = 101; id <= 105; ++id) {
    SCOPED_TRACE("control " + std::to_string(id));
    EXPECT_EQ(Control<QWidget>(id)->geometry(), before[id - 101]);
  }
}

TEST_F(QtWindowTest, ApplicationErrorBoxAsksWhetherToContinue) {
  struct Case {
    QMessageBox::StandardButton pressed;
    platform::ErrorBoxAnswer answer;
  };
  const Case cases[] = {{QMessageBox::Yes, platform::ErrorBoxAnswer::kContinue},
                        {QMessageBox::No, platform::ErrorBoxAnswer::kEnd}};
  for (const Case& c : cases) {
    ModalScript script({[&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), "Application Error");
      EXPECT_EQ(box->text(), "Error code = -4. Continue?");
      EXPECT_EQ(box->icon(), QMessageBox::Critical);
      EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
      EXPECT_EQ(box->parentWidget(), nullptr) << "no owner";
      QTest::mouseClick(box->button(c.pressed), Qt::LeftButton);
    }});
    EXPECT_EQ(qt_platform->ApplicationErrorBox(platform::kErrorChildFailed),
              c.answer);
    EXPECT_TRUE(script.done());
  }
  // A dialog template that does not exist cannot be created.
  std::string buffer = "*.TXT";
  EXPECT_EQ(
      qt_platform->RunFileDialog(application_->window()->handle(), 1, buffer),
      platform::kErrorCreateFailed);
}

TEST_F(QtWindowTest, ClosingTheWindowEndsTheMessageLoopWithZero) {
  QTimer::singleShot(0, window_, [this] { window_->close(); });
  EXPECT_EQ(qt_platform->RunMessageLoop(), 0);
}

}  // namespace
}  // namespace textreel

int main(int argc, char** argv) {
  // Qt's offscreen platform needs no display; a developer may pick another.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<textreel::platform::Platform> platform =
      textreel::platform::OpenQtPlatform(argc, argv, "qt_window_test");
  if (!platform) return 1;
  textreel::qt_platform = platform.get();
  return RUN_ALL_TESTS();
}
