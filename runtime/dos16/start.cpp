// Start-up and end of KAVREL.COM.
//
// DOS starts a .COM program at offset 100h of its program segment with CS, DS, ES and SS all
// on that segment and the whole free memory as its memory block. The code stays in that
// segment. The data (whose image the linker script places in the file right after the code,
// on a paragraph boundary) becomes a segment of its own for DS, ES and SS, with the stack at
// its top, and the 64 KB after it are the file layer's transfer buffer; the memory block is
// cut down to that, so DOS keeps the rest. Then the start-up zeroes the uninitialised data,
// copies the command tail out of the program segment prefix, installs the critical-error
// and the Ctrl-C handlers and calls the C++ side.
//
// The compiled C++ code is 32-bit code run in 16-bit mode: its calls push 4-byte return
// addresses (calll/retl) and it addresses memory through whole 32-bit registers, so ESP's
// upper half is cleared when the stack is set.
#include <cstddef>
#include <cstdint>

#include "runtime/dos16/dos16.h"
#include "runtime/dos16/int21.h"
#include "runtime/dos16/memory_use.h"

extern "C" {
// The length byte and text of the command tail, copied from offset 80h of the program
// segment prefix. In the initialised data, so that zeroing the rest does not clear it.
std::uint8_t kavrel_command_tail[128] = {1};
// Set by the critical-error handler: DOS's error code plus 256 (0: no report).
volatile std::uint16_t kavrel_critical_error = 0;
// Set by the Ctrl-C handler: the user pressed Ctrl-C or Ctrl-Break.
volatile std::uint8_t kavrel_break_requested = 0;
int kavrel_dos_start();

using Constructor = void (*)();
extern Constructor __init_array_start[];
extern Constructor __init_array_end[];
}

asm(R"(
    .section .text.start,"ax",@progbits
    .code16
    .globl _start
_start:
    cld
    movw %cs, %ax
    addw $__data_paragraphs, %ax
    movw %ax, %cs:kavrel_data_segment

    # Keep code, data and transfer segments; the rest of memory goes back to DOS (ES holds
    # the program segment on entry).
    movw $__program_paragraphs, %bx
    movb $0x4a, %ah
    int $0x21
    jc .Lno_memory

    movw %cs:kavrel_data_segment, %ax
    cli
    movw %ax, %ss
    movl $__stack_top, %esp
    sti
    movw %ax, %es

    # The command tail: DS still holds the program segment.
    movw $0x80, %si
    movw $kavrel_command_tail, %di
    movw $128, %cx
    rep movsb
    movw %ax, %ds

    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorw %ax, %ax
    rep stosb

    # The critical-error handler (interrupt 24h); DOS puts back the previous one when the
    # program ends.
    pushw %ds
    pushw %cs
    popw %ds
    movw $kavrel_critical_error_handler, %dx
    movw $0x2524, %ax
    int $0x21
    # The Ctrl-C handler (interrupt 23h), put back by DOS as well.
    movw $kavrel_break_handler, %dx
    movw $0x2523, %ax
    int $0x21
    popw %ds

    xorl %ebp, %ebp
    calll kavrel_dos_start
    movb $0x4c, %ah
    int $0x21

.Lno_memory:
    movw $.Lno_memory_text, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4c08, %ax
    int $0x21
.Lno_memory_text:
    .ascii "Not enough memory.\r\n$"

    # DOS calls the handler for a failed disk operation with its error code in the low byte
    # of DI. The handler notes the code and answers "fail" (3): the DOS call then fails
    # with error 83 and the program reports it as its own.
kavrel_critical_error_handler:
    pushw %ds
    movw %cs:kavrel_data_segment, %ds
    pushw %di
    andw $0xff, %di
    orw $0x100, %di
    movw %di, kavrel_critical_error
    popw %di
    popw %ds
    movb $3, %al
    iret

    # DOS calls this handler when it sees Ctrl-C or Ctrl-Break (at a call, with BREAK=ON at
    # nearly every one). Ending the program there could leave a photo between its two
    # renames, without its name: the handler only notes the request and returns with IRET,
    # so DOS goes on with the call. The program ends its run at the next file boundary.
kavrel_break_handler:
    pushw %ds
    movw %cs:kavrel_data_segment, %ds
    movb $1, kavrel_break_requested
    popw %ds
    iret

kavrel_data_segment:
    .word 0
    .text
)");

namespace kavrel::dos16 {

namespace {

constexpr std::size_t kTailText = 1;
constexpr std::size_t kTailLongest = 127;
constexpr std::uint16_t kParagraphsPerSegment = 0x1000;
constexpr int kNoMemoryCode = 8;
constexpr int kFailureCode = 255;

std::uint16_t DataSegment() {
  std::uint16_t segment = 0;
  asm("movw %%ds, %0" : "=r"(segment));
  return segment;
}

// Where every message of the program goes, so that a redirected log has them all.
void WriteToStandardOutput(std::string_view text) {
  if (text.empty()) return;
  CallDos({.ax = 0x4000,
           .bx = 1,
           .cx = static_cast<std::uint16_t>(text.size()),
           .dx = Near(text.data())});
}

}  // namespace

void ExitProgram(int code) {
  CallDos({.ax = static_cast<std::uint16_t>(0x4C00 | (code & 0xFF))});
  __builtin_unreachable();
}

void FatalError(std::string_view message) {
  WriteToStandardOutput(message);
  WriteToStandardOutput("\r\n");
  ExitProgram(kFailureCode);
}

void FatalNoMemory() {
  WriteToStandardOutput("Not enough memory.\r\n");
  ExitProgram(kNoMemoryCode);
}

bool TakeBreakRequest() {
  const bool requested = kavrel_break_requested != 0;
  kavrel_break_requested = 0;
  return requested;
}

std::uint16_t TransferSegment() {
  return static_cast<std::uint16_t>(DataSegment() + kParagraphsPerSegment);
}

CriticalError TakeCriticalError() {
  const std::uint16_t noted = kavrel_critical_error;
  kavrel_critical_error = 0;
  if (noted == 0) return {};
  return {true, static_cast<std::uint8_t>(noted & 0xFF)};
}

}  // namespace kavrel::dos16

extern "C" int kavrel_dos_start() {
  kavrel::dos16::MarkUnusedStack();
  for (Constructor* constructor = __init_array_start; constructor != __init_array_end;
       ++constructor) {
    (*constructor)();
  }
  std::size_t length = kavrel_command_tail[0];
  if (length > kavrel::dos16::kTailLongest) length = kavrel::dos16::kTailLongest;
  const char* text = reinterpret_cast<const char*>(kavrel_command_tail + kavrel::dos16::kTailText);
  return kavrel::dos16::DosMain(std::string_view(text, length));
}
