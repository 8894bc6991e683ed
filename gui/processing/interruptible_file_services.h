// File services whose copies can be cut short: once Interrupt() is called, every write to a
// file these services created, and every in-system copy into one, fails at its next block.
//
// The batch's worker cleans through them, so that a program that has to end now (a logout,
// a signal, a lost display) stops the file being copied without waiting for the rest of a
// large photo: the engine then removes the partial copy and leaves the photo as it was.
// Everything else passes on unchanged: reads, and the renames that put a complete copy in
// place, which are never cut in two.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/forwarding_file_services.h"

namespace kavrel {

class InterruptibleFileServices final : public ForwardingFileServices {
 public:
  // An in-system copy goes on in steps of this many bytes, checking between them.
  static constexpr std::int64_t kTransferBlock = 1 << 20;
  // What an interrupted write or copy returns.
  static constexpr IoResult kInterrupted = io::kGeneralFailure;

  explicit InterruptibleFileServices(FileServices& inner) : ForwardingFileServices(inner) {}

  // Any thread may call it; it cannot be undone.
  void Interrupt() { interrupted_.store(true); }
  bool Interrupted() const { return interrupted_.load(); }

  OpenResult Open(std::string_view path, OpenMode mode) override;
  OpenResult Create(std::string_view path, const FileAccess& access) override;

 private:
  std::atomic<bool> interrupted_{false};
};

}  // namespace kavrel
