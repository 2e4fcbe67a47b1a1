// The Russian locale on Windows, named "rus": Russian_Russia.1251 in the C runtime.
#include <clocale>
#include <locale>
#include <stdexcept>

#include "platform/locale.h"

namespace {
constexpr char kRussianLocale[] = "rus";
}

void SetRussianLocale() {
  if (std::setlocale(LC_ALL, kRussianLocale) == nullptr)
    return;  // the machine lacks it: the run goes on in the classic locale
  try {
    std::locale::global(std::locale(kRussianLocale));
  } catch (const std::runtime_error&) {
    // The GNU C++ library on Windows knows no named locale but "C", so the streams keep
    // the classic locale. Nothing of the run depends on it: numbers are written without
    // digit grouping whatever the locale, and file names go to the system as bytes.
  }
}
