// Entry of ATSETUP.COM. DOS loads a .COM at offset 100h of one segment with
// CS = DS = ES = SS = its PSP and leaves the upper halves of the 32-bit
// registers undefined; it does not clear .bss and runs no constructors.
// The code up to cpu_checked runs on any processor: 8086 instructions only.
        .code16
        .section .text.entry, "ax"
        .globl _start
_start:
#include "cpu_check.inc"
not_386:
        movw    $message_not_386, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C01, %ax
        int     $0x21

        .globl cpu_checked
cpu_checked:
        cld
        // The program's own 256-byte stack, filled with a pattern first so that
        // the depth it reached can be read from memory after a run. The
        // compiled code addresses the stack with ESP: its upper half must be 0.
        movw    $__stack_bottom, %di
        movw    $__stack_top, %cx
        subw    %di, %cx
        shrw    $1, %cx
        movw    $0x5AA5, %ax
        rep stosw
        movl    $__stack_top, %esp
        xorl    %ebp, %ebp

        // Zero .bss: the program's state must be all 0 at start.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb

        // Static constructors, if any: 32-bit near pointers.
        movw    $__init_array_start, %si
1:      cmpw    $__init_array_end, %si
        jae     2f
        calll   *(%si)
        addw    $4, %si
        jmp     1b

2:      calll   _Z9setupMainv
        // setupMain never returns; should it, DOS gets the program back.
        movw    $0x4C01, %ax
        int     $0x21

        .section .rodata.not_386, "a"
message_not_386:
        .ascii  "ATSETUP needs an 80386 or later\r\n$"

        .section .note.GNU-stack, "", @progbits
