// The Russian locale on Windows, named "rus".
#include <windows.h>

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>

#include "platform/locale.h"

namespace {

TEST(WindowsLocale, RussianForTheRuntime) {
  // A null second argument only asks for the current locale name. The answer is copied into a
  // string, since a later setlocale call may overwrite the text behind the pointer.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  SetRussianLocale();
  const std::string set = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, before.c_str());
  std::locale::global(std::locale::classic());
  EXPECT_NE(set.find("Russian"), std::string::npos) << set;
  EXPECT_NE(set.find("1251"), std::string::npos) << set;
}

}  // namespace
