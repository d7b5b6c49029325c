; SCREEN FILE: writes the 80x25 text page that is shown now to FILE, one line
; of 80 characters and CR LF per row, character bytes only, and then the line
; "CURSOR rr cc ssss": row, column and shape of the cursor on that page, in hex.
        org     100h

        call    file_name_from_tail
        push    dx
        mov     ah, 0Fh                 ; AL = mode, BH = active page
        int     10h
        push    ax
        mov     ah, 03h                 ; DH, DL = row, column; CX = shape
        int     10h
        mov     di, cursor_values
        mov     al, dh
        call    put_hex_byte
        inc     di
        mov     al, dl
        call    put_hex_byte
        inc     di
        mov     al, ch
        call    put_hex_byte
        mov     al, cl
        call    put_hex_byte
        pop     ax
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
        mov     si, cursor_line
        mov     cx, cursor_line_length
        rep movsb
        pop     dx
        mov     si, text
        mov     cx, 25 * 82 + cursor_line_length
        call    write_file
        mov     ax, 4C00h
        int     21h

; Writes AL as two hex digits at DI.
put_hex_byte:
        push    ax
        shr     al, 4
        call    .digit
        pop     ax
        and     al, 0Fh
.digit: cmp     al, 10
        sbb     al, 69h
        das
        stosb
        ret

%include "tail.inc"

cursor_line     db 'CURSOR '
cursor_values   db 'rr cc ssss', 0Dh, 0Ah
cursor_line_length equ $ - cursor_line

text:
