// Configured Windows-1251 paths found on a POSIX disk: each name in UTF-8 where that
// exists, raw where only that does, UTF-8 for what is not there; and paths shown back
// in Windows-1251.
#include "platform/disk_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/cp1251.h"
#include "testing/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteBytes;

// "обмен" and "склад" in Windows-1251.
const std::string kExchange = "\xEE\xE1\xEC\xE5\xED";
const std::string kStore = "\xF1\xEA\xEB\xE0\xE4";

TEST(DiskNames, EachNameInTheFormFoundOnDisk) {
  TempDir dir;
  const std::string root = dir.path.string() + "/";
  const std::string exchange8 = Utf8FromCp1251(kExchange);
  const std::string store8 = Utf8FromCp1251(kStore);
  // utf8/ holds the directory in UTF-8, raw/ in Windows-1251, both/ in both forms.
  for (const std::string& made :
       std::vector<std::string>{"utf8", "utf8/" + exchange8, "raw", "raw/" + kExchange, "both",
                                "both/" + kExchange, "both/" + exchange8})
    ASSERT_EQ(mkdir((root + made).c_str(), 0755), 0) << made;
  ASSERT_TRUE(WriteBytes(root + "raw/" + kExchange + "/" + store8 + ".zip", "x"));
  ASSERT_TRUE(WriteBytes(root + "utf8/" + exchange8 + "/" + kStore + ".zip", "x"));

  struct Case {
    std::string configured;  // under root
    std::string onDisk;
    NameForm form;
  };
  const std::vector<Case> cases = {
      {"utf8/" + kExchange, "utf8/" + exchange8, NameForm::kUtf8},
      {"raw/" + kExchange, "raw/" + kExchange, NameForm::kWindows1251},
      {"both/" + kExchange, "both/" + exchange8, NameForm::kUtf8},
      {"plain/in", "plain/in", NameForm::kPlain},
      // Nothing there: UTF-8, also below the missing name.
      {"none/" + kExchange + "/" + kStore, "none/" + exchange8 + "/" + store8, NameForm::kUtf8},
      // A new name under a raw directory: the directory as found, the name in UTF-8.
      {"raw/" + kExchange + "/" + kExchange + ".zip", "raw/" + kExchange + "/" + exchange8 + ".zip",
       NameForm::kMixed},
      {"raw/" + kExchange + "/" + kStore + ".zip", "raw/" + kExchange + "/" + store8 + ".zip",
       NameForm::kMixed},
      {"utf8/" + kExchange + "/" + kStore + ".zip", "utf8/" + exchange8 + "/" + kStore + ".zip",
       NameForm::kMixed},
      // Separators, "." and ".." as they stand, a doubled one included.
      {"raw//./" + kExchange + "/../" + kExchange, "raw//./" + kExchange + "/../" + kExchange,
       NameForm::kWindows1251},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    DiskPath found = FindOnDisk(root + c.configured);
    EXPECT_EQ(found.path, root + c.onDisk);
    EXPECT_EQ(found.form, c.form);
    // The log shows what the configuration says, whichever form was found.
    EXPECT_EQ(ShownPath(found.path), root + c.configured);
  }
  DiskPath under = FindOnDiskUnder(root + "raw/" + kExchange, kStore + ".zip");
  EXPECT_EQ(under.path, root + "raw/" + kExchange + "/" + store8 + ".zip");
  EXPECT_EQ(under.form, NameForm::kUtf8);
  EXPECT_EQ(FindOnDiskUnder(root + "utf8", kExchange).path, root + "utf8/" + exchange8);
}

TEST(DiskNames, ShownPathsAreWindows1251) {
  struct Case {
    std::string onDisk;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"/srv/in/b1.zip", "/srv/in/b1.zip"},
      {"/srv/" + Utf8FromCp1251(kExchange) + "/x", "/srv/" + kExchange + "/x"},
      // Raw names keep their bytes beside converted ones.
      {"/" + kExchange + "/" + Utf8FromCp1251(kStore), "/" + kExchange + "/" + kStore},
      // A character without a Windows-1251 form.
      {"/srv/\xE6\x97\xA5.zip", "/srv/?.zip"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShownPath(c.onDisk), c.shown) << c.onDisk;
}

}  // namespace
