; A boot sector that reports through port E9h what the BIOS answers:
; INT 13h 08h for diskette drives 0 and 1 (the type in BL), INT 15h 88h (the
; extended memory in KB), then ends the emulator through port 8900h.
        org 7C00h
        bits 16
start:  xor ax, ax
        mov ds, ax
        mov ss, ax
        mov sp, 7C00h
        mov si, msgA
        call puts
        mov dl, 0
        call drive
        mov si, msgB
        call puts
        mov dl, 1
        call drive
        mov si, msgE
        call puts
        mov ah, 88h
        int 15h
        call hex4
        mov si, msgEnd
        call puts
        mov dx, 8900h
        mov si, shut
.s:     lodsb
        or al, al
        jz .h
        out dx, al
        jmp .s
.h:     hlt
        jmp .h
drive:  mov ah, 08h
        xor bx, bx
        push es
        int 13h
        pop es
        mov al, bl
        jnc .ok
        mov al, 0EEh
.ok:    jmp hex2
hex4:   push ax
        mov al, ah
        call hex2
        pop ax
hex2:   push ax
        shr al, 4
        call nib
        pop ax
nib:    and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .p
        add al, 7
.p:     out 0E9h, al
        ret
puts:   lodsb
        or al, al
        jz .d
        out 0E9h, al
        jmp puts
.d:     ret
msgA:   db "BOOTED A=", 0
msgB:   db " B=", 0
msgE:   db " EXT=", 0
msgEnd: db " END", 10, 0
shut:   db "Shutdown", 0
        times 510-($-$$) db 0
        dw 0AA55h
