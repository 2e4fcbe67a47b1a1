// The catalogue of every text the run log can hold. The texts stand here as they read;
// the compiler turns them into the Windows-1251 bytes that the log is written in.
#pragma once

#include <cstddef>
#include <string_view>

// A text converted from UTF-8 to Windows-1251 at compile time. Only ASCII and the
// Russian letters occur in the catalogue; any other character fails the build.
template <std::size_t N>
struct Cp1251Text {
  char bytes[N] = {};
  std::size_t size = 0;

  consteval Cp1251Text(const char8_t (&utf8)[N]) {
    for (std::size_t i = 0; i + 1 < N;) {
      unsigned c = utf8[i];
      if (c < 0x80) {
        bytes[size++] = static_cast<char>(c);
        ++i;
        continue;
      }
      if ((c & 0xE0) != 0xC0 || i + 2 >= N)
        throw "only two-byte UTF-8 sequences occur";
      unsigned code = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
      i += 2;
      if (code >= 0x410 && code <= 0x44F) {
        bytes[size++] = static_cast<char>(0xC0 + (code - 0x410));
      } else if (code == 0x401) {
        bytes[size++] = static_cast<char>(0xA8);  // Ё
      } else if (code == 0x451) {
        bytes[size++] = static_cast<char>(0xB8);  // ё
      } else {
        throw "character without a Windows-1251 form in the catalogue";
      }
    }
  }

  constexpr operator std::string_view() const { return {bytes, size}; }
};

namespace msg {

// Run driver.
inline constexpr Cp1251Text kTooFewArguments{u8" Передано недостаточное число параметров!"};
inline constexpr Cp1251Text kStart{u8"Старт."};
inline constexpr Cp1251Text kNoRuleFile{u8"Нет доступа к файлу - 1C_TELK2.dat"};
inline constexpr Cp1251Text kCannotOpenRuleFile{
    u8"Не удалось открыть файл с условиями выгрузки (1C_TELK2.dat)!"};
inline constexpr Cp1251Text kLoadingRuleFile{u8"Загрузка файла - 1C_TELK2.dat"};
inline constexpr Cp1251Text kNoBaseList{u8"Нет доступа к файлу - 1C_BASE2.dat"};
inline constexpr Cp1251Text kCannotOpenBaseList{
    u8"Не удалось открыть файл со списком баз (1C_BASE2.dat)!"};
inline constexpr Cp1251Text kLoadingBaseList{u8"Загрузка файла - 1C_BASE2.dat"};
inline constexpr Cp1251Text kStop{u8"Стоп."};

// Base pipeline: each follows "-" and the base name.
inline constexpr Cp1251Text kArchiveStarted{u8"-Начата обработка архива!"};
inline constexpr Cp1251Text kUnpackFailed{u8"-Ошибка разархивации файла!"};
inline constexpr Cp1251Text kDataOpenFailed{u8"-Ошибка открытия файла данных ("};
inline constexpr Cp1251Text kLoading{u8"-Загрузка"};
inline constexpr Cp1251Text kDocuments{u8"-Обработка документов"};
inline constexpr Cp1251Text kCatalogs{u8"-Обработка справочников"};
inline constexpr Cp1251Text kWriteStarted{u8"-Начало выгрузки"};
inline constexpr Cp1251Text kWriteFinished{u8"-Завершение выгрузки"};
inline constexpr Cp1251Text kPackFailed{u8"-Ошибка архивации файла!"};
inline constexpr Cp1251Text kDataWriteFailed{u8"-Ошибка записи файла данных ("};
inline constexpr Cp1251Text kDataFormatFailed{u8"-Ошибка формата файла данных ("};
inline constexpr Cp1251Text kWorkDirFailed{u8"-Ошибка создания рабочего каталога ("};
inline constexpr Cp1251Text kOutOfMemory{u8"-Недостаточно памяти для обработки файла данных ("};
// Closes the messages above that carry a path.
inline constexpr Cp1251Text kPathClose{u8")!"};

// Filters: the count follows the text.
inline constexpr Cp1251Text kDocumentsBefore{u8"     Количество документов до выгрузки - "};
inline constexpr Cp1251Text kDocumentsAfter{u8"     Количество документов после выгрузки - "};
inline constexpr Cp1251Text kCatalogItemsBefore{
    u8"     Количество элементов справочника до выгрузки - "};
inline constexpr Cp1251Text kCatalogItemsAfter{
    u8"     Количество элементов справочника после выгрузки - "};

// Added lines: the time stamp, five blanks, then the text (the blanks stand in each text).
// Why a file was refused: it is not a regular file; the path follows, then kReasonClose.
inline constexpr Cp1251Text kNotRegularFile{u8"     не обычный файл ("};
inline constexpr Cp1251Text kReasonClose{u8")"};
// Why the data file could not be processed: memory ran out, or another fault (its
// description follows).
inline constexpr Cp1251Text kMemoryExhausted{u8"     не удалось выделить память"};
inline constexpr Cp1251Text kProcessingFault{u8"     сбой при обработке: "};
// After a failed packing: where the filtered data stays until the next run; the path
// follows, then kReasonClose.
inline constexpr Cp1251Text kWorkDirKept{
    u8"     отфильтрованные данные оставлены в рабочем каталоге ("};
// After every delivery: the archive's full path, then its size in bytes.
inline constexpr Cp1251Text kDelivered{u8"     Архив записан: "};
inline constexpr Cp1251Text kDeliveredBytes{u8", байт - "};
// Before the first base: leftovers of earlier runs removed, their number, then the
// total size of their files in bytes.
inline constexpr Cp1251Text kLeftoversRemoved{
    u8"     Удалены каталоги, оставшиеся от прежних запусков: "};
inline constexpr Cp1251Text kLeftoversBytes{u8", байт - "};

}  // namespace msg
