// brace_bench: filters exchange data files from disk in one pass, as a base's run does
// (read in chunks, filtered with no rules, written to a new file), for generated files
// in the usual shape (records of about 177 bytes a line) and the short-record shape
// (about 80 bytes a line, one group a line), and for three pathological shapes (one
// line holding the whole file, a million nested levels, ten million items in one list),
// and reports throughput, time per MB against the usual shape and peak memory. Every
// output is checked once against the tree's: the file read whole, filtered and written.
// Each figure is the median of several runs.
//
// Usage: brace_bench [--size-mb N] [--runs N] [--dir DIR]
//   --size-mb  size of the generated files in MB (256)
//   --runs     runs per shape (5)
//   --dir      where the data files are made, written back and removed again (the
//              current directory); about five times the size is needed there
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "bench_support.h"
#include "brace/reader.h"
#include "brace/writer.h"
#include "config/rules.h"
#include "exchange_gen.h"
#include "filter/exchange_pass.h"
#include "filter/exchange_shape.h"
#include "filter/exchange_tree.h"
#include "platform/fs.h"

namespace {

using bench::Median;
using bench::Since;

constexpr double kMegabyte = 1 << 20;

// A value of /proc/self/status in bytes (VmRSS, VmHWM); -1 when not found.
long long StatusBytes(const char* key) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr)
    return -1;
  char line[256];
  long long bytes = -1;
  const std::size_t keyLength = std::strlen(key);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
      bytes = std::atoll(line + keyLength + 1) * 1024;
      break;
    }
  }
  std::fclose(status);
  return bytes;
}

// Sets the peak resident size back to the current one.
bool ResetPeakMemory() {
  std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
  if (clear == nullptr)
    return false;
  const bool done = std::fputs("5", clear) >= 0;
  return std::fclose(clear) == 0 && done;
}

bool SameFiles(const std::string& a, const std::string& b) {
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = std::fopen(b.c_str(), "rb");
  bool same = fa != nullptr && fb != nullptr;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  while (same) {
    const std::size_t na = std::fread(ba.data(), 1, ba.size(), fa);
    const std::size_t nb = std::fread(bb.data(), 1, bb.size(), fb);
    same = na == nb && std::memcmp(ba.data(), bb.data(), na) == 0;
    if (na == 0)
      break;
  }
  if (fa != nullptr)
    std::fclose(fa);
  if (fb != nullptr)
    std::fclose(fb);
  return same;
}

long long FileSize(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    return -1;
  std::fseek(file, 0, SEEK_END);
  const long long size = std::ftell(file);
  std::fclose(file);
  return size;
}

// Writes a file from a function that hands out its bytes in chunks.
template <typename Produce>
bool MakeFile(const std::string& path, Produce produce) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    return false;
  const ByteSink sink = [file](std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  };
  const bool made = produce(sink);
  return std::fclose(file) == 0 && made;
}

// The usual file with every line break taken out: one line.
bool MakeOneLine(const std::string& path, std::size_t bytes) {
  return MakeFile(path, [bytes](const ByteSink& sink) {
    std::string joined;
    return GenerateExchangeData(bytes, 1, [&](std::string_view chunk) {
      joined.clear();
      for (char byte : chunk) {
        if (byte != '\r' && byte != '\n')
          joined += byte;
      }
      return sink(joined);
    });
  });
}

// Flushes buffer to sink once it holds about a megabyte, or always when last.
bool Flush(const ByteSink& sink, std::string& buffer, bool last) {
  if (!last && buffer.size() < (1u << 20))
    return true;
  const bool ok = sink(buffer);
  buffer.clear();
  return ok;
}

// levels nested lists below one document, each a line "{text," of about lineBytes, in
// the writer's layout: the innermost line ends in every closing brace.
bool MakeDeep(const std::string& path, std::size_t levels, std::size_t lineBytes) {
  return MakeFile(path, [=](const ByteSink& sink) {
    std::string buffer = "{\"1CV77\",20261222,\r\n{" + std::string(kDocumentsHeader) + ",\r\n";
    bool ok = true;
    // "Уровень" in Windows-1251.
    const std::string word = "\"\xD3\xF0\xEE\xE2\xE5\xED\xFC\"";
    std::string filler(lineBytes > 40 ? lineBytes - 40 : 1, 'x');
    for (std::size_t level = 0; level < levels && ok; ++level) {
      buffer += "{\"";
      buffer += std::to_string(1000000 + level);
      buffer += "\",";
      buffer += word;
      buffer += ",\"";
      buffer += filler;
      buffer += "\",12.50";
      if (level + 1 < levels)
        buffer += ",\r\n";
      ok = Flush(sink, buffer, false);
    }
    buffer.append(levels + 2, '}');
    buffer += "\r\n";
    return ok && Flush(sink, buffer, true);
  });
}

// One catalog of items catalog items, each "{record}," on its own line, the records
// long enough for the file to come to about bytes.
bool MakeWide(const std::string& path, std::size_t items, std::size_t bytes) {
  return MakeFile(path, [=](const ByteSink& sink) {
    // "Номенклатура" in Windows-1251.
    std::string buffer = "{\"1CV77\",20261222,\r\n{" + std::string(kCatalogsHeader) +
                         ",\r\n"
                         "{33,\"\xCD\xEE\xEC\xE5\xED\xEA\xEB\xE0\xF2\xF3\xF0\xE0\",\r\n";
    // "{" "id" "," "name" "}," CR LF: 18 bytes besides the name.
    const std::size_t perItem = bytes / items;
    const std::string name(perItem > 19 ? perItem - 18 : 1, '\xEA');  // "к"
    bool ok = true;
    for (std::size_t item = 0; item < items && ok; ++item) {
      buffer += "{\"";
      buffer += std::to_string(10000000 + item % 90000000);
      buffer += "\",\"";
      buffer += name;
      buffer += item + 1 < items ? "\"},\r\n" : "\"}}}}\r\n";
      ok = Flush(sink, buffer, false);
    }
    return ok && Flush(sink, buffer, true);
  });
}

struct Measurement {
  double seconds = 0;
  long long peakBytes = 0;
  long long items = 0;  // the tree path's items, for the memory per item
  bool written = false;
};

class FileSource : public ChunkSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  ~FileSource() override { std::fclose(file_); }
  std::size_t Read(char* into, std::size_t room) override {
    return std::fread(into, 1, room, file_);
  }

 private:
  std::FILE* file_;
};

// What the tree gives: the whole file read, filtered with no rules (which rewrites
// field 8 of catalog "214" only) and written: the bytes the pass must write.
Measurement WriteByTree(const std::string& input, const std::string& output) {
  Measurement m;
  std::string bytes;
  if (!ReadWholeFile(input, bytes))
    return m;
  BraceRead read = ParseBraceText(std::move(bytes));
  BraceTree& tree = read.tree;
  m.items = static_cast<long long>(tree.nodes.size()) - 1;  // the top group is no item
  const BraceItem root = RootGroup(tree);
  if (read.depth != 0 || tree.tooLarge || root == kNoItem)
    return m;
  static const RuleTable noRules;
  FilterExchangeTree(tree, root, "", noRules);
  std::FILE* file = std::fopen(output.c_str(), "wb");
  if (file == nullptr)
    return m;
  m.written = WriteBraceTree(tree, root, [file](std::string_view chunk) {
    return std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
  });
  m.written = std::fclose(file) == 0 && m.written;
  return m;
}

// One pass over input, as the pipeline makes it: read in chunks, filtered with no
// rules, written to output.
Measurement Measure(const std::string& input, const std::string& output) {
  Measurement m;
  ResetPeakMemory();
  const long long baseline = StatusBytes("VmRSS");
  // A fresh file: dropping the cached pages of an old one is the file system's work,
  // not the pass's.
  std::remove(output.c_str());
  const auto start = std::chrono::steady_clock::now();
  std::FILE* file = std::fopen(output.c_str(), "wb");
  if (file == nullptr)
    return m;
  static const RuleTable noRules;
  PassOutput sink{[file](std::string_view chunk) {
                    return std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
                  },
                  nullptr};
  const PassResult result = FilterExchangeInOnePass(
      [&input]() -> std::unique_ptr<ChunkSource> {
        std::FILE* in = std::fopen(input.c_str(), "rb");
        return in != nullptr ? std::make_unique<FileSource>(in) : nullptr;
      },
      sink, PassSettings{"", noRules});
  m.written = std::fclose(file) == 0 && result.fault == ExchangeFault::kNone &&
              !result.writeFailed && !result.readFailed;
  m.seconds = Since(start);
  m.peakBytes = StatusBytes("VmHWM") - baseline;
  return m;
}

// Measure in a child process of its own, so that every run starts, as the program's
// run of one base does, without memory left over from an earlier tree.
template <typename Run>
Measurement MeasureInChild(const std::string& input, const std::string& output, Run run) {
  Measurement m;
  int channel[2];
  if (pipe(channel) != 0)
    return m;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    m = run(input, output);
    const bool sent = write(channel[1], &m, sizeof m) == static_cast<ssize_t>(sizeof m);
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  if (child > 0) {
    if (read(channel[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m))
      m = Measurement{};
    waitpid(child, nullptr, 0);
  }
  close(channel[0]);
  return m;
}

struct Shape {
  std::string name;
  std::string path;
};

}  // namespace

