; KEYS TEXT: puts keys into the BIOS keyboard buffer (INT 16h function 05h)
; for the next program. Every character of TEXT stands for its key; blanks
; are skipped; {Name} stands for a key by name: {Enter} {Esc} {Bksp} {Tab}
; {Space} {Up} {Down} {Left} {Right} {PgUp} {PgDn} {Home} {End} {Ctrl-C} {F1}.
; The buffer holds 15 keys: a key that does not fit ends with status 1 and a
; message, as does an unknown name.
        org     100h

        xor     bx, bx
        mov     bl, [TAIL_LENGTH]
        mov     byte [TAIL_TEXT + bx], 0Dh
        mov     si, TAIL_TEXT
.next:  lodsb
        cmp     al, 0Dh
        je      .done
        cmp     al, ' '
        je      .next
        cmp     al, '{'
        je      .named
        cmp     al, 7Fh
        jae     .plain_no_scan
        mov     bx, ascii_scan - 20h
        xlatb                           ; AL = scan code of the character
        mov     ch, al
        mov     cl, [si - 1]
        jmp     .put
.plain_no_scan:
        xor     ch, ch
        mov     cl, al
        jmp     .put

.named: mov     bx, names
.try:   cmp     byte [bx], 0
        je      .unknown
        mov     di, si                  ; compare the name up to its '}'
        push    bx
.compare:
        mov     al, [bx]
        cmp     al, '}'
        je      .name_end
        cmp     al, [di]
        jne     .mismatch
        inc     bx
        inc     di
        jmp     .compare
.name_end:
        cmp     byte [di], '}'
        jne     .mismatch
        pop     ax                      ; drop the saved table position
        mov     cx, [bx + 1]            ; key word after the '}'
        lea     si, [di + 1]
        jmp     .put
.mismatch:
        pop     bx
.skip:  inc     bx                      ; on to the next entry: past '}' and the word
        cmp     byte [bx - 1], '}'
        jne     .skip
        add     bx, 2
        jmp     .try

.put:   mov     ah, 05h                 ; CH = scan code, CL = character
        int     16h
        or      al, al
        jnz     .full
        jmp     .next

.done:  mov     ax, 4C00h
        int     21h
.full:  mov     dx, buffer_full
        jmp     fail
.unknown:
        mov     dx, unknown_name
        jmp     fail

%include "tail.inc"

buffer_full  db 'keyboard buffer full', 0Dh, 0Ah, '$'
unknown_name db 'unknown key name', 0Dh, 0Ah, '$'

; Entries: name, '}', key word (scan code high, character low). Ends with 0.
names:
        db 'Enter}'
        dw 1C0Dh
        db 'Esc}'
        dw 011Bh
        db 'Bksp}'
        dw 0E08h
        db 'Tab}'
        dw 0F09h
        db 'Space}'
        dw 3920h
        db 'Up}'
        dw 4800h
        db 'Down}'
        dw 5000h
        db 'Left}'
        dw 4B00h
        db 'Right}'
        dw 4D00h
        db 'PgUp}'
        dw 4900h
        db 'PgDn}'
        dw 5100h
        db 'Home}'
        dw 4700h
        db 'End}'
        dw 4F00h
        db 'Ctrl-C}'
        dw 2E03h
        db 'F1}'
        dw 3B00h
        db 0

; Scan codes of the US keyboard for the characters 20h-7Eh.
ascii_scan:
        db 39h, 02h, 28h, 04h, 05h, 06h, 08h, 28h, 0Ah, 0Bh, 09h, 0Dh, 33h, 0Ch, 34h, 35h  ; ' '-'/'
        db 0Bh, 02h, 03h, 04h, 05h, 06h, 07h, 08h, 09h, 0Ah, 27h, 27h, 33h, 0Dh, 34h, 35h  ; '0'-'?'
        db 03h, 1Eh, 30h, 2Eh, 20h, 12h, 21h, 22h, 23h, 17h, 24h, 25h, 26h, 32h, 31h, 18h  ; '@'-'O'
        db 19h, 10h, 13h, 1Fh, 14h, 16h, 2Fh, 11h, 2Dh, 15h, 2Ch, 1Ah, 2Bh, 1Bh, 07h, 0Ch  ; 'P'-'_'
        db 29h, 1Eh, 30h, 2Eh, 20h, 12h, 21h, 22h, 23h, 17h, 24h, 25h, 26h, 32h, 31h, 18h  ; '`'-'o'
        db 19h, 10h, 13h, 1Fh, 14h, 16h, 2Fh, 11h, 2Dh, 15h, 2Ch, 1Ah, 2Bh, 1Bh, 29h       ; 'p'-'~'
