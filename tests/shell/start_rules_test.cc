// The Start command against the scripted platform: reading and checking the
// two fields, their messages and resets, DelayText, the two file choices,
// the cancel paths, failures of the converter and a full run.

#include "shell/start_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "converter/byte_io.h"
#include "converter/settings.h"
#include "shell/main_window.h"
#include "tests/shell/fake_platform.h"
#include "tests/support/test_files.h"

namespace textreel {
namespace {

using platform::kDialogCancel;
using platform::kDialogOk;
using testing::DialogAnswer;
using testing::FakePlatform;
using testing::PageLines;
using testing::ReadFileBytes;
using testing::TemporaryFolder;
using testing::TestDataPath;
using testing::WriteFileBytes;

// A window on the fake platform whose runs read the worked example from
// memory and write the page to memory.
class StartCommandTest : public ::testing::Test {
 protected:
  StartCommandTest()
      : frames_(ReadFileBytes(TestDataPath("worked_example.txt"))),
        source_(frames_),
        application_(platform_, EncodingMode::kDelta, {source_, sink_}) {
    EXPECT_EQ(application_.Start(), 0);
  }

  MainWindow& window() { return *application_.window(); }
  void AnswerBothChoices() {
    platform_.dialog_answers = {{kDialogOk, "/animations/worked.txt"},
                                {kDialogOk, "/pages/worked.htm"}};
  }
  std::vector<std::string> DialogPatterns() const {
    std::vector<std::string> patterns;
    for (const testing::DialogCall& call : platform_.dialogs) {
      patterns.push_back(call.buffer_at_start);
    }
    return patterns;
  }

  FakePlatform platform_;
  std::string frames_;
  MemoryByteSource source_;
  MemoryByteSink sink_;
  ShellApplication application_;
};

TEST_F(StartCommandTest, ReadFieldNumberReadsFiveCharactersByTheNumberRule) {
  struct Case {
    std::string text;
    std::string read;
    std::optional<std::int64_t> number;
  };
  const Case cases[] = {
      {"25", "25", 25},
      {"  25", "  25", 25},  // leading blanks are skipped
      {"+7", "+7", 7},
      {"-5", "-5", -5},
      {"$32", "$32", 50},  // hexadecimal
      {"$1f", "$1f", 31},
      {"1000000", "10000", 10000},  // only five characters are read
      {"99999", "99999", 99999},    // the full value, past 16 bits
      {"$FFFFF", "$FFFF", 65535},
      {"12345", "12345", 12345},  // exactly at the capacity
      {"", "", std::nullopt},     // no digits
      {"   ", "   ", std::nullopt},
      {"+", "+", std::nullopt},
      {"$", "$", std::nullopt},
      {"25 ", "25 ", std::nullopt},    // a trailing blank is not the end
      {"\t25", "\t25", std::nullopt},  // a tab is not skipped
      {"2x", "2x", std::nullopt},
      {"$1g", "$1g", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("field text \"" + c.text + "\"");
    platform_.Text(kDelayFieldId) = c.text;
    const FieldReading reading = ReadFieldNumber(window().DelayField);
    EXPECT_EQ(reading.text.view(), c.read);
    EXPECT_EQ(reading.number, c.number);
  }
}

TEST_F(StartCommandTest, FieldsAreCheckedResetAndCarriedIntoThePage) {
  enum class Message { kNone, kLinesPerFrame, kDelay };
  struct Case {
    std::string lines;
    std::string delay;
    Message message;
    std::string lines_after;
    std::string delay_after;
    int lines_per_frame = 0;   // of the page, when one is written
    std::string delay_text{};  // DelayText as read
  };
  const Case cases[] = {
      {"25", "300", Message::kNone, "25", "300", 25, "300"},
      {"  25", "300", Message::kNone, "  25", "300", 25, "300"},
      {"+7", "300", Message::kNone, "+7", "300", 7, "300"},
      {"$32", "300", Message::kNone, "$32", "300", 50, "300"},
      {"$1f", "300", Message::kNone, "$1f", "300", 31, "300"},
      {"1", "1", Message::kNone, "1", "1", 1, "1"},
      {"2", " 300", Message::kNone, "2", " 300", 2, " 300"},
      {"2", "10000", Message::kNone, "2", "10000", 2, "10000"},
      {"2", "1000000", Message::kNone, "2", "1000000", 2, "10000"},
      {"2", "$12C", Message::kNone, "2", "$12C", 2, "$12C"},
      {"2", "+0300", Message::kNone, "2", "+0300", 2, "+0300"},
      // Rejected LinesPerFrame: its message, its reset, Delay left alone.
      {"", "300", Message::kLinesPerFrame, "25", "300"},
      {"25 ", "300", Message::kLinesPerFrame, "25", "300"},
      {"\t25", "300", Message::kLinesPerFrame, "25", "300"},
      {"0", "300", Message::kLinesPerFrame, "25", "300"},
      {"51", "300", Message::kLinesPerFrame, "25", "300"},
      {"-5", "300", Message::kLinesPerFrame, "25", "300"},
      {"$33", "300", Message::kLinesPerFrame, "25", "300"},
      {"$", "300", Message::kLinesPerFrame, "25", "300"},
      {"x", "y", Message::kLinesPerFrame, "25", "y"},  // both bad
      // Rejected Delay: its message, its reset, LinesPerFrame kept.
      {"  7", "", Message::kDelay, "  7", "300"},
      {"  7", "0", Message::kDelay, "  7", "300"},
      {"  7", "10001", Message::kDelay, "  7", "300"},
      {"  7", "65536", Message::kDelay, "  7", "300"},
      {"  7", "99999", Message::kDelay, "  7", "300"},
      {"  7", "200001", Message::kDelay, "  7", "300"},  // "20000" is read
      {"  7", "300 ", Message::kDelay, "  7", "300"},
      {"  7", "-300", Message::kDelay, "  7", "300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("lines \"" + c.lines + "\", delay \"" + c.delay + "\"");
    platform_.messages.clear();
    platform_.dialogs.clear();
    platform_.Text(kLinesPerFrameFieldId) = c.lines;
    platform_.Text(kDelayFieldId) = c.delay;
    AnswerBothChoices();
    const std::string page_before = sink_.page();

    platform_.Press(kStartButtonId);

    EXPECT_EQ(platform_.Text(kLinesPerFrameFieldId), c.lines_after);
    EXPECT_EQ(platform_.Text(kDelayFieldId), c.delay_after);
    if (c.message != Message::kNone) {
      ASSERT_EQ(platform_.messages.size(), 1u);
      const testing::ShownMessage& shown = platform_.messages[0];
      EXPECT_EQ(shown.text, c.message == Message::kLinesPerFrame
                                ? kLinesPerFrameMessage
                                : kDelayMessage);
      EXPECT_EQ(shown.caption, "Error:");
      EXPECT_EQ(shown.style, platform::MessageBoxStyle::kOkNoIcon);
      EXPECT_EQ(shown.owner, window().handle());
      // The field is reset only after the box has been dismissed.
      EXPECT_EQ(shown.lines_text_meanwhile, c.lines);
      EXPECT_EQ(shown.delay_text_meanwhile, c.delay);
      EXPECT_TRUE(platform_.dialogs.empty()) << "no file dialog after it";
      EXPECT_EQ(sink_.page(), page_before);
      continue;
    }
    EXPECT_TRUE(platform_.messages.empty());
    EXPECT_EQ(DialogPatterns(), (std::vector<std::string>{"*.TXT", "*.HTM"}));
    const std::vector<std::string> lines = PageLines(sink_.page());
    EXPECT_EQ(lines.size(), 29u + static_cast<unsigned>(c.lines_per_frame));
    const std::string delay_line =
        "var delay=" + std::string(PageDelayText(c.delay_text).view()) + ";";
    EXPECT_NE(std::find(lines.begin(), lines.end(), delay_line), lines.end())
        << "expected the line " << delay_line;
  }
}

TEST_F(StartCommandTest, DialogsAreOwnedByTheWindowAndUseTheFileOpenTemplate) {
  AnswerBothChoices();
  platform_.Text(kLinesPerFrameFieldId) = "2";
  platform_.Press(kStartButtonId);
  ASSERT_EQ(platform_.dialogs.size(), 2u);
  for (const testing::DialogCall& call : platform_.dialogs) {
    EXPECT_EQ(call.owner, window().handle());
    EXPECT_EQ(call.template_id, platform::kFileOpenTemplate);
  }
  // The buffer holds the whole path the dialog returned.
  EXPECT_EQ(window().FileNameBuffer, "/pages/worked.htm");
}

TEST_F(StartCommandTest, CommandsOfOtherChildrenDoNothing) {
  platform_.Text(kLinesPerFrameFieldId) = "";
  for (int id : {kDelayFieldId, kLinesPerFrameFieldId, kDelayLabelId,
                 kLinesPerFrameLabelId}) {
    platform_.Press(id, 0x300);
  }
  EXPECT_TRUE(platform_.events.empty());
  // Any notification code of the Start button runs the command.
  platform_.Press(kStartButtonId, 5);
  EXPECT_EQ(platform_.events,
            std::vector<std::string>{"message: " +
                                     std::string(kLinesPerFrameMessage)});
}

TEST_F(StartCommandTest, ADialogThatCannotBeShownIsReportedAndCountsAsCancel) {
  platform_.Text(kLinesPerFrameFieldId) = "2";
  platform_.dialog_answers = {{platform::kErrorCreateFailed, ""}};
  platform_.Press(kStartButtonId);
  EXPECT_EQ(platform_.events,
            (std::vector<std::string>{"dialog: *.TXT", "error box: -1"}));
  EXPECT_FALSE(platform_.loop_ended_with.has_value());
  EXPECT_TRUE(sink_.page().empty());

  // No in the error box ends the program with the code.
  platform_.dialog_answers = {{kDialogOk, "/a.txt"},
                              {platform::kErrorCreateFailed, ""}};
  platform_.error_box_answers = {platform::ErrorBoxAnswer::kEnd};
  platform_.Press(kStartButtonId);
  EXPECT_EQ(platform_.loop_ended_with, platform::kErrorCreateFailed);
  EXPECT_TRUE(sink_.page().empty());
}

// A source whose file cannot be opened.
class MissingSource : public ByteSource {
 public:
  Status Open(std::string_view path) override {
    return Status::Failure("cannot open frame file", path, ENOENT);
  }
  ReadResult Read(char*, std::size_t) override { return {0, EIO}; }
  Status Rewind() override { return {}; }
  void Close() override {}
};

TEST(StartCommandFailureTest, AnUnreadableFrameFileIsToldAndNoPageIsAskedFor) {
  FakePlatform platform;
  MissingSource source;
  MemoryByteSink sink;
  ShellApplication application(platform, EncodingMode::kKeyFrame,
                               {source, sink});
  ASSERT_EQ(application.Start(), 0);
  platform.dialog_answers = {{kDialogOk, "/nowhere/frames.txt"},
                             {kDialogOk, "/pages/page.htm"}};
  platform.Press(kStartButtonId);
  EXPECT_EQ(platform.events,
            (std::vector<std::string>{
                "dialog: *.TXT",
                "message: cannot open frame file \"/nowhere/frames.txt\": "
                "No such file or directory"}));
  EXPECT_EQ(platform.messages.at(0).caption, "Error:");
  EXPECT_TRUE(sink.page().empty());
}

TEST(StartCommandFailureTest, APageThatCannotBeWrittenIsToldWithItsPath) {
  FakePlatform platform;
  TemporaryFolder folder;
  ShellApplication application(platform, EncodingMode::kDelta);
  ASSERT_EQ(application.Start(), 0);
  platform.Text(kLinesPerFrameFieldId) = "2";
  const std::string page = folder.Path("missing-folder/page.htm");
  platform.dialog_answers = {{kDialogOk, TestDataPath("worked_example.txt")},
                             {kDialogOk, page}};
  platform.Press(kStartButtonId);
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text,
            "cannot create page \"" + page + "\": No such file or directory");
  EXPECT_EQ(platform.messages[0].caption, "Error:");
  EXPECT_EQ(testing::FolderContents(folder.path()).size(), 0u);
}

TEST(StartCommandFailureTest, DroppedFramesAreToldBeforeThePageIsAskedFor) {
  // 200 one-line frames of 100 cells, every cell changing each frame: the
  // character stream holds only a part of them.
  std::string frames;
  for (int frame = 0; frame < 200; ++frame) {
    frames += std::string(100, frame % 2 == 0 ? 'a' : 'b') + "\r\n";
  }
  FakePlatform platform;
  MemoryByteSource source(frames);
  MemoryByteSink sink;
  ShellApplication application(platform, EncodingMode::kDelta, {source, sink});
  ASSERT_EQ(application.Start(), 0);
  platform.Text(kLinesPerFrameFieldId) = "1";
  platform.dialog_answers = {{kDialogOk, "/a.txt"}, {kDialogOk, "/a.htm"}};
  platform.Press(kStartButtonId);
  ASSERT_EQ(platform.events.size(), 3u);
  EXPECT_EQ(platform.events[0], "dialog: *.TXT");
  EXPECT_EQ(platform.events[1].rfind("message: The page will hold ", 0), 0u)
      << platform.events[1];
  EXPECT_NE(platform.events[1].find(" of 200 frames"), std::string::npos)
      << platform.events[1];
  EXPECT_EQ(platform.events[2], "dialog: *.HTM");
  EXPECT_EQ(platform.messages.at(0).caption, "Error:");
  EXPECT_FALSE(sink.page().empty()) << "the page is still written";
}

// Real files in a scratch folder: what the two cancel paths leave, and the
// page of a full run.
class StartCommandFilesTest : public ::testing::Test {
 protected:
  StartCommandFilesTest() : application_(platform_, EncodingMode::kDelta) {
    WriteFileBytes(folder_.Path("frames.txt"),
                   ReadFileBytes(TestDataPath("worked_example.txt")));
    WriteFileBytes(folder_.Path("old.htm"), "an older page\r\n");
    EXPECT_EQ(application_.Start(), 0);
    platform_.Text(kLinesPerFrameFieldId) = "2";
    platform_.Text(kDelayFieldId) = "0300";  // written as 300
  }

