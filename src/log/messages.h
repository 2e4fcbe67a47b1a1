// The catalogue of every text exfilter writes: the run log's lines, their reasons and
// warnings, and the reports of the configuration check and the dry run. The texts stand
// here as they read, each once; the compiler turns them into the Windows-1251 bytes that
// the log is written in.
#pragma once

#include <cstddef>
#include <string_view>

// A text converted from UTF-8 to Windows-1251 at compile time. Only ASCII and the
// Russian letters occur in the catalogue; any other character fails the build.
template <std::size_t N>
struct Cp1251Text {
  char bytes[N] = {};
  std::size_t size = 0;

  constexpr Cp1251Text() = default;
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

// Two texts of the catalogue one after the other, as one.
template <std::size_t A, std::size_t B>
consteval Cp1251Text<A + B - 1> Join(const Cp1251Text<A>& first, const Cp1251Text<B>& second) {
  Cp1251Text<A + B - 1> joined;
  for (std::size_t i = 0; i < first.size; ++i)
    joined.bytes[joined.size++] = first.bytes[i];
  for (std::size_t i = 0; i < second.size; ++i)
    joined.bytes[joined.size++] = second.bytes[i];
  return joined;
}

namespace msg {

// The names of the two configuration files under the prefix, as the lines about them
// give them.
inline constexpr Cp1251Text kRuleFileName{u8"1C_TELK2.dat"};
inline constexpr Cp1251Text kBaseListName{u8"1C_BASE2.dat"};

// Shared pieces: a size in bytes follows the first; the counts of the summary lines
// follow the others.
inline constexpr Cp1251Text kBytes{u8", байт - "};
// Between two names or paths in one line.
inline constexpr Cp1251Text kAnd{u8" и "};
inline constexpr Cp1251Text kWithErrors{u8", с ошибками - "};
inline constexpr Cp1251Text kDisabled{u8", отключено - "};

// Run driver.
inline constexpr Cp1251Text kTooFewArguments{u8" Передано недостаточное число параметров!"};
inline constexpr Cp1251Text kStart{u8"Старт."};
inline constexpr Cp1251Text kNoAccess{u8"Нет доступа к файлу - "};
inline constexpr Cp1251Text kLoadingFile{u8"Загрузка файла - "};
inline constexpr auto kNoRuleFile = Join(kNoAccess, kRuleFileName);
inline constexpr auto kCannotOpenRuleFile =
    Join(Join(Cp1251Text{u8"Не удалось открыть файл с условиями выгрузки ("}, kRuleFileName),
         Cp1251Text{u8")!"});
inline constexpr auto kLoadingRuleFile = Join(kLoadingFile, kRuleFileName);
inline constexpr auto kNoBaseList = Join(kNoAccess, kBaseListName);
inline constexpr auto kCannotOpenBaseList =
    Join(Join(Cp1251Text{u8"Не удалось открыть файл со списком баз ("}, kBaseListName),
         Cp1251Text{u8")!"});
inline constexpr auto kLoadingBaseList = Join(kLoadingFile, kBaseListName);
inline constexpr Cp1251Text kStop{u8"Стоп."};
// The one run per prefix: another run holds the lock.
inline constexpr Cp1251Text kAnotherRunHolds{
    u8"Запуск отменён: с этим префиксом уже выполняется другой запуск!"};
// The summary before the stop line: delivered, then kWithErrors abandoned, then
// kDisabled entries not enabled.
inline constexpr Cp1251Text kSummaryDelivered{u8"Итог: баз выгружено - "};
// A stop asked for from outside: the signal's number (Windows: the control event's name)
// follows.
inline constexpr Cp1251Text kInterrupted{u8"Запуск прерван сигналом "};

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
inline constexpr Cp1251Text kProcessingFailed{u8"-Сбой при обработке файла данных ("};
// Closes the messages above that carry a path.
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
// The time limit, in seconds, follows the first; the archive's path in parentheses
// follows the second.
inline constexpr Cp1251Text kReasonArchiverTimedOut{u8"архиватор не завершился за "};
inline constexpr Cp1251Text kReasonSeconds{u8" с ("};
inline constexpr Cp1251Text kReasonNoDataFile{
    u8"в архиве нет файла данных 1CV77.DAT или 1Cv77Chs.dat ("};
// Two entries of the archive match one data file name, letter case aside: the two names
// follow, joined by kAnd, then " (" and the archive's path.
inline constexpr Cp1251Text kReasonTwinDataFiles{
    u8"в архиве два файла данных, имена которых различаются только регистром букв: "};
inline constexpr Cp1251Text kReasonWorkDirUnreadable{u8"рабочий каталог не читается ("};
inline constexpr Cp1251Text kReasonDataUnopenable{
    u8"файл данных не открывается для чтения и записи ("};
inline constexpr Cp1251Text kReasonOpenLists{
    u8"файл данных кончается внутри незакрытых списков, их число - "};
inline constexpr Cp1251Text kReasonUnmatchedClose{
    u8"в файле данных закрывающая скобка без открытого списка ("};
inline constexpr Cp1251Text kReasonNoOuterList{
    u8"в файле данных нет внешнего списка в фигурных скобках ("};
inline constexpr Cp1251Text kReasonTooLarge{
    u8"запись файла данных больше, чем вмещает её дерево: свыше 4 ГБ текста, свыше "
    u8"миллиарда элементов или текст длиннее 1 ГБ ("};
inline constexpr Cp1251Text kReasonDataUnreadable{u8"файл данных не читается до конца ("};
inline constexpr Cp1251Text kReasonRootNotText{
    u8"внешний список файла данных пуст или не начинается с текста ("};
inline constexpr Cp1251Text kReasonDataUnwritable{u8"файл данных не записывается ("};
inline constexpr Cp1251Text kReasonTargetDirMissing{u8"каталог назначения не найден ("};
inline constexpr Cp1251Text kReasonTemporaryNotMade{u8"временный каталог не создаётся ("};
inline constexpr Cp1251Text kReasonNoArchiveMade{u8"архиватор не создал архив ("};
inline constexpr Cp1251Text kReasonNotReplaced{u8"архив не встаёт на место прежнего ("};
inline constexpr Cp1251Text kReasonNotFlushed{u8"архив не записывается на диск ("};
// Ends a missing configuration file's reason when the prefix is the directory holding
// it: the prefix, the second text, the prefix with its separator, ")".
inline constexpr Cp1251Text kReasonPrefixIsDirectory{u8"; префикс "};
inline constexpr Cp1251Text kReasonPrefixNeedsSeparator{
    u8" - это каталог, в котором файл есть, но в конце префикса нет разделителя (нужно "};
// Ends a pack failure's reason.
inline constexpr Cp1251Text kReasonWorkKept{u8"; рабочий каталог сохранён ("};
// A file that is there but is not a regular file (a FIFO, device, socket, directory).
inline constexpr Cp1251Text kReasonNotRegularFile{u8"не обычный файл ("};
// Why the data file could not be processed: memory ran out, or another fault (its
// description follows).
inline constexpr Cp1251Text kReasonMemoryExhausted{u8"не удалось выделить память"};
inline constexpr Cp1251Text kReasonProcessingFault{u8"сбой при обработке: "};

// Added lines, written as the reasons are. After every delivery: the archive's full
// path, then kBytes and its size. Before the first base: leftovers of earlier runs
// removed, their number, then kBytes and the total size of their files.
inline constexpr Cp1251Text kDelivered{u8"Архив записан: "};
inline constexpr Cp1251Text kLeftoversRemoved{
    u8"Удалены каталоги, оставшиеся от прежних запусков: "};

// An enabled entry whose archive an earlier enabled entry of the run took: the entry's
// name, kDuplicateEntryLine and its line, kDuplicateEntrySkipped, the archive,
// kDuplicateEntryTaken, the other base's name, kDuplicateEntryLine, its line, ")!".
inline constexpr Cp1251Text kDuplicateEntry{u8"Ошибка: база "};
inline constexpr Cp1251Text kDuplicateEntryLine{u8" (строка "};
inline constexpr Cp1251Text kDuplicateEntrySkipped{u8" списка баз) не обработана: архив "};
inline constexpr Cp1251Text kDuplicateEntryTaken{u8" уже обработан для базы "};
inline constexpr Cp1251Text kReasonArchiveTaken{
    u8"у двух включённых баз одно имя архива (регистр букв не различается): вторая выгрузка "
    u8"заменила бы первую"};
// A target directory that is the source directory: the run stops before its first
// base. The reason gives the two lines' paths, kAnd between them.
inline constexpr Cp1251Text kTargetIsSource{
    u8"Ошибка: целевой каталог совпадает с исходным, отфильтрованные архивы заменили бы "
    u8"исходные!"};
inline constexpr Cp1251Text kReasonTargetIsSource{
    u8"строки 1 и 2 списка баз называют один каталог: "};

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

// Configuration warnings (one added line each, after the base list's loading line):
// the prefix, the file name, the line, the text, then " (" the text concerned ")" and
// ", см. " another file's line where there is one.
inline constexpr Cp1251Text kWarningPrefix{u8"Предупреждение: "};
inline constexpr Cp1251Text kWarningLine{u8", строка "};
inline constexpr Cp1251Text kWarningSee{u8", см. "};
inline constexpr Cp1251Text kWarningSeeLine{u8", см. строку "};
inline constexpr Cp1251Text kWarnByteOrderMark{
    u8"в начале файла метка порядка байтов UTF-8: она попадает в первую строку"};
inline constexpr Cp1251Text kWarnUtf8Text{
    u8"текст в кодировке UTF-8, а не Windows-1251: русские имена и значения не совпадут"};
inline constexpr Cp1251Text kWarnUtf16Text{
    u8"файл похож на текст в UTF-16, а не в Windows-1251: его строки не читаются как надо"};
inline constexpr Cp1251Text kWarnControlCharacter{
    u8"управляющий символ в строке (<0D> - возврат каретки, например от дважды "
    u8"преобразованных концов строк): поле с ним не совпадёт с данными"};
inline constexpr Cp1251Text kWarnRuleTooFewFields{
    u8"в правиле меньше 4 полей (база,вид,тип,операция)"};
inline constexpr Cp1251Text kWarnRuleTooFewFieldsForTest{
    u8"в правиле с проверкой поля меньше 6 полей (база,вид,тип,операция,поле,значение)"};
inline constexpr Cp1251Text kWarnRuleKindOutOfRange{
    u8"вид правила не 1, 2 или 3: правило не действует"};
inline constexpr Cp1251Text kWarnRuleKindNotNumber{
    u8"вид правила записан не одним числом: читаются только цифры в начале"};
inline constexpr Cp1251Text kWarnRuleOpOutOfRange{
    u8"код операции не число от 1 до 6: правило не действует"};
inline constexpr Cp1251Text kWarnRuleOpNotNumber{
    u8"код операции записан не одним числом: читаются только цифры в начале"};
inline constexpr Cp1251Text kWarnRuleFieldNumberBelowOne{
    u8"номер поля меньше 1: проверяется пустое поле"};
inline constexpr Cp1251Text kWarnRuleFieldNumberNotNumber{
    u8"номер поля записан не одним числом: читаются только цифры в начале"};
inline constexpr Cp1251Text kWarnBaseNameBlanks{u8"пробел в начале или в конце имени базы"};
inline constexpr Cp1251Text kWarnObjectTypeBlanks{u8"пробел в начале или в конце типа объекта"};
inline constexpr Cp1251Text kWarnValueBlanks{u8"пробел в начале или в конце значения"};
inline constexpr Cp1251Text kWarnFlagEnabled{
    u8"признак базы не 0 и не 1: база обрабатывается, так как он начинается с 1"};
inline constexpr Cp1251Text kWarnFlagDisabled{u8"признак базы не 0 и не 1: база не обрабатывается"};
inline constexpr Cp1251Text kWarnEmptyName{u8"пустое имя базы"};
inline constexpr Cp1251Text kWarnEmptyArchive{u8"пустое имя архива"};
inline constexpr Cp1251Text kWarnArchiveBlanks{u8"пробел в начале или в конце имени архива"};
inline constexpr Cp1251Text kWarnDuplicateName{u8"база с этим именем уже обрабатывается"};
inline constexpr Cp1251Text kWarnDuplicateArchive{
    u8"архив с этим именем уже обрабатывается для другой базы"};
inline constexpr Cp1251Text kWarnRuleForUnknownBase{u8"правило для базы, которой нет в списке баз"};
inline constexpr Cp1251Text kWarnRuleForLookAlikeBase{
    u8"правило для базы, которой нет в списке баз; там есть имя, отличное только "
    u8"латинскими буквами вместо русских, регистром или пробелами"};
inline constexpr Cp1251Text kWarnBaseWithoutRules{
    u8"для базы нет ни одного правила: она получит всё"};

// Data-file warnings (one added line each, among a base's lines before its delivery
// line): the prefix, the text, then the data file's path and ")". The second data file's
// warning has its name between its two texts.
inline constexpr Cp1251Text kWarnDataUtf8{
    u8"файл данных в кодировке UTF-8, а не Windows-1251: русские типы и значения правил "
    u8"в нём не совпадут ("};
inline constexpr Cp1251Text kWarnDataUtf16{
    u8"файл данных похож на текст в UTF-16, а не в Windows-1251: типы и значения правил в "
    u8"нём не совпадут ("};
inline constexpr Cp1251Text kWarnNoDocumentsGroup{
    u8"в файле данных нет группы \"Documents\": правила базы для документов и строк "
    u8"документов не применены ("};
inline constexpr Cp1251Text kWarnNoCatalogsGroup{
    u8"в файле данных нет группы \"References\": правила базы для элементов справочников "
    u8"не применены ("};
inline constexpr Cp1251Text kWarnSecondDataFile{u8"второй файл данных в архиве, "};
inline constexpr Cp1251Text kWarnSecondDataFileUnfiltered{
    u8", выгружается без фильтрации; отфильтрован только первый ("};

// Reports of the configuration check and the dry run, printed on the terminal.
inline constexpr Cp1251Text kReportCheckTitle{u8"Проверка настройки exfilter, префикс "};
inline constexpr Cp1251Text kReportRuleFile{u8"Файл правил "};
inline constexpr Cp1251Text kReportBaseList{u8"Список баз "};
inline constexpr Cp1251Text kReportRuleCount{u8": правил - "};
inline constexpr Cp1251Text kReportEntryCount{u8": баз - "};
inline constexpr Cp1251Text kReportFileMissing{
    u8": нет такого файла (запуск остановится: Нет доступа к файлу)"};
inline constexpr Cp1251Text kReportFileUnreadable{
    u8": файл не открывается (запуск остановится: Не удалось открыть файл)"};
inline constexpr Cp1251Text kReportFileReadOnly{
    u8": запись запрещена, а запуск открывает файл для чтения и записи (запуск "
    u8"остановится: Не удалось открыть файл)"};
inline constexpr Cp1251Text kReportSourceDirectory{u8"Исходный каталог "};
inline constexpr Cp1251Text kReportTargetDirectory{u8"Целевой каталог "};
inline constexpr Cp1251Text kReportDirectoryNotSet{u8"не задан: его строка в списке баз пуста"};
// A directory, or the log, that is there and open to writing.
inline constexpr Cp1251Text kReportWritable{u8": есть, запись разрешена"};
inline constexpr Cp1251Text kReportDirectoryMissing{u8": нет такого каталога"};
inline constexpr Cp1251Text kReportNotADirectory{u8": это не каталог"};
inline constexpr Cp1251Text kReportDirectoryReadOnly{u8": есть, но запись в него запрещена"};
inline constexpr Cp1251Text kReportTargetIsSource{
    u8": это исходный каталог (запуск остановится до первой базы: отфильтрованные архивы "
    u8"заменили бы исходные)"};
// A directory line that is a relative path: the current directory follows, then the
// second text.
inline constexpr Cp1251Text kReportRelativeDirectory{
    u8": относительный путь, он отсчитывается от текущего каталога запуска, сейчас это "};
inline constexpr Cp1251Text kReportRelativeDirectoryEnd{
    u8"; у запуска по расписанию текущий каталог может быть другим"};
// The run log: the title, its path, then its state; a directory that cannot take a
// new log is named between the last two texts.
inline constexpr Cp1251Text kReportLog{u8"Журнал "};
inline constexpr Cp1251Text kReportLogWillBeMade{u8": нет, запуск создаст его"};
inline constexpr Cp1251Text kReportLogNotAFile{
    u8": это не обычный файл (запуск закончится с кодом 2, его строки пропадут)"};
inline constexpr Cp1251Text kReportLogReadOnly{
    u8": запись запрещена (запуск закончится с кодом 2, его строки пропадут)"};
inline constexpr Cp1251Text kReportLogNotCreatable{
    u8": нет, и создать его нельзя: каталога нет или запись в него запрещена ("};
inline constexpr Cp1251Text kReportLogLost{u8"); запуск закончится с кодом 2, его строки пропадут"};
inline constexpr Cp1251Text kReportArchiverFound{u8"Архиватор: "};
inline constexpr Cp1251Text kReportArchiverMissing{u8"Архиватор не найден: "};
inline constexpr Cp1251Text kReportNoLeftovers{
    u8"Каталогов, оставшихся от прежних запусков (TEMPn в исходном, .exfilter-tmpN в целевом), "
    u8"нет"};
inline constexpr Cp1251Text kReportLeftovers{
    u8"Каталоги, оставшиеся от прежних запусков (их удалит следующий запуск): "};
inline constexpr Cp1251Text kReportBase{u8"База "};
inline constexpr Cp1251Text kReportBaseLine{u8" (строка "};
inline constexpr Cp1251Text kReportBaseDisabled{u8"отключена"};
inline constexpr Cp1251Text kReportArchiveFound{u8"архив есть ("};
inline constexpr Cp1251Text kReportArchiveMissing{u8"архива нет ("};
// After a directory or an archive found on a POSIX disk whose names are not all ASCII:
// the form its names have there.
inline constexpr Cp1251Text kReportNamesUtf8{u8"; имена на диске в UTF-8"};
inline constexpr Cp1251Text kReportNamesWindows1251{u8"; имена на диске в Windows-1251"};
inline constexpr Cp1251Text kReportNamesMixed{u8"; имена на диске в UTF-8 и в Windows-1251"};
inline constexpr Cp1251Text kReportDocumentRules{u8"; правил для документов - "};
inline constexpr Cp1251Text kReportCatalogRules{u8", для элементов справочников - "};
inline constexpr Cp1251Text kReportRowRules{u8", для строк документов - "};
inline constexpr Cp1251Text kReportCheckClean{u8"Итог: замечаний нет"};
inline constexpr Cp1251Text kReportCheckSummary{u8"Итог: предупреждений - "};
inline constexpr Cp1251Text kReportErrorCount{u8", ошибок - "};

// The dry run's report: the run's own lines for each base (without time stamps), then
// what the base would receive, by object type.
inline constexpr Cp1251Text kReportDryRunTitle{u8"Пробный запуск exfilter, префикс "};
inline constexpr Cp1251Text kReportScratch{u8"Распаковка и фильтрация идут во временном каталоге "};
inline constexpr Cp1251Text kReportDocumentsByType{u8"     Документы по видам, до и после:"};
inline constexpr Cp1251Text kReportRowsByType{
    u8"     Строки документов по видам таблиц, до и после:"};
inline constexpr Cp1251Text kReportItemsByCatalog{
    u8"     Элементы справочников по справочникам, без строки вида, до и после:"};
inline constexpr Cp1251Text kReportNoType{u8"(без вида)"};
inline constexpr Cp1251Text kReportRewritten{
    u8"     Справочник 214: поле 8 заменено на \"0|0|\" у получаемых элементов - "};
inline constexpr Cp1251Text kReportBaseDelivered{u8"     База будет выгружена в "};
inline constexpr Cp1251Text kReportBaseNotDelivered{u8"     База не будет выгружена"};
inline constexpr Cp1251Text kReportDryRunSummary{u8"Итог: баз будет выгружено - "};
// The dry run's account of the rules, after the bases: a title, then for each rule line
// kReportRuleLine, its number, ": ", the rule as read, and either the base's mark or the
// three counts, each after its text, with a mark for a rule that matched nothing. The
// summary then counts those rules after kReportIdleRules.
inline constexpr Cp1251Text kReportRulesTitle{
    u8"Правила по строкам файла правил: к скольким записям применено, со сколькими "
    u8"совпало, сколько удалило (по всем обработанным базам):"};
inline constexpr Cp1251Text kReportRuleLine{u8"     строка "};
inline constexpr Cp1251Text kReportRuleApplied{u8": применено - "};
inline constexpr Cp1251Text kReportRuleMatched{u8", совпало - "};
inline constexpr Cp1251Text kReportRuleRemoved{u8", удалило - "};
inline constexpr Cp1251Text kReportRuleNeverApplied{
    u8" - не встретило ни одной записи: нет записей с таким видом и типом объекта"};
inline constexpr Cp1251Text kReportRuleNeverMatched{
    u8" - ни разу не совпало: значения правила нет ни в одной записи"};
inline constexpr Cp1251Text kReportRuleBaseNotFiltered{u8": база не обрабатывалась"};
inline constexpr Cp1251Text kReportIdleRules{u8", правил без совпадений - "};
// A dry run's failure that is its private directory's, not the base's: the title, the
// directory, then for a full one kReportScratchFree, the free bytes and
// kReportScratchCause, for one that takes no work directory kReportScratchUnusable.
inline constexpr Cp1251Text kReportScratchTitle{u8"Пробный запуск: во временном каталоге "};
inline constexpr Cp1251Text kReportScratchFree{u8" свободно байт - "};
inline constexpr Cp1251Text kReportScratchCause{
    u8": распаковка, скорее всего, не поместилась в нём; причина во временном каталоге "
    u8"пробного запуска, а не в базе (задайте TMPDIR, в Windows - TEMP, на диске, где больше "
    u8"места)"};
inline constexpr Cp1251Text kReportScratchUnusable{
    u8" не создаётся рабочий каталог; причина во временном каталоге пробного запуска, а не в "
    u8"базе (задайте TMPDIR, в Windows - TEMP, на другом диске)"};
inline constexpr Cp1251Text kReportNoScratch{
    u8"Не удалось создать временный каталог для пробного запуска"};
// What a run would meet where the dry run cannot try it: the directories it would
// write into. They stand where a reason line would.
inline constexpr Cp1251Text kReportNoSourceDirectory{u8"исходный каталог не найден ("};
inline constexpr Cp1251Text kReportSourceReadOnly{u8"запись в исходный каталог запрещена ("};
inline constexpr Cp1251Text kReportTargetReadOnly{u8"запись в каталог назначения запрещена ("};
inline constexpr Cp1251Text kReportReadOnlyFile{u8"запись в файл запрещена"};

}  // namespace msg
