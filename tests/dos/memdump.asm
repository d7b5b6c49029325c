; MEMDUMP FILE: writes the 64 KiB of memory that begin 1 KiB below this
; program's own PSP to FILE. DOS loads it where the program before it ran, so
; the file holds what that program left in its segment (its stack among it),
; apart from the few hundred bytes this one overwrites.
        org     100h

        call    file_name_from_tail
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      .failed
        mov     bx, ax
        mov     ax, cs
        sub     ax, 40h                 ; 1 KiB below, in paragraphs
        push    ds
        mov     ds, ax
        xor     dx, dx
        mov     cx, 8000h
        mov     ah, 40h
        int     21h
        jc      .failed_pop
        mov     dx, 8000h
        mov     cx, 8000h
        mov     ah, 40h
        int     21h
        jc      .failed_pop
        pop     ds
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h
.failed_pop:
        pop     ds
.failed:
        mov     dx, cannot_write
        jmp     fail

%include "tail.inc"
