// The boot sector of the setup diskette and the loader behind it, in the
// volume's reserved sectors. It runs ATSETUP.COM from the FAT12 volume without
// DOS: a program segment as DOS makes one, and INT 21h with the few functions
// the program calls (02h, 07h, 09h, 4Ah, 4Ch) and INT 20h. Everything here is
// 8086 code: a processor older than the 386 gets one line and nothing more.
//
// Memory (segment 0): the sector buffer for the fixed disk's sector 0 at
// 0500h, the FAT at 1000h, the root directory behind it, the stack below
// 7C00h, this sector at 7C00h and the loader from 7E00h. The program's segment
// is 0FF0h: its image from linear 10000h, so that no sector read crosses a
// 64 KiB boundary.
        .code16

#define STRINGIFY(x) #x
#define STRING(x) STRINGIFY(x)

        .set    BUFFER, 0x0500
        .set    FAT, 0x1000
        .set    PROGRAM_SEGMENT, 0x0FF0
        .set    WAIT_TICKS, 91          // five seconds of the 18.2 Hz timer
        .set    ESC, 0x1B
        .set    BDA_FIXED_DISKS, 0x475
        .set    BDA_ACTIVE_PAGE, 0x462
        .set    BDA_TIMER, 0x46C

        // The BIOS parameter block: the diskette maker fills in 0Bh-3Dh.
        .set    BPB_SECTORS_PER_CLUSTER, 0x7C0D
        .set    BPB_RESERVED, 0x7C0E
        .set    BPB_FATS, 0x7C10
        .set    BPB_ROOT_ENTRIES, 0x7C11
        .set    BPB_SECTORS_PER_FAT, 0x7C16
        .set    BPB_SECTORS_PER_TRACK, 0x7C18
        .set    BPB_HEADS, 0x7C1A

        .section .boot, "ax"
        .globl  _start
_start:
        jmp     start
        nop
        .globl  boot_parameters
boot_parameters:
        .ascii  "ATSETUP "
        .fill   0x3E - (. - _start), 1, 0

        .globl  start
start:
        cli
        xorw    %ax, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movw    $0x7C00, %sp
        sti
        cld
        ljmp    $0, $1f                 // some BIOSes enter at 07C0:0000
1:      movb    %dl, boot_drive

#include "cpu_check.inc"
not_386:
        movw    $message_not_386, %si
2:      lodsb
        testb   %al, %al
        jz      3f
        movb    $0x0E, %ah
        movw    $0x0007, %bx
        int     $0x10
        jmp     2b
3:      hlt
        jmp     3b

        .globl  cpu_checked
cpu_checked:
        // The loader: the reserved sectors after this one, to 0000:7E00.
        movw    $1, %ax
        movw    $loader, %bx
4:      cmpw    BPB_RESERVED, %ax
        jae     5f
        call    read_sector
        incw    %ax
        addw    $512, %bx
        jmp     4b
5:      jmp     loader

// Prints the text at SI, ended by a 0 byte, through the BIOS.
print:
        pushw   %ax
        pushw   %si
1:      lodsb
        testb   %al, %al
        jz      2f
        call    print_char
        jmp     1b
2:      popw    %si
        popw    %ax
        ret

// Writes AL on the active page, as DOS writes its output: BIOS teletype.
print_char:
        pushw   %ax
        pushw   %bx
        pushw   %ds
        xorw    %bx, %bx
        movw    %bx, %ds
        movb    BDA_ACTIVE_PAGE, %bh
        movb    $0x07, %bl
        movb    $0x0E, %ah
        int     $0x10
        popw    %ds
        popw    %bx
        popw    %ax
        ret

// Reads sector AX (counted from 0) of the diskette to ES:BX; a diskette that
// cannot be read ends the start with a line.
read_sector:
        pushw   %ax
        pushw   %cx
        pushw   %dx
        xorw    %dx, %dx
        divw    BPB_SECTORS_PER_TRACK
        movw    %dx, %cx
        incw    %cx
        xorw    %dx, %dx
        divw    BPB_HEADS
        movb    %al, %ch
        movb    %dl, %dh
        movb    boot_drive, %dl
        call    read_with_retries
        jc      diskette_error
        popw    %dx
        popw    %cx
        popw    %ax
        ret

// INT 13h 02h of one sector at CX/DX to ES:BX, three times at most with a
// reset between: carry set when every try failed.
read_with_retries:
        pushw   %si
        movw    $3, %si
1:      movw    $0x0201, %ax
        int     $0x13
        jnc     2f
        xorb    %ah, %ah
        int     $0x13
        decw    %si
        jnz     1b
        stc
2:      popw    %si
        ret

diskette_error:
        movw    $message_diskette, %si
// Ends the start or the run: the line at SI, then a key restarts the machine.
fail:
        call    print
restart_on_key:
        movw    $message_restart, %si
        call    print
        xorb    %ah, %ah
        int     $0x16
terminate:
        ljmp    $0xF000, $0xFFF0

boot_drive:
        .byte   0
