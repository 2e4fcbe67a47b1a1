// Member names as their makers meant them: archives made by the real tools (and by hand
// as Windows' zipper writes them) unpack under the Windows-1251 forms of the names the
// maker was given, pack back, and read back under the same Unicode names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "exarc/exarc_test_support.h"
#include "exarc/names.h"

namespace {

namespace fs = std::filesystem;

using exarc_testing::ExtractCommand;
using exarc_testing::Files;
using exarc_testing::Finished;
using exarc_testing::PackCommand;
using exarc_testing::RegularFilesIn;
using exarc_testing::RunTool;
using exarc_testing::WriteBytes;

const std::string kTool = EXARC_NAMES_TOOL;

// A tool that makes archives: run in the directory of the source files, its archive
// argument ARCHIVE replaced and the file names appended.
struct Maker {
  std::vector<std::string> command;
  const char* archive;        // relative to the test root
  const char* locale;         // LC_ALL of the run
  const char* name_encoding;  // of the source files' names on disk
};

const Maker kPythonZip = {{"python3", kTool, "zipfile", "ARCHIVE"}, "a.zip", "C.UTF-8", "UTF-8"};
const Maker kInfoZip = {{"zip", "-q", "ARCHIVE"}, "a.zip", "C.UTF-8", "UTF-8"};
const Maker kFlaglessCp866 = {
    {"python3", kTool, "flagless", "ARCHIVE", "cp866"}, "a.zip", "C.UTF-8", "UTF-8"};
const Maker kFlaglessCp1251 = {
    {"python3", kTool, "flagless", "ARCHIVE", "cp1251"}, "a.zip", "C.UTF-8", "UTF-8"};
const Maker kUstar = {{"tar", "--format=ustar", "-cf", "ARCHIVE"}, "a.tar", "C.UTF-8", "UTF-8"};
const Maker kUstarGz = {
    {"tar", "--format=ustar", "-czf", "ARCHIVE"}, "a.tar.gz", "C.UTF-8", "UTF-8"};
const Maker kPax = {{"tar", "--format=pax", "-cf", "ARCHIVE"}, "a.tar", "C.UTF-8", "UTF-8"};
const Maker kPaxGz = {{"tar", "--format=pax", "-czf", "ARCHIVE"}, "a.tar.gz", "C.UTF-8", "UTF-8"};
const Maker kGnuTarGz = {{"tar", "-czf", "ARCHIVE"}, "a.tar.gz", "C.UTF-8", "UTF-8"};
const Maker kUstarCp1251 = {{"tar", "--format=ustar", "-cf", "ARCHIVE"}, "a.tar", "C", "CP1251"};
const Maker kUstarGzCp1251 = {
    {"tar", "--format=ustar", "-czf", "ARCHIVE"}, "a.tar.gz", "C", "CP1251"};
// GNU tar puts the bytes of a name it cannot convert into the pax path record as they are.
const Maker kPaxCp1251 = {{"tar", "--format=pax", "-cf", "ARCHIVE"}, "a.tar", "C", "CP1251"};
const Maker kPaxGzCp1251 = {{"tar", "--format=pax", "-czf", "ARCHIVE"}, "a.tar.gz", "C", "CP1251"};
const Maker k7zz = {{"7zz", "a", "-bd", "-bso0", "-t7z", "ARCHIVE"}, "a.7z", "C.UTF-8", "UTF-8"};
// bsdtar in a Windows-1251 locale: the names' bytes, without the UTF-8 flag.
const Maker kBsdtarZipCp1251 = {
    {"bsdtar", "--format", "zip", "-cf", "ARCHIVE"}, "a.zip", "ru_RU.CP1251", "CP1251"};
const Maker kFlaglessKoi8r = {
    {"python3", kTool, "flagless", "ARCHIVE", "koi8_r"}, "a.zip", "C.UTF-8", "UTF-8"};
const Maker kUstarKoi8r = {{"tar", "--format=ustar", "-cf", "ARCHIVE"}, "a.tar", "C", "KOI8-R"};
const Maker kGnuTarKoi8r = {{"tar", "-czf", "ARCHIVE"}, "a.tar.gz", "C", "KOI8-R"};
const Maker kFlaglessCp932 = {
    {"python3", kTool, "flagless", "ARCHIVE", "cp932"}, "a.zip", "C.UTF-8", "UTF-8"};
const Maker kUstarCp932 = {{"tar", "--format=ustar", "-cf", "ARCHIVE"}, "a.tar", "C", "CP932"};
const Maker kFlaglessEucJp = {
    {"python3", kTool, "flagless", "ARCHIVE", "euc_jp"}, "a.zip", "C.UTF-8", "UTF-8"};
const Maker kUstarEucJp = {{"tar", "--format=ustar", "-cf", "ARCHIVE"}, "a.tar", "C", "EUC-JP"};

constexpr const char* kNoCp1251Form = "an entry name without a Windows-1251 form";
constexpr const char* kNotRussian =
    "an entry name that reads as Russian in none of CP866, Windows-1251 and KOI8-R";

struct NameCase {
  const char* what;
  const Maker& maker;
  std::vector<std::string> names;      // in UTF-8, in the order the maker gets them
  const char* refused = nullptr;       // the entry that unpacking must refuse
  const char* reason = kNoCp1251Form;  // why
};

std::string Converted(const char* to, const char* from, const std::string& text) {
  std::optional<std::string> converted = exarc::ConvertText(to, from, text);
  EXPECT_TRUE(converted.has_value()) << text;
  return converted.value_or("");
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  return lines;
}

using ExarcMemberNamesTest = exarc_testing::DirectoryTest;

TEST_F(ExarcMemberNamesTest, NamesArriveAsTheirMakerMeantThem) {
  const std::string soft_hyphen = "a\u00ADb.txt", no_break_space = "x\u00A0y.txt";
  const std::vector<std::string> below_u0100 = {"§1.txt", "©2024.txt", "±5°.txt", soft_hyphen,
                                                no_break_space};
  const std::vector<NameCase> cases = {
      {"Python zipfile, ASCII names", kPythonZip, {"1CV77.DAT", "readme.txt"}},
      {"Python zipfile, Cyrillic", kPythonZip, {"Отчёт.txt", "Счёт №5.txt", "1CV77.DAT"}},
      {"Python zipfile, all below U+0100", kPythonZip, below_u0100},
      {"Python zipfile, no Windows-1251 form", kPythonZip, {"1CV77.DAT", "café.txt"}, "café.txt"},
      {"Python zipfile, CJK", kPythonZip, {"日本.txt"}, "日本.txt"},
      {"Info-ZIP, UTF-8 without the flag", kInfoZip, {"Отчёт.txt", "Файл.txt", "Счёт №5.txt"}},
      {"Info-ZIP, all below U+0100", kInfoZip, below_u0100},
      // Unflagged valid UTF-8 is UTF-8, even where it has no Windows-1251 form.
      {"Info-ZIP, no Windows-1251 form", kInfoZip, {"café.txt"}, "café.txt"},
      {"Info-ZIP, Japanese", kInfoZip, {"1CV77.DAT", "日本.txt"}, "日本.txt"},
      {"GNU tar ustar, UTF-8 Japanese", kUstar, {"表だよ/一覧表.txt"}, "表だよ/一覧表.txt"},
      {"page 866, only letters р-я", kFlaglessCp866, {"ты.txt", "сыр.txt"}},
      {"page 866, untelling names first",
       kFlaglessCp866,
       {"ты.txt", "сыр.txt", "Счёт №5.txt", "Привет.txt"}},
      // "тип" in page 866 is valid UTF-8, U+2A2F: UTF-8, without a Windows-1251 form.
      {"page 866 bytes that are valid UTF-8",
       kFlaglessCp866,
       {"тип.txt", "Ёлка.txt"},
       "\u2A2F.txt"},
      {"page 866, 0x98", kFlaglessCp866, {"ты.txt", "Шар.txt"}},
      {"page 866, no page fits", kFlaglessCp866, {"Ш╔.txt"}, "\\x98\\xC9.txt"},
      {"bsdtar ZIP, Windows-1251 words of no telling byte", kBsdtarZipCp1251, {"при", "дом.txt"}},
      {"KOI8-R without the flag", kFlaglessKoi8r, {"ПРИВЕТ", "Отчёт за май.txt"}},
      {"GNU tar ustar, KOI8-R", kUstarKoi8r, {"ПРИВЕТ"}},
      {"GNU tar .tar.gz, KOI8-R", kGnuTarKoi8r, {"привет.txt", "ты"}},
      // A byte 0x5C inside "表" must not end a directory part: no ".txt" arrives.
      {"CP932 without the flag",
       kFlaglessCp932,
       {"表だよ/一覧表.txt"},
       "\\x95\\\\x82\\xBE\\x82\\xE6/\\x88\\xEA\\x97\\x97\\x95\\.txt",
       kNotRussian},
      {"GNU tar ustar, CP932",
       kUstarCp932,
       {"1CV77.DAT", "日本.txt"},
       "\\x93\\xFA\\x96{.txt",
       kNotRussian},
      {"EUC-JP without the flag",
       kFlaglessEucJp,
       {"日本.txt"},
       "\\xC6\\xFC\\xCB\\xDC.txt",
       kNotRussian},
      {"GNU tar ustar, EUC-JP",
       kUstarEucJp,
       {"表だよ/一覧表.txt"},
       "\\xC9\\xBD\\xA4\\xC0\\xA4\\xE8/\\xB0\\xEC\\xCD\\xF7\\xC9\\xBD.txt",
       kNotRussian},
      {"Windows-1251 without the flag", kFlaglessCp1251, {"ты.txt", "Отчёт.txt", "Счёт №5.txt"}},
      {"Windows-1251, untelling name first", kFlaglessCp1251, {"дом.txt", "Отчёт.txt"}},
      {"GNU tar ustar, UTF-8", kUstar, {"Отчёт.txt", "Счёт №5.txt", "§1.txt", soft_hyphen}},
      {"GNU tar ustar .tar.gz, UTF-8", kUstarGz, {"Отчёт.txt", "±5°.txt", no_break_space}},
      {"GNU tar pax, UTF-8", kPax, {"Отчёт.txt", "§1.txt", "©2024.txt", no_break_space}},
      {"GNU tar pax .tar.gz, UTF-8", kPaxGz, below_u0100},
      {"GNU tar .tar.gz, UTF-8", kGnuTarGz, {"Счёт №5.txt", "§1.txt", soft_hyphen}},
      {"GNU tar pax, no Windows-1251 form", kPax, {"1CV77.DAT", "café.txt"}, "café.txt"},
      {"GNU tar ustar, Windows-1251", kUstarCp1251, {"Отчёт.txt", "ты.txt", "дом.txt"}},
      {"GNU tar ustar .tar.gz, Windows-1251, untelling", kUstarGzCp1251, {"дом.txt"}},
      {"GNU tar pax, Windows-1251", kPaxCp1251, {"Отчёт.txt", "Счёт №5.txt"}},
      {"GNU tar pax .tar.gz, Windows-1251", kPaxGzCp1251, {"дом.txt", "ты.txt", "1CV77.DAT"}},
      {"7zz", k7zz, {"Отчёт.txt", "§1.txt", "©2024.txt", "±5°.txt", soft_hyphen, no_break_space}},
      {"7zz, no Windows-1251 form", k7zz, {"日本.txt"}, "日本.txt"},
  };
  // One case; an ASSERT ends the case, not the table.
  auto check = [&](const NameCase& c) {
    fs::remove_all(root_);
    fs::path sources = root_ / "src";
    fs::path work = root_ / "work";
    fs::create_directories(sources);
    fs::create_directories(work);
    fs::path archive = root_ / c.maker.archive;
    std::vector<std::string> make;
    for (const std::string& word : c.maker.command)
      make.push_back(word == "ARCHIVE" ? archive.string() : word);
    Files expected;
    for (size_t i = 0; i < c.names.size(); ++i) {
      std::string content = "file " + std::to_string(i) + "\r\n";
      std::string source_name = std::string(c.maker.name_encoding) == "UTF-8"
                                    ? c.names[i]
                                    : Converted(c.maker.name_encoding, "UTF-8", c.names[i]);
      fs::create_directories((sources / source_name).parent_path());
      WriteBytes(sources / source_name, content);
      make.push_back(source_name);
      if (c.refused == nullptr)
        expected[Converted("CP1251", "UTF-8", c.names[i])] = content;
    }
    Finished made = RunTool(make, sources, {{"LC_ALL", c.maker.locale}});
    ASSERT_EQ(made.status, 0) << made.output;

    Finished extracted = RunTool(ExtractCommand(archive, work));
    std::set<std::string> others;  // the deferred files' private directory must be gone
    Files unpacked = RegularFilesIn(work, &others);
    EXPECT_TRUE(others.empty());
    if (c.refused != nullptr) {
      EXPECT_EQ(extracted.status, 1);
      EXPECT_NE(extracted.output.find(std::string(c.refused) + ": " + c.reason), std::string::npos)
          << extracted.output;
      EXPECT_EQ(unpacked.count(".txt"), 0u);
      return;
    }
    ASSERT_EQ(extracted.status, 0) << extracted.output;
    EXPECT_TRUE(unpacked == expected);

    std::string extension = fs::path(c.maker.archive).extension() == ".7z"
                                ? ".zip"
                                : std::string(c.maker.archive).substr(1);
    fs::path back = root_ / ("back" + extension);
    Finished packed = RunTool(PackCommand(back, work));
    ASSERT_EQ(packed.status, 0) << packed.output;
    Finished listed =
        RunTool({"python3", kTool, "names", back.string()}, root_, {{"LC_ALL", "C.UTF-8"}});
    ASSERT_EQ(listed.status, 0) << listed.output;
    EXPECT_EQ(Sorted(Lines(listed.output)), Sorted(c.names));
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    check(c);
  }
}

// A file whose name waited for the code page is moved onto its name at the end: a link planted
// there is replaced, not followed; a directory in the way fails the unpacking, and the
// stand-in files go with their private directory either way.
TEST_F(ExarcMemberNamesTest, DeferredFilesReplaceLinksAndLeaveNothingBehind) {
  fs::path sources = root_ / "src";
  fs::path work = root_ / "work";
  fs::create_directories(sources);
  fs::create_directories(work);
  WriteBytes(sources / "ты.txt", "new\r\n");
  fs::path archive = root_ / "a.zip";
  Finished made = RunTool({"python3", kTool, "flagless", archive.string(), "cp866", "ты.txt"},
                          sources, {{"LC_ALL", "C.UTF-8"}});
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string disk_name = "\xF2\xFB.txt";  // "ты.txt" in Windows-1251

  WriteBytes(root_ / "outside", "outside");
  fs::create_symlink(root_ / "outside", work / disk_name);
  Finished replaced = RunTool(ExtractCommand(archive, work));
  EXPECT_EQ(replaced.status, 0) << replaced.output;
  std::set<std::string> others;
  EXPECT_TRUE(RegularFilesIn(work, &others) == (Files{{disk_name, "new\r\n"}}));
  EXPECT_TRUE(others.empty());
  EXPECT_EQ(exarc_testing::ReadBytes(root_ / "outside"), "outside");

  fs::remove(work / disk_name);
  fs::create_directory(work / disk_name);
  Finished blocked = RunTool(ExtractCommand(archive, work));
  EXPECT_EQ(blocked.status, 1) << blocked.output;
  others.clear();
  EXPECT_TRUE(RegularFilesIn(work, &others).empty());
  EXPECT_EQ(others, (std::set<std::string>{disk_name}));
}

}  // namespace
