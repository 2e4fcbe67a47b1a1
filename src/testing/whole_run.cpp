// The fixture of whole runs.
#include "testing/whole_run.h"

#include <filesystem>

#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/remove_tree.h"

namespace testing_support {

// Sets up a directory tree for a run, writes its configuration, makes and reads archives through
// the archiver, and starts the program over the prefix. The paths build on each other in the order
// the members are declared: temp, rootDir, then the rest, so that order must stay. SetUp has to
// create the directories before the write and archive methods can use them.
WholeRunTest::WholeRunTest(std::string_view rootName, std::string_view inName,
                           std::string_view outName)
    : rootDir(temp / rootName),
      prefix(rootDir + kPathSeparator),
      inDir(JoinPath(rootDir, inName)),
      outDir(JoinPath(rootDir, outName)) {}

void WholeRunTest::SetUp() {
  // rootDir comes first because the other two lie inside it.
  for (const std::string& directory : {rootDir, inDir, outDir})
    ASSERT_EQ(CreateNewDirectory(directory), CreateDirResult::kCreated) << directory;
#ifdef _WIN32
  registration.Set(archiver);
#endif
}

void WholeRunTest::WriteRules(std::string_view text) {
  ASSERT_TRUE(WriteBytes(prefix + "1C_TELK2.dat", text));
}

void WholeRunTest::WriteBases(const std::vector<std::string>& entries) {
  // The source and target directories take the first two lines; entries start on the third.
  std::string text = inDir + "\r\n" + outDir + "\r\n";
  for (const std::string& entry : entries)
    text += entry + "\r\n";
  ASSERT_TRUE(WriteBytes(prefix + "1C_BASE2.dat", text));
}

void WholeRunTest::MakeArchive(const std::string& archive, const Files& files) {
  const std::string pack = JoinPath(rootDir, "pack");
  ASSERT_EQ(CreateNewDirectory(pack), CreateDirResult::kCreated);
  for (const auto& [name, bytes] : files)
    ASSERT_TRUE(WriteBytes(JoinPath(pack, name), bytes)) << name;
  ASSERT_EQ(
      RunProgram({archiver, "a", "-y", "-ibck", "-ep", "-df", archive, pack + kPathSeparator}), 0);
  // Removed so that the next MakeArchive in the same test can create the directory anew.
  RemoveTree(pack);
}

Files WholeRunTest::ReadArchive(const std::string& archive) {
  const std::string look = JoinPath(rootDir, "look");
  RemoveTree(look);
  // EXPECT, not ASSERT: a fatal assertion returns without a value, which a method returning Files
  // can't do.
  EXPECT_EQ(CreateNewDirectory(look), CreateDirResult::kCreated);
  EXPECT_EQ(
      RunProgram({archiver, "e", "-y", "-ibck", "-o+", archive, "*.*", look + kPathSeparator}), 0);
  Files files;
  std::vector<DirEntry> entries;
  ListDirectory(look, entries);
  for (const DirEntry& entry : entries)
    files[entry.name] = ReadBytes(JoinPath(look, entry.name));
  RemoveTree(look);
  return files;
}

int WholeRunTest::Run(const std::string& program) {
  return RunProgram({program, prefix});
}

std::vector<std::string> WholeRunTest::Log() const {
  return LogMessagesFromBytes(ReadBytes(prefix + "log.txt"));
}

#ifndef _WIN32
std::string WholeRunTest::WithArchiver(std::string_view script) {
  namespace fs = std::filesystem;
  // The copied program and the script share this directory, so the copy finds the script as its
  // archiver. The returned path is meant for Run.
  const fs::path bin = JoinPath(rootDir, "bin");
  fs::create_directory(bin);
  fs::copy_file(exfilter, bin / "exfilter");
  WriteFile(bin / "exarc", "#!/bin/sh\n" + std::string(script));
  fs::permissions(bin / "exarc", fs::perms::owner_all);
  fs::permissions(bin / "exfilter", fs::perms::owner_all);
  return (bin / "exfilter").string();
}
#endif

}  // namespace testing_support
