// HeldReports: reports composed (stamped) when they happened and told later, or never: the chat
// server keeps what happens to a caller until it knows whether that caller is told in full or
// only counted (sessions/chat/unproven_callers.h).
//
// Thread safety: one thread at a time (the record is handed from thread to thread).
#pragma once

#include <vector>

#include "support/text/vq_string.h"

class AppGlobals;

class HeldReports {
 public:
  // Keeps `report` (from ComposeReport); an empty one is dropped.
  void Add(vqString report);
  // Emits every kept report in the order kept (EmitReport), then keeps none.
  void Tell(AppGlobals& app, int lockFlag);
  void Clear() { reports_.clear(); }
  bool Empty() const { return reports_.empty(); }

 private:
  std::vector<vqString> reports_;
};
