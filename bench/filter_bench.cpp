// filter_bench: what filtering adds to reading and writing a data file. For generated
// exchange files of 64, 128 and 256 MB and one base of a rule file of about a hundred
// rules over three bases, it times read + write alone (the tree written back whole)
// against read + filter + write (the documents and catalog filters in between), as the
// pipeline does them: the whole file into memory, the tree, the root list written
// back. Prints the medians of several runs, the share of the items that the rules
// remove, the added percentage, and the time per MB at each size.
//
// Usage: filter_bench [--runs N] [--dir DIR] [--base NAME] [--short] [--detail]
//   --runs    runs per size and variant, taken in alternation (5)
//   --short   the short-record shape (about 80 bytes a line) in place of the usual one
//   --dir     where the data files are made and written back (the current directory)
//   --base    the base whose rules apply: F01, F02 or F03 (F01)
//   --detail  the read, filter and write times of every run
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "brace/reader.h"
#include "brace/writer.h"
#include "config/rules.h"
#include "exchange_gen.h"
#include "filter/exchange_shape.h"
#include "filter/exchange_tree.h"
#include "platform/fs.h"

namespace {

using bench::Median;
using bench::Since;

constexpr double kMegabyte = 1 << 20;
constexpr double kTargetAddedPercent = 25;

// The rule file: for each of three bases, rules on every document, row and catalog
// type of the generated files, mostly on the branch code of the record (field 4 of a
// document, 14 of a row, 9 of a counterparty, 6 of a goods item, 4 of an employee, 3
// of a store), as a hand-written file for branch bases would have them, plus entries
// for types that the files do not hold. "%" stands for the base's own branch code,
// quoted.
std::vector<std::string> RuleLines() {
  const std::vector<std::string> perBase = {
      // Invoices out: all but those of F02.
      "1,1611,3,4,\"F02\"",
      // Invoices in: the own branch and the head office F04.
      "1,1582,4,4,%,\"F04\"",
      // Payment orders: posted ones only.
      "1,2045,2,15,1",
      // Transfers: all but those of F04, and the own branch's always.
      "1,3114,3,4,\"F04\"",
      "1,3114,6,4,\"F01\"",
      "1,3114,6,4,\"F02\"",
      "1,3114,6,4,\"F03\"",
      "1,3114,6,4,%",
      // Rows: goods of the own branch or F04; services all but F03's.
      "3,1611.1,6,14,%",
      "3,1611.1,6,14,\"F04\"",
      "3,1611.2,3,14,\"F03\"",
      "3,1582.1,5,14,\"F02\",\"F03\"",
      "3,2045.1,3,14,\"F04\"",
      "3,3114.1,4,14,%,\"F02\",\"F04\"",
      // Counterparties of the own branch and of F04.
      "2,214,6,9,%",
      "2,214,6,9,\"F04\"",
      // Goods: all but those of two other branches.
      "2,33,5,6,\"F02\",\"F03\"",
      // Staff of the own branch only, stores of the own branch and F04.
      "2,156,2,4,%",
      "2,57,4,3,%,\"F04\"",
      // Types that the files do not hold.
      "1,1700,1",
      "1,1701,2,3,%",
      "1,1702,4,1,\"1\",\"2\",\"3\"",
      "1,1611.1,1",
      "1,214,1",
      "2,301,1",
      "2,302,5,2,\"a\",\"b\"",
      "2,415,1",
      "2,1611,1",
      "3,1700.1,1",
      "3,1701.1,2,8,%",
      "3,1611,1",
      "3,2045.2,1",
      "2,214.1,1",
  };
  std::vector<std::string> lines;
  for (std::string base : {"F01", "F02", "F03"}) {
    for (const std::string& rule : perBase) {
      std::string line = base + "," + rule;
      for (std::size_t at = line.find('%'); at != std::string::npos; at = line.find('%')) {
        line.replace(at, 1, "\"" + base + "\"");
      }
      lines.push_back(line);
    }
  }
  return lines;
}

// The catalog items and documents of a tree, rows included: what the rules decide on.
struct Counts {
  long long documents = 0;
  long long rows = 0;
  long long catalogItems = 0;
};

// Rows and catalog items without their tables' and catalogs' type items: the records
// the rules decide on.
Counts CountRecords(const BraceTree& tree, BraceItem root) {
  Counts counts;
  if (const BraceItem documents = FindGroup(tree, root, kDocumentsHeader); documents != kNoItem) {
    for (BraceItem document : Children(tree, documents)) {
      ++counts.documents;
      const BraceItem tables = DocumentTableGroup(tree, document);
      if (tables == kNoItem)
        continue;
      for (BraceItem table : ChildrenAfterFirst(tree, tables))
        counts.rows += CountAfterTypeItem(tree, table);
    }
  }
  if (const BraceItem catalogs = FindGroup(tree, root, kCatalogsHeader); catalogs != kNoItem) {
    for (BraceItem catalog : Children(tree, catalogs))
      counts.catalogItems += CountAfterTypeItem(tree, catalog);
  }
  return counts;
}

struct Measurement {
  double seconds = 0;  // read + (filter) + write
  double readSeconds = 0;
  double filterSeconds = 0;
  double writeSeconds = 0;
  long long readBytes = 0;
  long long writtenBytes = 0;
  Counts before, after;
  bool ok = false;
};

Measurement Measure(const std::string& input, const std::string& output, bool filter,
                    const RuleTable& rules, const std::string& base, bool count) {
  Measurement m;
  // Every write goes to a new file: truncating the last run's output would be timed
  // with this run's write.
  std::remove(output.c_str());
  const auto start = std::chrono::steady_clock::now();
  std::string bytes;
  if (!ReadWholeFile(input, bytes))
    return m;
  m.readBytes = static_cast<long long>(bytes.size());
  BraceRead read = ParseBraceText(std::move(bytes));
  BraceTree& tree = read.tree;
  const BraceItem root = RootGroup(tree);
  if (read.depth != 0 || tree.tooLarge || root == kNoItem)
    return m;
  if (count)
    m.before = CountRecords(tree, root);
  m.readSeconds = Since(start);
  const auto filterStart = std::chrono::steady_clock::now();
  if (filter)
    FilterExchangeTree(tree, root, base, rules);
  m.filterSeconds = Since(filterStart);
  if (count)
    m.after = CountRecords(tree, root);
  const auto writeStart = std::chrono::steady_clock::now();
  std::FILE* file = std::fopen(output.c_str(), "wb");
  if (file == nullptr)
    return m;
  m.ok = WriteBraceTree(tree, root, [&](std::string_view chunk) {
    m.writtenBytes += static_cast<long long>(chunk.size());
    return std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
  });
  m.ok = std::fclose(file) == 0 && m.ok;
  m.writeSeconds = Since(writeStart);
  m.seconds = Since(start);
  return m;
}

double Percent(long long part, long long whole) {
  return whole == 0 ? 0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string dir = ".";
  std::string base = "F01";
  bool detail = false;
  ExchangeShape shape = ExchangeShape::kLongRecords;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const bool hasValue = i + 1 < argc;
    if (option == "--detail") {
      detail = true;
    } else if (option == "--short") {
      shape = ExchangeShape::kShortRecords;
    } else if (option == "--runs" && hasValue) {
      runs = std::atoi(argv[++i]);
    } else if (option == "--dir" && hasValue) {
      dir = argv[++i];
    } else if (option == "--base" && hasValue) {
      base = argv[++i];
    } else {
      runs = 0;  // an unknown option: usage
    }
  }
  if (runs < 1) {
    std::fprintf(stderr,
                 "usage: filter_bench [--runs N] [--dir DIR] [--base NAME] [--short] [--detail]\n");
    return 2;
  }

