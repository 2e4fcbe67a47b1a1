// The workers take the bases in list order; the calling thread writes every line, one
// base after another, and lets each base deliver only in its turn. A base that has done
// its work and waits for its turn gives its place to the next base: `jobs` places, and
// as many workers again, so that a slow base early in the list does not hold up the
// bases after the ones waiting behind it.
#include "run/base_schedule.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// The waits of the workers (for a place, for a base's turn) wake this often to see
// whether a stop came.
constexpr std::chrono::milliseconds kStopPoll{20};

// One enabled entry on its way.
struct Slot {
  const BaseEntry* entry = nullptr;
  const BaseEntry* taken = nullptr;  // the earlier entry that took its archive
  std::vector<LogEvent> events;      // its lines so far
  std::size_t written = 0;           // how many of them are in the log
  bool finished = false;
  bool delivered = false;
  bool placeGiven = false;  // it waited for its turn, its place taken by the next base
};

// What the workers and the writer share; every field behind mutex.
struct Board {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Slot> slots;  // the enabled entries, in list order
  std::size_t turn = 0;     // the slot whose lines are being written
  bool over = false;        // the writer stopped: no later turn comes
  std::size_t places = 0;   // bases that may start now
  std::size_t next = 0;     // of the work: the next to start
};

void Append(Board& board, std::size_t index, LogEvent::Kind kind, std::string_view text) {
  LogEvent event = MakeLogEvent(kind, text);
  std::lock_guard lock(board.mutex);
  board.slots[index].events.push_back(std::move(event));
  board.changed.notify_all();
}

// Waits until the slot's turn has come and its lines are all written; a base that waits
// for an earlier one gives its place to the next base. False when a stop came first.
bool AwaitTurn(Board& board, std::size_t index, const ScheduleSteps& steps) {
  std::unique_lock lock(board.mutex);
  Slot& slot = board.slots[index];
  while (board.turn != index || slot.written != slot.events.size()) {
    if (board.over || steps.interrupted())
      return false;
    if (board.turn != index && !slot.placeGiven) {
      slot.placeGiven = true;
      ++board.places;
      board.changed.notify_all();
    }
    board.changed.wait_for(lock, kStopPoll);
  }
  return true;
}

BaseLines SlotLines(Board& board, std::size_t index, const ScheduleSteps& steps) {
  using Kind = LogEvent::Kind;
  return {
      [&board, index](std::string_view text) { Append(board, index, Kind::kLine, text); },
      [&board, index](std::string_view text) { Append(board, index, Kind::kReason, text); },
      [&board, index](std::string_view text) { Append(board, index, Kind::kWarning, text); },
      [](const FilterTally&) {},
      [&board, index, &steps] { return AwaitTurn(board, index, steps); },
  };
}

// A worker: once there is a place, the next slot not taken yet, until none is left.
// After a stop the remaining slots are only marked finished.
void Work(Board& board, const std::vector<std::size_t>& work, const ScheduleSteps& steps) {
  for (;;) {
    std::size_t index = 0;
    {
      std::unique_lock lock(board.mutex);
      while (board.places == 0 && board.next < work.size() && !board.over)
        board.changed.wait_for(lock, kStopPoll);
      if (board.next >= work.size())
        return;
      // After the writer stopped, what is left is only marked finished, place or not.
      if (board.places > 0)
        --board.places;
      index = work[board.next++];
    }
    bool delivered = false;
    if (!steps.interrupted()) {
      // Anything thrown past the pipeline's own handling abandons this base only.
      try {
        delivered = steps.process(*board.slots[index].entry, SlotLines(board, index, steps));
      } catch (...) {
        delivered = false;
      }
    }
    std::lock_guard lock(board.mutex);
    Slot& slot = board.slots[index];
    slot.finished = true;
    slot.delivered = delivered;
    if (!slot.placeGiven)
      ++board.places;
    board.changed.notify_all();
  }
}

// Writes the slot's lines as they come until its base is finished; whether it was
// delivered.
bool WriteSlot(Board& board, std::size_t index, const ScheduleSteps& steps) {
  std::unique_lock lock(board.mutex);
  Slot& slot = board.slots[index];
  for (;;) {
    while (slot.written < slot.events.size()) {
      const LogEvent event = slot.events[slot.written];
      lock.unlock();
      steps.write(event);
      lock.lock();
      ++slot.written;
      board.changed.notify_all();
    }
    if (slot.finished)
      return slot.delivered;
    board.changed.wait(lock);
  }
}

void PassTurn(Board& board, std::size_t turn, bool over) {
  std::lock_guard lock(board.mutex);
  board.turn = turn;
  board.over = over;
  board.changed.notify_all();
}

}  // namespace

std::optional<BaseCounts> ScheduleBases(const std::vector<BaseEntry>& entries,
                                        const std::vector<const BaseEntry*>& taken, int jobs,
                                        const ScheduleSteps& steps) {
  Board board;
  std::vector<std::size_t> work;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].enabled)
      continue;
    if (taken[i] == nullptr)
      work.push_back(board.slots.size());
    Slot slot;
    slot.entry = &entries[i];
    slot.taken = taken[i];
    board.slots.push_back(std::move(slot));
  }

  const std::size_t places = static_cast<std::size_t>(std::max(jobs, 1));
  board.places = places;
  std::vector<std::thread> workers;
  // A worker for each place, and one for each base that may wait for its turn meanwhile.
  // A thread that cannot be made (too little address space, a limit on processes)
  // leaves the work to the others; without any, the caller goes one base at a time.
  const std::size_t count = std::min(work.size(), jobs > 1 ? 2 * places : places);
  for (std::size_t n = 0; n < count; ++n) {
    try {
      workers.emplace_back(Work, std::ref(board), std::cref(work), std::cref(steps));
    } catch (const std::system_error&) {
      break;
    }
  }
  if (count > 0 && workers.empty())
    return std::nullopt;

  const auto writeNow = [&steps](LogEvent::Kind kind) {
    return [&steps, kind](std::string_view text) { steps.write(MakeLogEvent(kind, text)); };
  };
  const BaseLines now{writeNow(LogEvent::Kind::kLine), writeNow(LogEvent::Kind::kReason),
                      writeNow(LogEvent::Kind::kWarning), [](const FilterTally&) {},
                      /*mayDeliver=*/{}};
  BaseCounts counts;
  std::size_t index = 0;
  for (const BaseEntry& entry : entries) {
    if (steps.interrupted())
      break;
    if (!entry.enabled) {
      counts.disabled += entry.blank ? 0 : 1;
      continue;
    }
    const Slot& slot = board.slots[index];
    bool delivered = false;
    if (slot.taken != nullptr)
      steps.refuse(entry, *slot.taken, now);
    else
      delivered = WriteSlot(board, index, steps);
    // An interrupted base is no failure of its own.
    if (!delivered && steps.interrupted())
      break;
    ++(delivered ? counts.delivered : counts.failed);
    PassTurn(board, ++index, false);
  }
  PassTurn(board, index, true);
  for (std::thread& worker : workers)
    worker.join();
  counts.interrupted = steps.interrupted();
  return counts;
}