message_not_386:
        .asciz  "ATSETUP needs an 80386 or later\r\n"
message_diskette:
        .asciz  "ATSETUP: the diskette cannot be read."
message_restart:
        .asciz  " Press a key to restart.\r\n"

        .fill   510 - (. - _start), 1, 0
        .word   0xAA55

// The loader, in the reserved sectors behind the boot sector.
loader:
        movw    $message_title, %si
        call    print
        call    choose
        jmp     run_setup

// The title line, then a key runs setup; Esc, or five seconds without a key,
// boot the first fixed disk.
choose:
        movw    BDA_TIMER, %cx
1:      movb    $0x01, %ah
        int     $0x16
        jnz     2f
        movw    BDA_TIMER, %ax
        subw    %cx, %ax
        cmpw    $WAIT_TICKS, %ax
        jae     3f
        hlt
        jmp     1b
2:      xorb    %ah, %ah
        int     $0x16
        cmpb    $ESC, %al
        jne     4f
3:      call    boot_fixed_disk
4:      ret

// Boots the first fixed disk as the BIOS would: its sector 0 at 0000:7C00,
// entered with DL = 80h when it ends in 55AAh. Without one it says so and
// waits for a key, which runs setup.
boot_fixed_disk:
        movw    $message_booting, %si
        cmpb    $0, BDA_FIXED_DISKS
        je      2f
        movw    $BUFFER, %bx
        movw    $0x0001, %cx
        movw    $0x0080, %dx
        call    read_with_retries
        jc      2f
        cmpw    $0xAA55, BUFFER + 510
        jne     2f
        call    print
        movw    $BUFFER, %si
        movw    $0x7C00, %di
        movw    $256, %cx
        rep movsw
        movb    $0x80, %dl
        ljmp    $0, $0x7C00
2:      movw    $message_no_disk, %si
        call    print
        xorb    %ah, %ah
        int     $0x16
        ret

// Loads ATSETUP.COM to 0FF0:0100h behind its program segment, hooks INT 20h
// and INT 21h, and enters the program as DOS enters a .COM.
run_setup:
        call    find_program
        call    load_program
        call    make_program_segment
        movw    $terminate, 0x20 * 4
        movw    %cs, 0x20 * 4 + 2
        movw    $dos_services, 0x21 * 4
        movw    %cs, 0x21 * 4 + 2
        movw    $PROGRAM_SEGMENT, %ax
        cli
        movw    %ax, %ss
        movw    $0xFFFE, %sp
        sti
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %dx
        movw    $0x0100, %si
        movw    %sp, %di
        movw    $0x00FF, %cx
        xorw    %bx, %bx
        movw    %bx, (%di)              // RET from the program: PSP:0000h, INT 20h
        pushw   %ax
        pushw   %si
        xorw    %ax, %ax
        lret

// SI: the root directory entry of ATSETUP.COM; its first cluster in AX. The
// FAT and the root directory are read to 1000h and behind it.
find_program:
        movw    BPB_RESERVED, %ax
        movw    $FAT, %bx
        movw    BPB_SECTORS_PER_FAT, %cx
        call    read_sectors
        movb    BPB_FATS, %cl
        xorb    %ch, %ch
1:      addw    BPB_SECTORS_PER_FAT, %ax
        loop    1b
        movw    %bx, root_directory
        movw    BPB_ROOT_ENTRIES, %cx
        addw    $15, %cx
        shrw    $1, %cx
        shrw    $1, %cx
        shrw    $1, %cx
        shrw    $1, %cx
        call    read_sectors
        addw    %cx, %ax
        movw    %ax, data_start
        movw    BPB_ROOT_ENTRIES, %dx
        movw    root_directory, %si
2:      movw    %si, %di
        pushw   %si
        movw    $program_name, %si
        movw    $11, %cx
        repe cmpsb
        popw    %si
        je      3f
        addw    $32, %si
        decw    %dx
        jnz     2b
        movw    $message_no_program, %si
        jmp     fail
3:      cmpw    $0, 30(%si)             // the size's high word
        jne     4f
        cmpw    $0xFE00, 28(%si)
        ja      4f
        movw    26(%si), %ax
        ret
4:      movw    $message_too_large, %si
        jmp     fail

// Reads CX sectors from sector AX on to ES:BX, BX advancing past them.
read_sectors:
        pushw   %ax
        pushw   %cx
1:      call    read_sector
        incw    %ax
        addw    $512, %bx
        loop    1b
        popw    %cx
        popw    %ax
        ret

// Follows the FAT12 chain from cluster AX, each cluster to the program's
// segment from offset 0100h on.
load_program:
        movw    $PROGRAM_SEGMENT, %bx
        movw    %bx, %es
        movw    $0x0100, %bx
