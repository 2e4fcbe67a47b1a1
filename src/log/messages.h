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
// The one run per prefix: another run holds the lock.
inline constexpr Cp1251Text kAnotherRunHolds{
    u8"Запуск отменён: с этим префиксом уже выполняется другой запуск!"};
// The summary before the stop line: delivered, abandoned, entries not enabled.
inline constexpr Cp1251Text kSummaryDelivered{u8"Итог: баз выгружено - "};
inline constexpr Cp1251Text kSummaryFailed{u8", с ошибками - "};
inline constexpr Cp1251Text kSummaryDisabled{u8", отключено - "};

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
// Closes the three messages above that carry a path.
inline constexpr Cp1251Text kPathClose{u8")!"};

// Filters: the count follows the text.
inline constexpr Cp1251Text kDocumentsBefore{u8"     Количество документов до выгрузки - "};
inline constexpr Cp1251Text kDocumentsAfter{u8"     Количество документов после выгрузки - "};
inline constexpr Cp1251Text kCatalogItemsBefore{
    u8"     Количество элементов справочника до выгрузки - "};
inline constexpr Cp1251Text kCatalogItemsAfter{
    u8"     Количество элементов справочника после выгрузки - "};

// Reasons: the line after each failure line says why. Each is written after the time
// stamp and five blanks; a path stands in parentheses, and the system's or the
// archiver's own words follow a colon.
inline constexpr Cp1251Text kReasonFileMissing{u8"файл не найден ("};
inline constexpr Cp1251Text kReasonFileUnopenable{u8"файл не открывается для чтения и записи ("};
inline constexpr Cp1251Text kReasonWorkDirNotMade{u8"каталог не создаётся ("};
inline constexpr Cp1251Text kReasonArchiverMissing{u8"архиватор не найден ("};
inline constexpr Cp1251Text kReasonArchiverNotStarted{u8"архиватор не запускается ("};
inline constexpr Cp1251Text kReasonArchiveMissing{u8"архив не найден ("};
inline constexpr Cp1251Text kReasonArchiverCode{u8"архиватор завершился с кодом "};
inline constexpr Cp1251Text kReasonArchiverSignal{u8"архиватор прерван сигналом "};
inline constexpr Cp1251Text kReasonArchiverCrashed{u8"архиватор завершился аварийно"};
inline constexpr Cp1251Text kReasonNoDataFile{
    u8"в архиве нет файла данных 1CV77.DAT или 1Cv77Chs.dat ("};
inline constexpr Cp1251Text kReasonWorkDirUnreadable{u8"рабочий каталог не читается ("};
inline constexpr Cp1251Text kReasonDataUnopenable{
    u8"файл данных не открывается для чтения и записи ("};
inline constexpr Cp1251Text kReasonOpenLists{
    u8"файл данных кончается внутри незакрытых списков, их число - "};
inline constexpr Cp1251Text kReasonUnmatchedClose{
    u8"в файле данных закрывающая скобка без открытого списка ("};
inline constexpr Cp1251Text kReasonNoOuterList{
    u8"в файле данных нет внешнего списка в фигурных скобках ("};
inline constexpr Cp1251Text kReasonRootNotText{
    u8"внешний список файла данных пуст или не начинается с текста ("};
inline constexpr Cp1251Text kReasonDataUnwritable{u8"файл данных не записывается ("};
inline constexpr Cp1251Text kReasonTargetDirMissing{u8"каталог назначения не найден ("};
inline constexpr Cp1251Text kReasonTemporaryNotMade{u8"временный каталог не создаётся ("};
inline constexpr Cp1251Text kReasonNoArchiveMade{u8"архиватор не создал архив ("};
inline constexpr Cp1251Text kReasonNotReplaced{u8"архив не встаёт на место прежнего ("};
// Ends a pack failure's reason.
inline constexpr Cp1251Text kReasonWorkKept{u8"; рабочий каталог сохранён ("};

// WinRAR's exit codes, by its documented meanings; they follow the code and a comma.
inline constexpr Cp1251Text kWinRarWarning{u8"предупреждение"};
inline constexpr Cp1251Text kWinRarFatal{u8"фатальная ошибка"};
inline constexpr Cp1251Text kWinRarCrc{u8"ошибка CRC, данные повреждены"};
inline constexpr Cp1251Text kWinRarLocked{u8"архив заблокирован"};
inline constexpr Cp1251Text kWinRarWrite{u8"ошибка записи"};
inline constexpr Cp1251Text kWinRarOpen{u8"ошибка открытия файла"};
inline constexpr Cp1251Text kWinRarCommandLine{u8"неверная командная строка"};
inline constexpr Cp1251Text kWinRarMemory{u8"недостаточно памяти"};
inline constexpr Cp1251Text kWinRarCreate{u8"ошибка создания файла"};
inline constexpr Cp1251Text kWinRarNoFiles{u8"нет файлов для извлечения"};
inline constexpr Cp1251Text kWinRarPassword{u8"неверный пароль"};
inline constexpr Cp1251Text kWinRarStopped{u8"остановлено пользователем"};

// Standard error, once, when a log line could not be written: the log path and the
// system's reason follow.
inline constexpr Cp1251Text kLogUnwritable{u8"exfilter: журнал не записывается ("};

}  // namespace msg
