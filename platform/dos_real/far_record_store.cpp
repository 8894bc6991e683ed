/*
 * Keeps name records in one DOS memory block, sized once at construction; Load and Save then copy
 * whole records at slot times record size, so a slot must lie inside that block.
 */
#include "platform/dos_real/far_record_store.h"

namespace kavrel {

namespace {

constexpr std::uint32_t kParagraph = 16;
// The slots a store has at most: far more than a run of the program's other limits needs.
constexpr std::uint32_t kMostSlots = 32768;

}  // namespace

FarRecordStore::FarRecordStore(std::uint32_t leftToDos) {
  const std::uint32_t free = dos16::LargestFreeDosBlock() * kParagraph;
  // Returning here also keeps the unsigned subtraction below from wrapping.
  if (free <= leftToDos) return;
  const std::uint32_t fit = (free - leftToDos) / sizeof(NameRecord);
  std::uint32_t slots = 0;
  // Ends at the largest power of two within both limits: a fit of 1000 gives 512, a fit of 0
  // leaves 0.
  for (std::uint32_t power = 1; power <= fit && power <= kMostSlots; power *= 2) slots = power;
  if (slots == 0) return;
  block_ = dos16::AllocateDosBlock(slots * sizeof(NameRecord));
  if (block_.bytes != 0) slots_ = slots;
}

NameRecord FarRecordStore::Load(std::size_t slot) const {
  NameRecord record;
  dos16::CopyFromFar(&record, block_, static_cast<std::uint32_t>(slot * sizeof(NameRecord)),
                     sizeof(NameRecord));
  return record;
}

void FarRecordStore::Save(std::size_t slot, const NameRecord& record) {
  dos16::CopyToFar(block_, static_cast<std::uint32_t>(slot * sizeof(NameRecord)), &record,
                   sizeof(NameRecord));
}

}  // namespace kavrel
