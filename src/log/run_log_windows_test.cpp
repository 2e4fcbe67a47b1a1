// The run log on Windows, shared with programs that hold it open.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "log/messages.h"
#include "log/run_log.h"
#include "platform/fs.h"
#include "testing/test_support.h"
#include "testing/windows_support.h"

namespace {

using testing_support::OpenLikeAViewer;
using testing_support::ReadAll;
using testing_support::TempDir;

TEST(WindowsSharedFiles, TheLogWithAReaderThatHoldsItOpen) {
  TempDir dir;
  const std::string log = dir / "log.txt";
  HANDLE viewer = OpenLikeAViewer(log);
  ASSERT_NE(viewer, INVALID_HANDLE_VALUE);

  ASSERT_TRUE(OpenRunLog(log));
  WriteLogLine({msg::kStart});
  // While the run has it open, a second reader and a second appender get in too.
  HANDLE second = CreateFileA(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  std::FILE* appender = OpenSharedFile(log, "ab+");
  ASSERT_NE(appender, nullptr);
  std::fputs("other\r\n", appender);
  std::fclose(appender);
  WriteLogLine({msg::kStop});
  CloseRunLog();

  const std::string seen = ReadAll(viewer);
  const std::string start(msg::kStart);
  const std::string stop(msg::kStop);
  EXPECT_NE(seen.find(start + "\r\nother\r\n"), std::string::npos) << seen;
  EXPECT_EQ(seen.substr(seen.size() - stop.size() - 2), stop + "\r\n");
  EXPECT_EQ(ReadAll(second), seen);
  CloseHandle(second);
  CloseHandle(viewer);
}

}  // namespace
