; SCREEN FILE: writes the 80x25 text page that is shown now to FILE, one line
; of 80 characters and CR LF per row, character bytes only.
        org     100h

        call    file_name_from_tail
        push    dx
        mov     ah, 0Fh                 ; AL = mode
        int     10h
        mov     bx, 0B800h
        cmp     al, 7
        jne     .colour
        mov     bx, 0B000h
.colour:
        push    ds
        mov     ax, 40h
        mov     ds, ax
        mov     si, [4Eh]               ; BIOS data area: offset of the active page
        mov     ds, bx
        mov     di, text
        mov     dx, 25
.row:   mov     cx, 80
.column:
        lodsw                           ; character, attribute
        stosb
        loop    .column
        mov     ax, 0A0Dh
        stosw
        dec     dx
        jnz     .row
        pop     ds
        pop     dx
        mov     si, text
        mov     cx, 25 * 82
        call    write_file
        mov     ax, 4C00h
        int     21h

%include "tail.inc"

text:
