// The status line shares the error stream with every other line: whatever
// is written there next erases it first, so that the text left on a
// terminal is the lines alone. (A terminal on standard output too is shown
// by the black-box suite in a pseudo-terminal.)
#include "text/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "test_support.h"

namespace {

// Two scratch streams the console writes to while the test lives.
class ConsoleTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    out_ = std::fopen(path("out").c_str(), "wb+");
    err_ = std::fopen(path("err").c_str(), "wb+");
    ASSERT_TRUE(out_ && err_);
    console_ = std::make_unique<Console>(out_, err_);
  }
  void TearDown() override {
    console_.reset();
    std::fclose(out_);
    std::fclose(err_);
    TempDirTest::TearDown();
  }

  static std::string written(std::FILE* stream) {
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    for (int c; (c = std::fgetc(stream)) != EOF;) text += static_cast<char>(c);
    std::fseek(stream, 0, SEEK_END);
    return text;
  }

  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  std::unique_ptr<Console> console_;
};

TEST_F(ConsoleTest, StatusLineIsRedrawnOverItselfAndErasedBeforeAnyOtherLineOnTheErrorStream) {
  console_->showStatus("a.bin: 10 B");
  console_->showStatus("a.bin: 9 B");  // shorter: blanks cover what is left of the first
  console_->putLine("out/a00.mid");    // to a file, not the terminal: the line stays
  console_->showStatus("a.bin: 20 B");
  console_->reportError("b.bin", "No such file or directory");
  console_->showStatus("b");
  console_->writeErrorText("text\n");
  console_->eraseStatus();  // none shown: nothing
  EXPECT_EQ(written(out_), "out/a00.mid\n");
  EXPECT_EQ(written(err_),
            "\ra.bin: 10 B"
            "\ra.bin: 9 B "
            "\ra.bin: 20 B"
            "\r           \r"
            "b.bin: No such file or directory\n"
            "\rb"
            "\r \r"
            "text\n");
}

TEST_F(ConsoleTest, ErasingCoversAStatusLineWiderThanOneRunOfBlanks) {
  const std::string wide(150, 'x');
  console_->showStatus(wide);
  console_->eraseStatus();
  EXPECT_EQ(written(err_), "\r" + wide + "\r" + std::string(150, ' ') + "\r");
}

TEST_F(ConsoleTest, FailedStandardOutputIsReportedOnceAndTheErrorStreamGoesOn) {
  // A stream opened for reading takes no write.
  std::FILE* readOnly = std::fopen(path("out").c_str(), "rb");
  ASSERT_TRUE(readOnly);
  Console console(readOnly, err_);
  EXPECT_FALSE(console.standardOutputFailed());
  console.putStartLine("a.bin");
  console.putLine("out/a00.mid");
  console.reportError("b.bin", "No such file or directory");
  EXPECT_TRUE(console.standardOutputFailed());
  const std::string err = written(err_);
  const std::string failure = err.substr(0, err.find('\n') + 1);
  EXPECT_EQ(failure.rfind("stdout: ", 0), 0u) << err;
  EXPECT_EQ(err, failure + "b.bin: No such file or directory\n");
  EXPECT_FALSE(console_->standardOutputFailed());  // a console of another stream is not touched
  std::fclose(readOnly);
}

// A start line that waits goes out before any line on the error stream,
// and a failure to write it then is told as any other line's.
TEST_F(ConsoleTest, AStartLineThatWaitsGoesOutBeforeTheNextLineAnywhere) {
  console_->putStartLine("a.bin", Console::Flush::withNextLine);
  EXPECT_EQ(written(err_), "");
  console_->reportError("out/a00.mid", "No space left on device");
  EXPECT_EQ(written(out_), "convert start a.bin\n");
  console_->putStartLine("b.bin", Console::Flush::withNextLine);
  console_->releaseStartLine();
  console_->releaseStartLine();  // once only
  EXPECT_EQ(written(out_), "convert start a.bin\nconvert start b.bin\n");

  std::FILE* full = std::fopen("/dev/full", "wb");
  if (!full) GTEST_SKIP() << "no /dev/full here";
  Console failing(full, err_);
  // Told when the line is written: at once where the stream has no buffer
  // (Windows, for a device), else before the next line.
  failing.putStartLine("c.bin", Console::Flush::withNextLine);
  failing.reportError("d.bin", "No such file or directory");
  EXPECT_TRUE(failing.standardOutputFailed());
  EXPECT_EQ(written(err_),
            "out/a00.mid: No space left on device\nstdout: No space left on device\n"
            "d.bin: No such file or directory\n");
  std::fclose(full);
}

}  // namespace
