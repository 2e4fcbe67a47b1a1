// The exchange data file inside a work directory.
#pragma once

#include <functional>
#include <string>

#include "filter/exchange_pass.h"
#include "platform/system_error.h"

// What filtering a data file in one pass gave.
struct DataFileOutcome {
  bool opened = false;  // false: the data file did not open (error says why), nothing done
  PassResult pass;      // the pass's fault, failures and counts
  SystemError error;    // why the open, a read, the write or the replacing failed
  // Whether the data file now holds the filtered text (or, when nothing was to be
  // written, the pass found no fault and no failure).
  bool Succeeded() const {
    return opened && pass.fault == ExchangeFault::kNone && !pass.readFailed && !pass.writeFailed;
  }
};

// Reads the data file at path (opened for reading and writing, as before it was
// rewritten in place), filters it and, with write, writes the result to a new file in
// the same directory that replaces the data file under its name only when the whole
// pass succeeded; otherwise the new file is removed and the data file stays as it was.
// Without write nothing is written anywhere. opened is called once the data file is
// open, before the pass.
DataFileOutcome FilterDataFile(const std::string& path, bool write, const PassSettings& settings,
                               const std::function<void()>& opened);

// The reason line's text for a data file at path that is not one complete exchange
// text: which fault, with the path.
std::string ExchangeFaultReason(const PassResult& pass, const std::string& path);
