/* The setup diskette's boot sector at 0000:7C00h and its loader behind it,
   as whole sectors: the diskette's reserved sectors. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x7C00;
    .boot : {
        KEEP(*(.boot))
        . = ALIGN(512);
    }
    /DISCARD/ : { *(.note .note.*) *(.comment) }
}

ASSERT(SIZEOF(.boot) <= 17 * 512, "the loader outgrows the diskette's first track")
