// The Russian locale on POSIX, under the name that carries the Windows-1251 code page.
#include <clocale>
#include <locale>
#include <stdexcept>

#include "platform/locale.h"

namespace {
constexpr char kRussianLocale[] = "ru_RU.CP1251";
}

void SetRussianLocale() {
  std::locale russian;
  try {
    russian = std::locale(kRussianLocale);
  } catch (const std::runtime_error&) {
    return;  // the machine lacks it: the run goes on in the classic locale
  }
  if (std::setlocale(LC_ALL, kRussianLocale) == nullptr)
    return;
  std::locale::global(russian);
}
