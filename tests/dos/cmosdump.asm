; CMOSDUMP FILE: writes CMOS registers 00h-7Fh, read through ports 70h/71h,
; to FILE, byte N of the file being register N.
        org     100h

        call    file_name_from_tail
        mov     di, bytes
        xor     cx, cx
.next:  mov     al, cl
        out     70h, al
        jmp     $ + 2
        jmp     $ + 2
        in      al, 71h
        stosb
        inc     cx
        cmp     cx, 128
        jb      .next
        mov     si, bytes
        call    write_file
        mov     ax, 4C00h
        int     21h

%include "tail.inc"

bytes:
