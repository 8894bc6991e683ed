/* KAVREL.COM: a DOS .COM program in two segments of its own.
 *
 * DOS loads a .COM file at offset 100h of its program segment, after the program segment
 * prefix, and starts it there with every segment register on that segment. The code stays
 * there (CS). The data (read-only data, data, the heap and the stack) gets a segment of its
 * own (DS = ES = SS), starting at the paragraph where its image lies in the loaded file, so
 * that code and data each have 64 KB. The segment after the data one is the file layer's
 * transfer buffer. The start-up code (runtime/dos16/start.cpp) sets this up.
 *
 * Code and data are linked at offsets within their own segments, so their addresses
 * overlap: the program is linked with --no-check-sections, and objcopy -O binary writes the
 * .COM file with the sections at their load addresses (the data right after the code).
 */
ENTRY(_start)

/* The stack at the top of the data segment, below 64 KB: the compiled code addresses it
 * through the whole ESP, whose upper half must stay 0. */
__stack_top = 0xFFF0;
__stack_size = 0x2000;

SECTIONS
{
  .text 0x100 : AT(0x100)
  {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  __code_end = .;
  __data_load = ALIGN(LOADADDR(.text) + SIZEOF(.text), 16);

  /* The first bytes of the data segment stay zero: no object lies at the null pointer. */
  .data 0 : AT(__data_load)
  {
    LONG(0) LONG(0) LONG(0) LONG(0)
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    *(.data .data.*)
  }
  .bss (NOLOAD) : ALIGN(4)
  {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }

  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) }
}

__heap_start = __bss_end;
__heap_end = __stack_top - __stack_size;
/* Paragraphs from the program segment prefix to the data segment, and the whole program:
 * that, the 64 KB data segment and the 64 KB transfer segment. */
__data_paragraphs = __data_load / 16;
__program_paragraphs = __data_paragraphs + 0x2000;

/* DOS loads a .COM file of at most 65280 bytes. */
ASSERT(__data_load + SIZEOF(.data) - 0x100 <= 0xFF00, "KAVREL.COM: the file is too large for a .COM")
ASSERT(__code_end <= 0xFFF0, "KAVREL.COM: the code does not fit its 64 KB segment")
ASSERT(__heap_end >= __heap_start + 0x4000, "KAVREL.COM: less than 16 KB left for the heap")
