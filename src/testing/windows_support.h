// Helpers of the Windows tests: Windows-1251 names, the record of the stand-in archiver
// fake_winrar, the user's WinRAR registration replaced for one test, and files opened
// the way other programs on the machine open them.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

// "Пример" and "Данные.txt" in Windows-1251.
inline const std::string kCyrillicDirectory = "\xCF\xF0\xE8\xEC\xE5\xF0";
inline const std::string kCyrillicFile = "\xC4\xE0\xED\xED\xFB\xE5.txt";

// One call of the stand-in archiver as it recorded it.
struct ArchiverCall {
  std::string streams;  // "null" when its three standard handles were the null device
  std::vector<std::string> arguments;
};

inline std::vector<ArchiverCall> ReadCalls(const std::string& recordPath) {
  const std::string bytes = ReadBytes(recordPath);
  std::vector<ArchiverCall> calls;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    ArchiverCall call;
    std::size_t blank = bytes.find(' ', pos);
    if (blank == std::string::npos)
      break;
    call.streams = bytes.substr(pos, blank - pos);
    pos = blank + 1;
    while (pos < bytes.size() && bytes[pos] != '\n') {
      std::size_t colon = bytes.find(':', pos);
      if (colon == std::string::npos)
        return calls;
      std::size_t length = std::stoul(bytes.substr(pos, colon - pos));
      call.arguments.push_back(bytes.substr(colon + 1, length));
      pos = colon + 1 + length;
    }
    ++pos;
    calls.push_back(call);
  }
  return calls;
}

// Points the stand-in's record at a file for the length of a test.
struct RecordedCalls {
  std::string path;
  explicit RecordedCalls(std::string recordPath) : path(std::move(recordPath)) {
    SetEnvironmentVariableA("FAKE_WINRAR_RECORD", path.c_str());
  }
  ~RecordedCalls() { SetEnvironmentVariableA("FAKE_WINRAR_RECORD", nullptr); }
  std::vector<ArchiverCall> Calls() const { return ReadCalls(path); }
};

// The user's App Paths registration of WinRAR, replaced for the length of a test and
// then put back as it was, so that a machine with a real WinRAR keeps it.
inline constexpr char kAppPathsKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WinRAR.exe";

struct UserAppPathsOverride {
  bool hadKey = false;
  bool hadValue = false;
  DWORD oldType = 0;
  std::vector<BYTE> oldValue;

  UserAppPathsOverride() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kAppPathsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
      return;
    hadKey = true;
    DWORD size = 0;
    if (RegQueryValueExA(key, nullptr, nullptr, &oldType, nullptr, &size) == ERROR_SUCCESS) {
      oldValue.resize(size);
      hadValue = RegQueryValueExA(key, nullptr, nullptr, &oldType, oldValue.data(), &size) ==
                 ERROR_SUCCESS;
      oldValue.resize(size);
    }
    RegCloseKey(key);
  }

  ~UserAppPathsOverride() {
    if (!hadKey) {
      RegDeleteKeyA(HKEY_CURRENT_USER, kAppPathsKey);
      return;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kAppPathsKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
      return;
    if (hadValue) {
      RegSetValueExA(key, nullptr, 0, oldType, oldValue.data(),
                     static_cast<DWORD>(oldValue.size()));
    } else {
      RegDeleteValueA(key, nullptr);
    }
    RegCloseKey(key);
  }

  void Set(const std::string& value, DWORD type = REG_SZ) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kAppPathsKey, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  void Remove() { RegDeleteKeyA(HKEY_CURRENT_USER, kAppPathsKey); }
};

inline bool MachineHasWinRarRegistered() {
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAppPathsKey, 0, KEY_QUERY_VALUE | view, &key) ==
        ERROR_SUCCESS) {
      RegCloseKey(key);
      return true;
    }
  }
  return false;
}

// Opens a file the way a log viewer does: reading, while letting others read, write
// and delete.
inline HANDLE OpenLikeAViewer(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

inline std::string ReadAll(HANDLE handle) {
  SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (::ReadFile(handle, chunk, sizeof chunk, &got, nullptr) && got > 0)
    bytes.append(chunk, got);
  return bytes;
}

}  // namespace testing_support
