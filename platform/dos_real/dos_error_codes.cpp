/*
 * Turns a failed DOS call's error number into the program's result code; the two public functions
 * differ in the base they hand to Mapped.
 */
#include "platform/dos_real/dos_error_codes.h"

namespace kavrel {

namespace {

constexpr IoResult kFileLayerCriticalBase = 150;
constexpr IoResult kServiceCriticalBase = 19;

IoResult Mapped(std::uint16_t dosError, std::optional<std::uint8_t> criticalCode,
                IoResult criticalBase) {
  // With critical code 2, error 83 becomes 152 or 21. Without a code, 83 is returned as it stands.
  if (dosError == dos::kFailOnCriticalError && criticalCode) return criticalBase + *criticalCode;
  return dosError;
}

}  // namespace

IoResult FileLayerError(std::uint16_t dosError, std::optional<std::uint8_t> criticalCode) {
  return Mapped(dosError, criticalCode, kFileLayerCriticalBase);
}

IoResult ServiceError(std::uint16_t dosError, std::optional<std::uint8_t> criticalCode) {
  return Mapped(dosError, criticalCode, kServiceCriticalBase);
}

}  // namespace kavrel