  std::string ruleText;
  for (const std::string& line : RuleLines())
    ruleText += line + "\n";
  const RuleTable rules = BuildRuleTable(ruleText);

  const std::string output = dir + "/filter_written.dat";
  std::printf(
      "rule file: %zu rules over 3 bases; filtering for base %s; %s shape; %d runs each\n\n",
      rules.rules.size(), base.c_str(),
      shape == ExchangeShape::kShortRecords ? "short-record" : "usual", runs);
  std::printf("%6s %10s %10s %10s %9s %9s %8s %8s %8s %9s %9s\n", "MB", "r+w s", "r+f+w s",
              "filter s", "added %", "ms/MB", "docs -%", "rows -%", "items -%", "r+w MB/s",
              "r+f+w MB/s");
  bool met = true;
  double firstMsPerMb = 0;
  for (int sizeMb : {64, 128, 256}) {
    const std::string input = dir + "/filter_input_" + std::to_string(sizeMb) + ".dat";
    if (!WriteExchangeFile(input, static_cast<std::size_t>(sizeMb * kMegabyte), 1, shape)) {
      std::fprintf(stderr, "filter_bench: cannot write %s\n", input.c_str());
      return 1;
    }
    // One untimed run for the shares removed and the bytes written.
    const Measurement counted = Measure(input, output, true, rules, base, true);
    if (!counted.ok) {
      std::fprintf(stderr, "filter_bench: %s is not a complete data file\n", input.c_str());
      return 1;
    }
    std::vector<double> plain, filtered, filterOnly;
    for (int run = 0; run < runs; ++run) {
      const Measurement p = Measure(input, output, false, rules, base, false);
      plain.push_back(p.seconds);
      const Measurement m = Measure(input, output, true, rules, base, false);
      filtered.push_back(m.seconds);
      filterOnly.push_back(m.filterSeconds);
      if (detail)
        std::printf(
            "  run %d: plain read %.3f write %.3f; filtered read %.3f filter %.3f write %.3f\n",
            run, p.readSeconds, p.writeSeconds, m.readSeconds, m.filterSeconds, m.writeSeconds);
    }
    const double plainSeconds = Median(plain);
    const double filteredSeconds = Median(filtered);
    const double added = 100 * (filteredSeconds - plainSeconds) / plainSeconds;
    const double msPerMb = filteredSeconds * 1000 / (counted.readBytes / kMegabyte);
    if (firstMsPerMb == 0)
      firstMsPerMb = msPerMb;
    const double megabytes = counted.readBytes / kMegabyte;
    std::printf("%6d %10.3f %10.3f %10.3f %9.1f %9.2f %8.1f %8.1f %8.1f %9.0f %9.0f\n", sizeMb,
                plainSeconds, filteredSeconds, Median(filterOnly), added, msPerMb,
                100 - Percent(counted.after.documents, counted.before.documents),
                100 - Percent(counted.after.rows, counted.before.rows),
                100 - Percent(counted.after.catalogItems, counted.before.catalogItems),
                megabytes / plainSeconds, megabytes / filteredSeconds);
    std::printf(
        "%6s written %.1f of %.1f MB (%.1f%% of the bytes removed); ms/MB %.2f x that "
        "at 64 MB\n",
        "", counted.writtenBytes / kMegabyte, counted.readBytes / kMegabyte,
        100 - Percent(counted.writtenBytes, counted.readBytes), msPerMb / firstMsPerMb);
    std::fflush(stdout);
    if (sizeMb == 256)
      met = met && added <= kTargetAddedPercent;
    std::remove(input.c_str());
  }
  std::remove(output.c_str());
  std::printf("\ntarget (256 MB: read+filter+write at most %.0f%% over read+write): %s\n",
              kTargetAddedPercent, met ? "met" : "MISSED");
  return met ? 0 : 1;
}