  FakePlatform platform_;
  TemporaryFolder folder_;
  ShellApplication application_;
};

TEST_F(StartCommandFilesTest, CancellingEitherChoiceLeavesEveryFileAsItWas) {
  const auto before = testing::FolderContents(folder_.path());

  // Cancel in the frame-file choice: no page choice follows.
  platform_.dialog_answers = {{kDialogCancel, ""}};
  platform_.Press(kStartButtonId);
  EXPECT_EQ(platform_.events, (std::vector<std::string>{"dialog: *.TXT"}));
  EXPECT_EQ(testing::FolderContents(folder_.path()), before);

  // Cancel in the page choice, after the frame file was read.
  platform_.events.clear();
  platform_.dialog_answers = {{kDialogOk, folder_.Path("frames.txt")},
                              {kDialogCancel, ""}};
  platform_.Press(kStartButtonId);
  EXPECT_EQ(platform_.events,
            (std::vector<std::string>{"dialog: *.TXT", "dialog: *.HTM"}));
  EXPECT_EQ(testing::FolderContents(folder_.path()), before);
  EXPECT_EQ(platform_.Text(kLinesPerFrameFieldId), "2");
  EXPECT_EQ(platform_.Text(kDelayFieldId), "0300");

  // The next Start works as usual and may replace the older page.
  platform_.dialog_answers = {{kDialogOk, folder_.Path("frames.txt")},
                              {kDialogOk, folder_.Path("old.htm")}};
  platform_.Press(kStartButtonId);
  EXPECT_TRUE(platform_.messages.empty());
  EXPECT_EQ(ReadFileBytes(folder_.Path("old.htm")),
            ReadFileBytes(TestDataPath("worked_example_delta.htm")));
}

// Runs textreel with `arguments` and returns its exit status.
int RunTextreel(const std::string& arguments) {
  return std::system((std::string(TEXTREEL_COMMAND) + " " + arguments).c_str());
}

TEST(StartCommandPageTest, AFullRunWritesTheSamePageAsTextreel) {
  struct Case {
    EncodingMode mode;
    std::string mode_name;
    std::string lines;
    std::string delay;
  };
  const Case cases[] = {
      {EncodingMode::kDelta, "delta", "2", "300"},
      {EncodingMode::kKeyFrame, "keyframe", "2", "300"},
      {EncodingMode::kDelta, "delta", "3", "$64"},
      {EncodingMode::kKeyFrame, "keyframe", "1", " 1250"},
      {EncodingMode::kDelta, "delta", "25", "300"},
  };
  const std::string frames = TestDataPath("worked_example.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode_name + ", lines \"" + c.lines + "\", delay \"" +
                 c.delay + "\"");
    TemporaryFolder folder;
    FakePlatform platform;
    ShellApplication application(platform, c.mode);
    ASSERT_EQ(application.Start(), 0);
    platform.Text(kLinesPerFrameFieldId) = c.lines;
    platform.Text(kDelayFieldId) = c.delay;
    platform.dialog_answers = {{kDialogOk, frames},
                               {kDialogOk, folder.Path("window.htm")}};
    platform.Press(kStartButtonId);
    ASSERT_TRUE(platform.messages.empty()) << platform.messages[0].text;

    ASSERT_EQ(RunTextreel("--mode " + c.mode_name + " --lines '" + c.lines +
                          "' --delay '" + c.delay + "' '" + frames + "' '" +
                          folder.Path("command.htm") + "'"),
              0);
    const std::string page = ReadFileBytes(folder.Path("window.htm"));
    EXPECT_FALSE(page.empty());
    EXPECT_EQ(page, ReadFileBytes(folder.Path("command.htm")));
  }
}

}  // namespace
}  // namespace textreel
