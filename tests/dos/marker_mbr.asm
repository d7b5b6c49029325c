; The sector 0 of a fixed disk image for the booting diskette's tests: shows
; one line, writes it to port E9h as well (Bochs prints what reaches that
; port), and halts.
        bits 16
        org 0x7C00
        cli
        xor ax, ax
        mov ds, ax
        mov ss, ax
        mov sp, 0x7C00
        sti
        mov al, dl
        shr al, 1
        shr al, 1
        shr al, 1
        shr al, 1
        call digit
        mov [drive], al
        mov al, dl
        call digit
        mov [drive + 1], al
        mov si, marker
.next:  lodsb
        test al, al
        jz .halt
        out 0xE9, al
        mov ah, 0x0E
        mov bx, 0x0007
        int 0x10
        jmp .next
.halt:  hlt
        jmp .halt
; AL's low four bits as a hexadecimal digit.
digit:  and al, 0x0F
        add al, '0'
        cmp al, '9'
        jbe .done
        add al, 7
.done:  ret
marker: db "FIXED DISK BOOTED, DL="
drive:  db "..h", 13, 10, 0
        times 510 - ($ - $$) db 0
        dw 0xAA55