int main(int argc, char** argv) {
  double sizeMb = 256;
  int runs = 5;
  std::string dir = ".";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--size-mb") {
      sizeMb = std::atof(argv[i + 1]);
    } else if (option == "--runs") {
      runs = std::atoi(argv[i + 1]);
    } else if (option == "--dir") {
      dir = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: brace_bench [--size-mb N] [--runs N] [--dir DIR]\n");
      return 2;
    }
  }
  if (sizeMb <= 0 || runs < 1) {
    std::fprintf(stderr, "brace_bench: --size-mb and --runs must be positive\n");
    return 2;
  }
  const std::size_t bytes = static_cast<std::size_t>(sizeMb * kMegabyte);
  const std::string normal = dir + "/brace_normal.dat";
  const std::string shortRecords = dir + "/brace_short.dat";
  const std::vector<Shape> shapes = {
      {"usual shape", normal},
      {"short records", shortRecords},
      {"one line", dir + "/brace_one_line.dat"},
      {"1,000,000 levels", dir + "/brace_deep.dat"},
      {"10,000,000 items", dir + "/brace_wide.dat"},
  };
  const std::string output = dir + "/brace_written.dat";
  const std::string expected = dir + "/brace_expected.dat";

  std::printf("generating %.0f MB files in %s ...\n", sizeMb, dir.c_str());
  std::fflush(stdout);
  if (!WriteExchangeFile(normal, bytes, 1) ||
      !WriteExchangeFile(shortRecords, bytes, 1, ExchangeShape::kShortRecords) ||
      !MakeOneLine(shapes[2].path, bytes)) {
    std::fprintf(stderr, "brace_bench: cannot write the data files in %s\n", dir.c_str());
    return 1;
  }
  // The deep file's lines as long as the usual file's on average.
  std::string normalText;
  ReadWholeFile(normal, normalText);
  const std::size_t lines = std::count(normalText.begin(), normalText.end(), '\n');
  const std::size_t lineBytes = normalText.size() / (lines == 0 ? 1 : lines);
  std::string().swap(normalText);
  if (!MakeDeep(shapes[3].path, 1000000, lineBytes) || !MakeWide(shapes[4].path, 10000000, bytes)) {
    std::fprintf(stderr, "brace_bench: cannot write the data files in %s\n", dir.c_str());
    return 1;
  }
  std::printf("usual shape: %zu lines, %zu bytes per line on average\n\n", lines, lineBytes);
  if (!ResetPeakMemory())
    std::printf("(peak memory cannot be reset: figures are upper bounds)\n");

  std::printf("%-18s %8s %10s %8s %8s %9s %10s %9s %9s\n", "shape", "MB", "pass MB/s", "pass s",
              "ms/MB", "x usual", "peak MB", "items M", "B/item");
  // The runs go round the shapes, one of each in turn, after one round that is not
  // counted, which also checks the output against the tree's, so that every shape meets
  // the machine in the same states.
  struct Figures {
    std::vector<double> seconds, peak;
    long long items = 0;
    bool same = true;
  };
  std::vector<Figures> figures(shapes.size());
  for (int run = -1; run < runs; ++run) {
    for (std::size_t s = 0; s < shapes.size(); ++s) {
      const Measurement m = MeasureInChild(shapes[s].path, output, Measure);
      if (run == -1) {
        const Measurement tree = MeasureInChild(shapes[s].path, expected, WriteByTree);
        figures[s].same = m.written && tree.written && SameFiles(output, expected);
        figures[s].items = tree.items;
        std::remove(expected.c_str());
        continue;
      }
      figures[s].seconds.push_back(m.seconds);
      figures[s].peak.push_back(static_cast<double>(m.peakBytes));
    }
  }

  double usualMsPerMb = 0;
  bool allMet = true;
  for (std::size_t s = 0; s < shapes.size(); ++s) {
    const Figures& f = figures[s];
    const double megabytes = FileSize(shapes[s].path) / kMegabyte;
    const double seconds = Median(f.seconds);
    const double msPerMb = seconds * 1000 / megabytes;
    if (s == 0)
      usualMsPerMb = msPerMb;
    const double peak = Median(f.peak);
    // What the pass holds beyond its fixed buffers, per item of the file.
    const double perItem = f.items > 0 ? peak / static_cast<double>(f.items) : 0;
    std::printf("%-18s %8.1f %10.0f %8.3f %8.2f %9.2f %10.1f %9.2f %9.2f%s\n",
                shapes[s].name.c_str(), megabytes, megabytes / seconds, seconds, msPerMb,
                msPerMb / usualMsPerMb, peak / kMegabyte, static_cast<double>(f.items) / 1e6,
                perItem, f.same ? "" : "  OUTPUT DIFFERS FROM THE TREE'S");
    allMet = allMet && f.same;
    if (s <= 1) {
      allMet = allMet && peak <= 64 * kMegabyte;
    } else {
      allMet = allMet && msPerMb <= 3 * usualMsPerMb;
    }
  }
  std::remove(output.c_str());
  for (const Shape& shape : shapes)
    std::remove(shape.path.c_str());
  std::printf(
      "\ntargets (usual shape and short records: peak <= 64 MB whatever the size;"
      " pathological shapes <= 3 x the usual shape's ms/MB; every output the tree's): %s\n",
      allMet ? "met" : "MISSED");
  return allMet ? 0 : 1;
}
