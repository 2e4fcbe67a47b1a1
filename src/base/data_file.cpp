// The exchange data file inside a work directory.
#include "base/data_file.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/write_behind.h"
#include "log/messages.h"
#include "log/reason.h"
#include "log/run_log.h"
#include "platform/file_view.h"
#include "platform/fs.h"
#include "platform/text_file.h"

namespace {

// The data file read in chunks: viewed where the system maps files, so that its bytes
// are not copied on the way, else read into the scanner's buffer. The first reading is
// opened before the pass, for the open's own failure line; later ones (a pass read
// again) open it afresh.
class FileSource : public ChunkSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) { mapped_ = MappableFileSize(file_, size_); }
  ~FileSource() override {
    UnmapFileView(view_);
    if (file_ != nullptr)
      std::fclose(file_);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::size_t Read(char* into, std::size_t room) override {
    if (failed_)
      return 0;
    const std::size_t size = std::fread(into, 1, room, file_);
    if (size == 0 && std::ferror(file_) != 0) {
      failed_ = true;
      error_ = LastSystemError();
    }
    return size;
  }

  std::string_view Next(char* buffer, std::size_t room) override {
    if (!mapped_)
      return {buffer, Read(buffer, room)};
    if (taken_ == view_.size) {
      UnmapFileView(std::exchange(view_, {}));
      taken_ = 0;
      if (offset_ == size_)
        return {};  // a file that grew meanwhile is read to its size when first seen
      const unsigned long long left = size_ - offset_;
      view_ =
          MapFileView(file_, offset_, left < kWindow ? static_cast<std::size_t>(left) : kWindow);
      if (view_.data == nullptr)
        return ReadFromHere(buffer, room);
      offset_ += view_.size;
    }
    const std::size_t part = std::min(room, view_.size - taken_);
    const std::string_view bytes(view_.data + taken_, part);
    taken_ += part;
    return bytes;
  }

  bool Failed() const override { return failed_; }
  SystemError Error() const { return error_; }

 private:
  // Small enough to keep the view's pages a small part of the memory a run needs.
  static constexpr std::size_t kWindow = std::size_t{4} << 20;
  static_assert(kWindow % kFileViewAlignment == 0);

  // A stretch that could not be mapped: read from there on.
  std::string_view ReadFromHere(char* buffer, std::size_t room) {
    mapped_ = false;
    if (offset_ > static_cast<unsigned long long>(std::numeric_limits<long>::max()) ||
        std::fseek(file_, static_cast<long>(offset_), SEEK_SET) != 0) {
      failed_ = true;
      error_ = LastSystemError();
      return {};
    }
    return {buffer, Read(buffer, room)};
  }

  std::FILE* file_;
  bool failed_ = false;
  SystemError error_;
  bool mapped_ = false;
  unsigned long long size_ = 0;    // when mapped: the file's size when opened
  unsigned long long offset_ = 0;  // where the next view starts
  FileView view_;
  std::size_t taken_ = 0;  // of the view
};

// The new data file, beside the old one under a name no file of the work directory
// has: the archive's own files are never written over.
class NewDataFile {
 public:
  explicit NewDataFile(const std::string& dataPath) {
    for (int number = 0; path_.empty() || PathExists(path_); ++number)
      path_ = dataPath + ".exfilter-new" + (number > 0 ? std::to_string(number) : "");
  }
  ~NewDataFile() {
    Close();
    if (!kept_)
      DeleteFileEntry(path_);
  }
  NewDataFile(const NewDataFile&) = delete;
  NewDataFile& operator=(const NewDataFile&) = delete;

