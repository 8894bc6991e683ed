// The slots of RunNames in a block of DOS memory outside the program's segment, as large
// as the table can use of what DOS has free.
#pragma once

#include "platform/dos_real/run_names.h"
#include "runtime/dos16/far_memory.h"

namespace kavrel {

class FarRecordStore final : public RecordStore {
 public:
  // Takes a power-of-two number of slots, as many as DOS's largest free block holds, less
  // `leftToDos` bytes; none when DOS has too little.
  explicit FarRecordStore(std::uint32_t leftToDos);

  std::size_t Slots() const override { return slots_; }
  NameRecord Load(std::size_t slot) const override;
  void Save(std::size_t slot, const NameRecord& record) override;

  std::uint32_t Bytes() const { return block_.bytes; }

 private:
  dos16::DosBlock block_;
  std::size_t slots_ = 0;
};

}  // namespace kavrel