1:      pushw   %ax
        decw    %ax
        decw    %ax
        movb    BPB_SECTORS_PER_CLUSTER, %cl
        xorb    %ch, %ch
        mulw    %cx
        addw    data_start, %ax
        pushw   %es
        call    read_sectors
        popw    %es
        popw    %ax
        // The next cluster: the 12 bits at 1.5 bytes per entry.
        movw    %ax, %si
        shrw    $1, %si
        addw    %ax, %si
        movw    FAT(%si), %dx
        testb   $1, %al
        jz      2f
        movb    $4, %cl
        shrw    %cl, %dx
2:      andw    $0x0FFF, %dx
        movw    %dx, %ax
        cmpw    $0x0FF8, %ax
        jb      1b
        xorw    %ax, %ax
        movw    %ax, %es
        ret

// The program segment prefix as DOS makes one: INT 20h at 0000h, the
// paragraph behind the memory at 0002h, a DOS call at 0050h, and an empty
// command tail at 0080h; the rest is 0.
make_program_segment:
        movw    $PROGRAM_SEGMENT, %ax
        movw    %ax, %es
        xorw    %di, %di
        xorw    %ax, %ax
        movw    $128, %cx
        rep stosw
        int     $0x12
        movb    $6, %cl
        shlw    %cl, %ax
        movw    %ax, memory_top
        movw    $0x20CD, %es:0
        movw    %ax, %es:2
        movw    $0x21CD, %es:0x50
        movb    $0xCB, %es:0x52
        movb    $0x0D, %es:0x81
        xorw    %ax, %ax
        movw    %ax, %es
        ret

// INT 21h: the functions the program calls, as DOS gives them; any other
// ends the run with a line naming it.
dos_services:
        sti
        cmpb    $0x02, %ah
        je      display_char
        cmpb    $0x07, %ah
        je      read_char
        cmpb    $0x09, %ah
        je      display_string
        cmpb    $0x4A, %ah
        je      resize_memory
        cmpb    $0x4C, %ah
        je      exit_program
        movw    %cs, %bx
        movw    %bx, %ds
        movb    %ah, %al
        movw    $function_number, %di
        call    hex_byte
        movw    $message_function, %si
        jmp     fail

// AH 02h: the character in DL.
display_char:
        movb    %dl, %al
        call    print_char
        iret

// AH 09h: the text at DS:DX up to its '$'.
display_string:
        pushw   %si
        movw    %dx, %si
1:      lodsb
        cmpb    $'$', %al
        je      2f
        call    print_char
        jmp     1b
2:      popw    %si
        iret

// AH 07h: a key without echo; an extended key gives 0, then its scan code.
read_char:
        movb    %cs:pending_scan_code, %al
        movb    $0, %cs:pending_scan_code
        testb   %al, %al
        jnz     1f
        xorb    %ah, %ah
        int     $0x16
        testb   %al, %al
        jnz     1f
        movb    %ah, %cs:pending_scan_code
1:      movb    $0x07, %ah
        iret

// AH 4Ah: the block at ES to BX paragraphs; carry and AX = 8 with the most
// there is in BX when the memory is too small.
resize_memory:
        pushw   %bp
        movw    %sp, %bp
        pushw   %cx
        movw    %cs:memory_top, %cx
        pushw   %ax
        movw    %es, %ax
        subw    %ax, %cx
        popw    %ax
        andw    $0xFFFE, 6(%bp)
        cmpw    %cx, %bx
        jbe     1f
        movw    %cx, %bx
        movw    $8, %ax
        orw     $1, 6(%bp)
1:      popw    %cx
        popw    %bp
        iret

// AH 4Ch and INT 20h: the end of the program. Z ends it with status 0: the
// machine restarts as after a commit, with nothing written. Any other status
// is a refusal: its line stays until a key is pressed.
exit_program:
        testb   %al, %al
        jz      terminate
        movw    %cs, %bx
        movw    %bx, %ds
        jmp     restart_on_key

// Writes AL as two hexadecimal digits at DI.
hex_byte:
        pushw   %ax
        movb    $4, %cl
        shrb    %cl, %al
        call    1f
        popw    %ax
1:      andb    $0x0F, %al
        addb    $'0', %al
        cmpb    $'9', %al
        jbe     2f
        addb    $7, %al
2:      movb    %al, (%di)
        incw    %di
        ret

pending_scan_code:
        .byte   0
memory_top:
        .word   0
root_directory:
        .word   0
data_start:
        .word   0
program_name:
        .ascii  "ATSETUP COM"
message_title:
        .ascii  "ATSETUP "
        .ascii  STRING(ATSETUP_VERSION)
        .asciz  "  Any key: setup.  Esc, or wait 5 seconds: boot the fixed disk.\r\n"
message_booting:
        .asciz  "Booting the fixed disk.\r\n"
message_no_disk:
        .asciz  "There is no bootable fixed disk. Press a key for setup.\r\n"
message_no_program:
        .asciz  "ATSETUP: ATSETUP.COM is not on this diskette."
message_too_large:
        .asciz  "ATSETUP: ATSETUP.COM is too large."
message_function:
        .ascii  "ATSETUP: INT 21h function "
function_number:
        .asciz  "XXh is not there without DOS."

        .section .note.GNU-stack, "", @progbits