  // Opens it empty: at first, and again when the output starts anew.
  bool Start() {
    Close();
    file_ = OpenSharedFile(path_, "wb");
    if (file_ == nullptr)
      Fail(LastSystemError());
    else
      std::setvbuf(file_, nullptr, _IONBF, 0);  // the pass hands on large chunks of its own
    return file_ != nullptr;
  }
  // A failure shows at a later write, or at the latest when the file is closed.
  bool Write(std::string_view bytes) {
    if (file_ == nullptr)
      return false;
    if (!behind_.Write(file_, bytes)) {
      Fail(behind_.Error());
      return false;
    }
    return true;
  }
  // Closes it and puts it in the data file's place.
  bool Replace(const std::string& dataPath) {
    if (!behind_.Wait()) {
      Fail(behind_.Error());
      Close();
      return false;
    }
    std::FILE* file = std::exchange(file_, nullptr);
    if (file == nullptr || std::fclose(file) != 0) {
      Fail(LastSystemError());
      return false;
    }
    SystemError error;
    // The work directory's data file is only to be packed and deleted: nothing of it need
    // reach the disk.
    if (!ReplaceScratchFile(path_, dataPath, error)) {
      Fail(error);
      return false;
    }
    kept_ = true;
    return true;
  }
  SystemError Error() const { return error_; }

 private:
  void Close() {
    behind_.Wait();
    behind_.Forget();
    if (file_ != nullptr)
      std::fclose(std::exchange(file_, nullptr));
  }
  void Fail(SystemError error) {
    if (!failed_)
      error_ = error;
    failed_ = true;
  }

  std::string path_;
  std::FILE* file_ = nullptr;
  WriteBehind behind_;
  bool kept_ = false;
  bool failed_ = false;
  SystemError error_;
};

}  // namespace

DataFileOutcome FilterDataFile(const std::string& path, bool write, const PassSettings& settings,
                               const std::function<void()>& opened) {
  DataFileOutcome outcome;
  // Opened for reading and writing, so that a data file that could not be replaced
  // fails here, as it did when it was rewritten in place.
  std::FILE* first = OpenSharedFile(path, "rb+");
  if (first == nullptr) {
    outcome.error = LastSystemError();
    return outcome;
  }
  outcome.opened = true;
  opened();
  auto firstSource = std::make_unique<FileSource>(first);
  FileSource* reading = nullptr;
  auto open = [&]() -> std::unique_ptr<ChunkSource> {
    std::unique_ptr<FileSource> source = std::move(firstSource);
    if (source == nullptr) {
      std::FILE* again = OpenSharedFile(path, "rb");
      if (again == nullptr)
        return nullptr;
      source = std::make_unique<FileSource>(again);
    }
    reading = source.get();
    return source;
  };

  std::optional<NewDataFile> output;
  PassOutput sink;
  // A new file that cannot be made is a write failure, told once the pass has found
  // the file to be one exchange text, as a failed write is.
  bool started = true;
  if (write) {
    output.emplace(path);
    started = output->Start();
    if (started) {
      sink.write = [&output](std::string_view bytes) { return output->Write(bytes); };
      sink.restart = [&output] { return output->Start(); };
    }
  }
  outcome.pass = FilterExchangeInOnePass(open, sink, settings);
  if (outcome.pass.readFailed) {
    outcome.error = reading != nullptr ? reading->Error() : LastSystemError();
    return outcome;
  }
  if (outcome.pass.fault != ExchangeFault::kNone || !write)
    return outcome;
  if (!started || outcome.pass.writeFailed || !output->Replace(path)) {
    outcome.pass.writeFailed = true;
    outcome.error = output->Error();
  }
  return outcome;
}

std::string ExchangeFaultReason(const PassResult& pass, const std::string& path) {
  switch (pass.fault) {
    case ExchangeFault::kTooLarge:
      return PathReason(msg::kReasonTooLarge, path);
    case ExchangeFault::kOpenLists:
      return PathReason(std::string(msg::kReasonOpenLists) + IntToText(pass.openLists) + " (",
                        path);
    case ExchangeFault::kUnmatchedClose:
      return PathReason(msg::kReasonUnmatchedClose, path);
    case ExchangeFault::kNoOuterGroup:
      return PathReason(msg::kReasonNoOuterList, path);
    case ExchangeFault::kRootNotText:
    case ExchangeFault::kNone:
      break;
  }
  return PathReason(msg::kReasonRootNotText, path);
}
