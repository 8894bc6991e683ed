// Calls of the DOS services (interrupt 21h) from the real-mode program.
//
// The program runs in real mode with its data, heap and stack in one segment that DS, ES
// and SS all hold, so a pointer's value is its offset in that segment: the near pointers
// DOS takes in DS:DX, DS:SI or ES:DI are the low 16 bits of a C++ pointer. Only the file
// layer's transfer buffer lies in another segment; CallDosOn reaches it.
#pragma once

#include <cstdint>

namespace kavrel::dos16 {

struct DosRegisters {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  bool carry = false;  // set by DOS when the call failed; ax then holds the error number
};

// The offset of a pointer into the data segment.
inline std::uint16_t Near(const void* pointer) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// Interrupt 21h with the registers given; DS and ES hold the data segment.
inline DosRegisters CallDos(DosRegisters in) {
  std::uint32_t eax = in.ax, ebx = in.bx, ecx = in.cx, edx = in.dx, esi = in.si, edi = in.di;
  std::uint8_t carry = 0;
  asm volatile(
      "int $0x21\n\t"
      "setc %[carry]"
      : "+a"(eax), "+b"(ebx), "+c"(ecx), "+d"(edx), "+S"(esi), "+D"(edi), [carry] "=m"(carry)
      :
      : "memory", "cc");
  return {static_cast<std::uint16_t>(eax),
          static_cast<std::uint16_t>(ebx),
          static_cast<std::uint16_t>(ecx),
          static_cast<std::uint16_t>(edx),
          static_cast<std::uint16_t>(esi),
          static_cast<std::uint16_t>(edi),
          carry != 0};
}

// Interrupt 21h with DS on `segment` for the call, for the services that take a buffer in
// DS:DX (read 3Fh, write 40h). Only AX, BX, CX and DX are passed.
inline DosRegisters CallDosOn(std::uint16_t segment, DosRegisters in) {
  std::uint32_t eax = in.ax, ebx = in.bx, ecx = in.cx, edx = in.dx, esi = segment;
  std::uint8_t carry = 0;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %%si, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds\n\t"
      "setc %[carry]"
      : "+a"(eax), "+b"(ebx), "+c"(ecx), "+d"(edx), "+S"(esi), [carry] "=m"(carry)
      :
      : "memory", "cc");
  return {static_cast<std::uint16_t>(eax),
          static_cast<std::uint16_t>(ebx),
          static_cast<std::uint16_t>(ecx),
          static_cast<std::uint16_t>(edx),
          0,
          0,
          carry != 0};
}

}  // namespace kavrel::dos16
