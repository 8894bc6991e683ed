// INT21LOG.COM: runs a DOS program and writes down every DOS call it makes.
//
//   INT21LOG [/Bn] LOGFILE PROGRAM [PARAMETERS]
//
// A test tool for what DOSBox cannot show on disk (it accepts function 57h's "set date and
// time" but leaves the host file as it is): the tests read the calls KAVREL.COM makes. The
// tool hooks interrupt 21h, starts the program through function 4Bh, and then writes one
// line per call to LOGFILE: the registers going in, AX BX CX DX, then ">" and those coming
// back, AX CX DX and the flags, all in hex; a call that does not return (4Ch) has zeros
// there. The last line is "exit" and the program's return code.
//
// With /Bn the tool also acts as a user pressing Ctrl-C during the program's n-th call (1 is
// the first): before it passes that call on, it raises interrupt 23h, as DOS does when it
// sees Ctrl-C at a call, and then lets the call go on as DOS does when the handler returns.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/dos16/dos16.h"
#include "runtime/dos16/int21.h"

namespace {

struct Call {
  std::uint16_t ax, bx, cx, dx;              // going in
  std::uint16_t axOut, cxOut, dxOut, flags;  // coming back
};
static_assert(sizeof(Call) == 16, "the hook writes 16-byte records");

}  // namespace

extern "C" {
extern const std::uint16_t kavrel_call_capacity;
const std::uint16_t kavrel_call_capacity = 2048;
Call kavrel_calls[kavrel_call_capacity];
std::uint16_t kavrel_call_count = 0;
// The call at which the break comes (0: none); the tool's own 4Bh is call 1, the program's
// first call 2.
std::uint16_t kavrel_break_at = 0;
void kavrel_hook_install();
void kavrel_hook_remove();
// Function 4Bh on the program (DS:DX) with the parameter block (ES:BX); 0 or DOS's error.
std::uint32_t kavrel_exec(std::uint32_t program, std::uint32_t block);
}

// The hook runs for the program's calls, on its stack and with its segments: it finds this
// program's data through the segment it noted in its own code segment. It notes the call,
// passes it to the previous handler as an interrupt, notes what came back, and returns with
// the flags the handler left (lret 2, as a handler that sets the carry flag does).
asm(R"(
    .code16
    .text
kavrel_hook:
    pushw %bp
    movw %sp, %bp
    pushw %ds
    pushw %si
    movw %cs:kavrel_hook_data, %ds
    movw $0, %cs:kavrel_hook_record
    movw kavrel_call_count, %si
    cmpw kavrel_call_capacity, %si
    jae 1f
    incw kavrel_call_count
    shlw $4, %si
    addw $kavrel_calls, %si
    movw %ax, (%si)
    movw %bx, 2(%si)
    movw %cx, 4(%si)
    movw %dx, 6(%si)
    movw %si, %cs:kavrel_hook_record
1:
    movw kavrel_call_count, %si
    cmpw kavrel_break_at, %si
    jne 3f
    movw $0, kavrel_break_at
    popw %si
    popw %ds
    int $0x23
    jmp 4f
3:
    popw %si
    popw %ds
4:
    pushfw
    lcallw *%cs:kavrel_hook_previous
    pushfw
    pushw %ds
    pushw %si
    pushw %di
    movw %cs:kavrel_hook_data, %ds
    movw %cs:kavrel_hook_record, %si
    testw %si, %si
    jz 2f
    movw %ax, 8(%si)
    movw %cx, 10(%si)
    movw %dx, 12(%si)
    movw -2(%bp), %di
    movw %di, 14(%si)
2:
    popw %di
    popw %si
    popw %ds
    popfw
    popw %bp
    lretw $2

    .globl kavrel_hook_install
kavrel_hook_install:
    pushl %ebx
    pushw %es
    movw %ds, %cs:kavrel_hook_data
    movw $0x3521, %ax
    int $0x21
    movw %bx, %cs:kavrel_hook_previous
    movw %es, %cs:kavrel_hook_previous+2
    pushw %ds
    pushw %cs
    popw %ds
    movw $kavrel_hook, %dx
    movw $0x2521, %ax
    int $0x21
    popw %ds
    popw %es
    popl %ebx
    retl

    .globl kavrel_hook_remove
kavrel_hook_remove:
    pushw %ds
    movw %cs:kavrel_hook_previous, %dx
    movw %cs:kavrel_hook_previous+2, %ds
    movw $0x2521, %ax
    int $0x21
    popw %ds
    retl

    # DOS may change every register in 4Bh; the stack comes back from the code segment.
    .globl kavrel_exec
kavrel_exec:
    pushal
    pushw %ds
    pushw %es
    movl 40(%esp), %edx
    movl 44(%esp), %ebx
    movw %ss, %cs:kavrel_exec_ss
    movl %esp, %cs:kavrel_exec_esp
    movw $0x4b00, %ax
    int $0x21
    cli
    movw %cs:kavrel_exec_ss, %ss
    movl %cs:kavrel_exec_esp, %esp
    sti
    sbbl %ecx, %ecx
    popw %es
    popw %ds
    andl $0xffff, %eax
    andl %ecx, %eax
    movl %eax, 28(%esp)
    popal
    retl

kavrel_hook_data:
    .word 0
kavrel_hook_record:
    .word 0
kavrel_hook_previous:
    .long 0
kavrel_exec_ss:
    .word 0
kavrel_exec_esp:
    .long 0
)");

namespace {

using kavrel::dos16::CallDos;
using kavrel::dos16::Near;

// 4Bh's parameter block: environment (0: the parent's), command tail and two FCBs, each a
// far pointer (offset, segment).
struct ExecBlock {
  std::uint16_t environment = 0;
  std::uint16_t tailOffset = 0, tailSegment = 0;
  std::uint16_t fcb1Offset = 0, fcb1Segment = 0;
  std::uint16_t fcb2Offset = 0, fcb2Segment = 0;
} __attribute__((packed));

std::uint16_t DataSegment() {
  std::uint16_t segment = 0;
  asm("movw %%ds, %0" : "=r"(segment));
  return segment;
}

std::string_view NextWord(std::string_view& text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  std::size_t end = 0;
  while (end < text.size() && static_cast<unsigned char>(text[end]) > ' ') ++end;
  const std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

void AppendHex(std::string& line, std::uint16_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) line += kDigits[(value >> shift) & 0xF];
}

void WriteLine(std::uint16_t handle, const std::string& line) {
  CallDos({.ax = 0x4000,
           .bx = handle,
           .cx = static_cast<std::uint16_t>(line.size()),
           .dx = Near(line.data())});
}

void WriteLog(const std::string& name, std::uint8_t returnCode) {
  const std::string path = name + '\0';
  const auto created = CallDos({.ax = 0x3C00, .cx = 0, .dx = Near(path.data())});
  if (created.carry) kavrel::dos16::FatalError("INT21LOG: cannot create the log");
  for (std::uint16_t i = 0; i < kavrel_call_count; ++i) {
    const Call& call = kavrel_calls[i];
    std::string line;
    for (std::uint16_t value : {call.ax, call.bx, call.cx, call.dx}) {
      AppendHex(line, value);
      line += ' ';
    }
    line += '>';
    for (std::uint16_t value : {call.axOut, call.cxOut, call.dxOut, call.flags}) {
      line += ' ';
      AppendHex(line, value);
    }
    WriteLine(created.ax, line + "\r\n");
  }
  std::string last = "exit ";
  AppendHex(last, returnCode);
  WriteLine(created.ax, last + "\r\n");
  CallDos({.ax = 0x3E00, .bx = created.ax});
}

}  // namespace

int kavrel::dos16::DosMain(std::string_view commandTail) {
  std::string_view rest = commandTail;
  std::string_view first = NextWord(rest);
  if (first.size() > 2 && first[0] == '/' && (first[1] == 'B' || first[1] == 'b')) {
    std::uint16_t call = 0;
    for (char digit : first.substr(2)) call = static_cast<std::uint16_t>(call * 10 + (digit - '0'));
    // The tool's own 4Bh is the first call written down.
    kavrel_break_at = static_cast<std::uint16_t>(call + 1);
    first = NextWord(rest);
  }
  const std::string logName(first);
  const std::string program = std::string(NextWord(rest)) + '\0';
  if (logName.empty() || program.size() == 1)
    FatalError("usage: INT21LOG [/Bn] LOGFILE PROGRAM [...]");

  // The program's tail: what follows its name, the blank before it included, and a CR.
  std::array<char, 128> tail{};
  const std::size_t length = rest.size() < 126 ? rest.size() : 126;
  tail[0] = static_cast<char>(length);
  for (std::size_t i = 0; i < length; ++i) tail[1 + i] = rest[i];
  tail[1 + length] = '\r';
  static std::array<std::uint8_t, 16> emptyFcb{};

  const std::uint16_t segment = DataSegment();
  ExecBlock block;
  block.tailOffset = Near(tail.data());
  block.tailSegment = segment;
  block.fcb1Offset = block.fcb2Offset = Near(emptyFcb.data());
  block.fcb1Segment = block.fcb2Segment = segment;

  kavrel_hook_install();
  const std::uint32_t failed = kavrel_exec(Near(program.data()), Near(&block));
  kavrel_hook_remove();
  if (failed != 0) FatalError("INT21LOG: the program could not be started");
  const auto ended = CallDos({.ax = 0x4D00});
  WriteLog(logName, static_cast<std::uint8_t>(ended.ax & 0xFF));
  return 0;
}
