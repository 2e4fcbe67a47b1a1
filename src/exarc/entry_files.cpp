// The files of an archive's entries in their places.
#include "exarc/entry_files.h"

#include <fcntl.h>
#include <unistd.h>

#include "exarc/descriptor.h"
#include "exarc/output_file.h"
#include "exarc/report.h"

namespace exarc {

namespace {

// Writes the current entry's data to `place`, its time set.
bool WriteFile(DataBlocks& blocks, const FilePlace& place, WriteBounds& bounds,
               const std::string& subject) {
  // The descriptor closes itself on each early return, so the failure paths need no cleanup of
  // their own.
  FileDescriptor output(OpenOutputFile(place.directory, place.name));
  if (output.fd < 0) {
    ReportSystemFailure(subject);
    return false;
  }
  if (!WriteEntryData(blocks, output.fd, place.facts, bounds, subject))
    return false;
  // The time is set after the last write, since a write would move it to the present. CloseNow
  // comes last because closing may be what first reveals a failed write, and success must not be
  // returned before that is known.
  if (!SetModificationTime(output.fd, place.facts) || !CloseNow(output)) {
    ReportSystemFailure(subject);
    return false;
  }
  return true;
}

// Gives `place` a copy of the file at `source`, and its own time.
bool CopyFile(const FilePlace& source, const FilePlace& place, WriteBounds& bounds,
              const std::string& subject) {
  // A link may name the very place its data already sits in. The bytes stay as they are, so
  // nothing is counted in `bounds` and only the time changes.
  if (source.directory == place.directory && source.name == place.name) {
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps it from waiting on a
    // FIFO.
    FileDescriptor output(openat(place.directory, place.name.c_str(),
                                 O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (output.fd < 0 || !SetModificationTime(output.fd, place.facts) || !CloseNow(output)) {
      ReportSystemFailure(subject);
      return false;
    }
    return true;
  }
  FileDescriptor output(OpenOutputFile(place.directory, place.name));
  if (output.fd < 0) {
    ReportSystemFailure(subject);
    return false;
  }
  if (!CopyFileInto(source.directory, source.name, output.fd, bounds, subject))
    return false;
  if (!SetModificationTime(output.fd, place.facts) || !CloseNow(output)) {
    ReportSystemFailure(subject);
    return false;
  }
  return true;
}

}  // namespace

bool ExtractData(DataBlocks& blocks, std::optional<FilePlace> place, std::optional<size_t> group,
                 const std::string& key, const EntryFacts& facts, const std::string& subject,
                 HardLinks& links, WriteBounds& bounds) {
  // With a descriptor of -1, WriteEntryData discards the blocks and counts nothing in `bounds`,
  // but still holds them to the declared size. If the group already has places, discarding would
  // lose the data those names depend on, so that case fails instead.
  if (!place) {
    // Still read through, so that its data is checked like any other.
    if (group && !links.groups[*group].places.empty()) {
      ReportFailure(subject,
                    "a hard link that carries its file's data under a name that "
                    "cannot be written");
      return false;
    }
    return WriteEntryData(blocks, -1, facts, bounds, subject);
  }
  if (!WriteFile(blocks, *place, bounds, subject))
    return false;
  // Recorded only once the file is complete, so a failed write leaves no entry in `links`. The
  // last argument is true because this entry brought the data itself; ExtractLink, which copies,
  // passes false.
  RecordFile(links, key, group, std::move(*place), true);
  return true;
}

bool ExtractLink(archive* a, std::optional<FilePlace> place, size_t group, const std::string& key,
                 const EntryFacts& facts, const std::string& subject, HardLinks& links,
                 WriteBounds& bounds) {
  // Reading comes before the test of `place`, so a link that is not written has its data checked
  // too.
  ArchiveBlocks blocks(a);
  if (!WriteEntryData(blocks, -1, facts, bounds, subject))
    return false;
  if (!place)
    return true;
  const FilePlace* source = FreshPlace(links, group);
  if (source == nullptr) {
    ReportFailure(subject, "a hard link to a file that a later entry of the same name replaced");
    return false;
  }
  if (!CopyFile(*source, *place, bounds, subject))
    return false;
  RecordFile(links, key, group, std::move(*place), false);
  return true;
}

bool CopyToEarlierNames(HardLinks& links, WriteBounds& bounds, const std::string& archive_path) {
  for (size_t group = 0; group < links.groups.size(); ++group) {
    LinkGroup& names = links.groups[group];
    // Places before index `fresh` were written before the data came. With three places and `fresh`
    // 2, indexes 0 and 1 get a copy and index 2 is left alone; with `fresh` 0 there is nothing to
    // do.
    for (size_t i = 0; i < names.fresh; ++i) {
      // Copying to a name that is no longer current would overwrite the file of the entry that
      // took it. The source is looked up only after this test, so a group without a fresh place
      // fails only if a current name still needs the data.
      if (!IsCurrent(links, names.places[i]))
        continue;
      const FilePlace* source = FreshPlace(links, group);
      if (source == nullptr) {
        ReportFailure(archive_path,
                      "a hard-linked file whose data a later entry of the same name replaced");
        return false;
      }
      if (!CopyFile(*source, names.places[i], bounds, archive_path))
        return false;
    }
  }
  return true;
}

}  // namespace exarc
