// The enabled entries in list order, each archive delivered once.
#include "run/base_sequence.h"

#include <string>
#include <utility>

#include "base/archiver_program.h"
#include "log/messages.h"
#include "log/run_log.h"
#include "platform/disk_names.h"
#include "platform/interruption.h"
#include "platform/path_state.h"
#include "run/base_schedule.h"

namespace {

// The line of an entry that is not processed, since the earlier one took its archive.
std::string ArchiveTakenLine(const BaseEntry& entry, const BaseEntry& earlier) {
  std::string line(msg::kDuplicateEntry);
  line += entry.name;
  line += msg::kDuplicateEntryLine;
  line += IntToText(entry.line);
  line += msg::kDuplicateEntrySkipped;
  line += entry.archiveName;
  line += msg::kDuplicateEntryTaken;
  line += earlier.name;
  line += msg::kDuplicateEntryLine;
  line += IntToText(earlier.line);
  line += msg::kPathClose;
  return line;
}

}  // namespace

// Works on the calling thread, one base at a time. afterBase hears of each entry counted as
// delivered or failed, refused ones included, but not of disabled entries or of a base cut short
// by a stop.
BaseCounts ProcessEntries(const PipelineSettings& settings, const std::vector<BaseEntry>& entries,
                          const BaseLines& lines,
                          const std::function<void(const BaseEntry&, bool delivered)>& afterBase) {
  BaseCounts counts;
  ArchiveClaims claims;
  for (const BaseEntry& entry : entries) {
    if (Interrupted())
      break;
    if (!entry.enabled) {
      // A blank entry is skipped without being counted at all.
      counts.disabled += entry.blank ? 0 : 1;
      continue;
    }
    bool delivered = false;
    // Claimed only past the enabled check, so a disabled entry never takes an archive from a later
    // one. The claim is not given back here if the base then fails.
    if (const BaseEntry* earlier = ClaimArchive(claims, entry)) {
      lines.reason(ArchiveTakenLine(entry, *earlier));
      lines.reason(msg::kReasonArchiveTaken);
    } else {
      delivered = ProcessBase(settings, entry, lines);
    }
    // An interrupted base is no failure of its own.
    if (!delivered && Interrupted())
      break;
    // A refused entry counts as failed, since delivered is still false.
    ++(delivered ? counts.delivered : counts.failed);
    afterBase(entry, delivered);
  }
  // Asked once more after the loop: a stop during the last base marks the run interrupted even if
  // that base was delivered and counted.
  counts.interrupted = Interrupted();
  return counts;
}

BaseCounts ProcessEntriesAtOnce(const PipelineSettings& settings,
                                const std::vector<BaseEntry>& entries, int jobs) {
  // Which entry takes which archive is the list's order, whichever base starts first.
  ArchiveClaims claims;
  // Indexed like entries, disabled ones included, whose place stays null. The pointers lead into
  // entries, which must stay unchanged until the schedule returns.
  std::vector<const BaseEntry*> taken(entries.size(), nullptr);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].enabled)
      taken[i] = ClaimArchive(claims, entries[i]);
  }
  const ScheduleSteps steps{
      [&settings](const BaseEntry& entry, const BaseLines& lines) {
        return ProcessBase(settings, entry, lines);
      },
      [](const BaseEntry& entry, const BaseEntry& earlier, const BaseLines& lines) {
        lines.reason(ArchiveTakenLine(entry, earlier));
        lines.reason(msg::kReasonArchiveTaken);
      },
      [](const LogEvent& event) { WriteLogEvent(event); },
      [] { return Interrupted(); },
  };
  // Without a result no base was started and no line written, so going through the whole list
  // again below repeats nothing. That pass makes its own claims from the start.
  if (std::optional<BaseCounts> counts = ScheduleBases(entries, taken, jobs, steps))
    return *counts;
  return ProcessEntries(settings, entries, LogLines(), [](const BaseEntry&, bool) {});
}

PipelineSettings SettingsFor(const BaseList& list, RuleTable rules, long long archiverSeconds) {
  return {FindOnDisk(list.sourceDirectory).path,
          FindOnDisk(list.targetDirectory).path,
          FindArchiver(),
          std::move(rules),
          /*rehearsalDirectory=*/{},
          archiverSeconds};
}

// Compares the directories as SettingsFor resolved them, not as the list spells them.
bool TargetIsSource(const PipelineSettings& settings) {
  return SameDirectory(settings.sourceDirectory, settings.targetDirectory);
}

void SayTargetIsSource(const BaseList& list, const std::function<void(std::string_view)>& say) {
  say(msg::kTargetIsSource);
  // Shows both directories as the list spells them. The joined text is a temporary, so say must
  // copy whatever it keeps after returning.
  say(std::string(msg::kReasonTargetIsSource) + list.sourceDirectory + std::string(msg::kAnd) +
      list.targetDirectory);
}
