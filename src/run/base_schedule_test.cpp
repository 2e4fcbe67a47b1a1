// The schedule of bases at once, with stand-in bases that take varied times: the lines
// come out in list order, each base's together, deliveries only in their turn, and a
// stop drops everything after the base it cut short. Built with ThreadSanitizer too.
#include "run/base_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Entry i: its lines "i:start", "i:middle", then its delivery ("i:delivered" after the
// rename's turn) or its failure ("i:failed" and a reason). Every third fails.
struct StandIn {
  std::vector<BaseEntry> entries;
  std::vector<const BaseEntry*> taken;
  std::mutex mutex;
  std::vector<std::string> written;  // the lines written, in order
  std::vector<int> deliveredAt;      // for each delivery, how many lines were written then
  std::atomic<bool> stop{false};
  std::string stopAfter;  // the line whose writing asks for a stop

  explicit StandIn(int count) {
    for (int i = 0; i < count; ++i) {
      BaseEntry entry;
      entry.enabled = true;
      entry.name = std::to_string(i);
      entry.archiveName = entry.name + ".zip";
      entries.push_back(entry);
    }
    taken.assign(entries.size(), nullptr);
  }

  static bool Fails(int i) { return i % 3 == 2; }

  bool Process(const BaseEntry& entry, const BaseLines& lines) {
    const int i = std::stoi(entry.name);
    // Later bases are often quicker, so that they wait for their turn.
    std::this_thread::sleep_for(std::chrono::microseconds(((i * 7919) % 5) * 400));
    lines.line(entry.name + ":start");
    lines.line(entry.name + ":middle");
    if (Fails(i)) {
      lines.line(entry.name + ":failed");
      lines.reason(entry.name + ":why");
      return false;
    }
    if (!lines.mayDeliver())
      return false;
    {
      std::lock_guard lock(mutex);
      deliveredAt.push_back(static_cast<int>(written.size()));
    }
    lines.reason(entry.name + ":delivered");
    return true;
  }

  BaseCounts Schedule(int jobs) {
    const ScheduleSteps steps{
        [this](const BaseEntry& entry, const BaseLines& lines) { return Process(entry, lines); },
        [](const BaseEntry& entry, const BaseEntry& earlier, const BaseLines& lines) {
          lines.reason(entry.name + ":taken by " + earlier.name);
        },
        [this](const LogEvent& event) {
          std::lock_guard lock(mutex);
          written.push_back(event.text);
          if (event.text == stopAfter)
            stop = true;
        },
        [this] { return stop.load(); },
    };
    std::optional<BaseCounts> counts = ScheduleBases(entries, taken, jobs, steps);
    EXPECT_TRUE(counts.has_value());
    return counts.value_or(BaseCounts{});
  }
};

// The lines of entry i as one after another would write them.
std::vector<std::string> LinesOf(int i) {
  const std::string name = std::to_string(i);
  if (StandIn::Fails(i))
    return {name + ":start", name + ":middle", name + ":failed", name + ":why"};
  return {name + ":start", name + ":middle", name + ":delivered"};
}

TEST(ScheduleBases, LinesInListOrderAndDeliveriesInTurn) {
  for (int jobs : {1, 2, 3, 8, 40}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    StandIn run(30);
    run.entries[4].enabled = false;
    run.entries[6].blank = true;
    run.entries[6].enabled = false;
    run.taken[10] = &run.entries[0];  // entry 10's archive is entry 0's

    BaseCounts counts = run.Schedule(jobs);

    std::vector<std::string> expected;
    std::vector<int> deliveredAt;
    long long delivered = 0;
    long long failed = 0;
    for (int i = 0; i < 30; ++i) {
      if (i == 4 || i == 6)
        continue;
      if (i == 10) {
        expected.push_back("10:taken by 0");
        ++failed;
        continue;
      }
      if (!StandIn::Fails(i))
        deliveredAt.push_back(static_cast<int>(expected.size()) + 2);
      for (const std::string& line : LinesOf(i))
        expected.push_back(line);
      ++(StandIn::Fails(i) ? failed : delivered);
    }
    EXPECT_EQ(run.written, expected);
    // Each delivery came once every line before its own delivery line was written.
    EXPECT_EQ(run.deliveredAt, deliveredAt);
    EXPECT_EQ(counts.delivered, delivered);
    EXPECT_EQ(counts.failed, failed);
    EXPECT_EQ(counts.disabled, 1);
    EXPECT_FALSE(counts.interrupted);
  }
}

// A stop that comes once base 3 is delivered: the bases after it, which ran meanwhile and
// may have finished or wait for their turn, leave no line and are not counted.
TEST(ScheduleBases, AStopDropsTheBasesAfterIt) {
  for (int jobs : {1, 4, 16}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    StandIn run(16);
    run.stopAfter = "3:delivered";

    BaseCounts counts = run.Schedule(jobs);

    std::vector<std::string> expected;
    for (int i = 0; i < 4; ++i) {
      for (const std::string& line : LinesOf(i))
        expected.push_back(line);
    }
    EXPECT_EQ(run.written, expected);
    EXPECT_EQ(counts.delivered, 3);
    EXPECT_EQ(counts.failed, 1);
    EXPECT_TRUE(counts.interrupted);
  }
}

// Base 0 goes on until two later bases are waiting for their turn to deliver (or, if
// they never are, for 5 s). With 2 places the bases that wait give theirs to the next
// ones, and never are more than 2 at work (started and not yet waiting) at once.
TEST(ScheduleBases, ABaseWaitingForItsTurnGivesItsPlace) {
  constexpr int kJobs = 2;
  std::vector<BaseEntry> entries(6);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].enabled = true;
    entries[i].name = std::to_string(i);
  }
  const std::vector<const BaseEntry*> taken(entries.size(), nullptr);
  std::mutex mutex;
  std::condition_variable changed;
  int working = 0;
  int mostWorking = 0;
  int waiting = 0;
  bool sawTwoWaiting = false;
  std::vector<std::string> written;
  const auto process = [&](const BaseEntry& entry, const BaseLines& lines) {
    std::unique_lock lock(mutex);
    mostWorking = std::max(mostWorking, ++working);
    if (entry.name == "0") {
      sawTwoWaiting = changed.wait_for(lock, std::chrono::seconds(5), [&] { return waiting >= 2; });
    }
    --working;
    ++waiting;
    changed.notify_all();
    lock.unlock();
    lines.line(entry.name);
    const bool mayDeliver = lines.mayDeliver();
    lock.lock();
    --waiting;
    return mayDeliver;
  };
  const ScheduleSteps steps{
      process,
      [](const BaseEntry&, const BaseEntry&, const BaseLines&) {},
      [&](const LogEvent& event) { written.push_back(event.text); },
      [] { return false; },
  };
  std::optional<BaseCounts> counts = ScheduleBases(entries, taken, kJobs, steps);

  ASSERT_TRUE(counts.has_value());
  EXPECT_TRUE(sawTwoWaiting);
  EXPECT_LE(mostWorking, kJobs);
  EXPECT_EQ(counts->delivered, 6);
  EXPECT_EQ(written, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
}

}  // namespace
