# A 1.44 MB FAT12 diskette image holding ATSETUP.COM, made with mtools, for a
# PC emulator to mount or a real diskette: it boots to the program without DOS
# (src/dos/boot.S, in the volume's reserved sectors), and under DOS the program
# runs from it as from any diskette. The .COM and the image are installed
# under share/atsetup.
if(TARGET atsetup_com AND DEFINED ATSETUP_COM)
  install(FILES ${ATSETUP_COM} DESTINATION ${CMAKE_INSTALL_DATADIR}/atsetup)

  find_program(ATSETUP_MFORMAT NAMES mformat)
  find_program(ATSETUP_MCOPY NAMES mcopy)
  find_program(ATSETUP_DD NAMES dd)
  if(ATSETUP_MFORMAT AND ATSETUP_MCOPY AND ATSETUP_DD)
    get_filename_component(diskette_dir ${ATSETUP_COM} DIRECTORY)
    set(ATSETUP_DISKETTE ${diskette_dir}/atsetup.img)
    # The boot sector and its loader: whole sectors, the first one the boot
    # sector with room for the volume's parameters, which mformat fills in.
    set(ATSETUP_BOOT ${diskette_dir}/boot.bin)
    set(boot_object ${diskette_dir}/obj/dos/boot.S.o)
    add_custom_command(OUTPUT ${ATSETUP_BOOT}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${diskette_dir}/obj/dos
      COMMAND ${CMAKE_CXX_COMPILER} -m16 -Wa,--fatal-warnings -DATSETUP_VERSION=${PROJECT_VERSION}
        -MD -MF ${boot_object}.d -c ${CMAKE_CURRENT_LIST_DIR}/boot.S -o ${boot_object}
      COMMAND ${CMAKE_CXX_COMPILER} -m16 -nostdlib -static -Wl,--build-id=none -Wl,-z,noexecstack
        -T ${CMAKE_CURRENT_LIST_DIR}/boot.ld -o ${diskette_dir}/boot.elf ${boot_object}
      COMMAND ${ATSETUP_DOS_OBJCOPY} -O binary ${diskette_dir}/boot.elf ${ATSETUP_BOOT}
      DEPENDS ${CMAKE_CURRENT_LIST_DIR}/boot.S ${CMAKE_CURRENT_LIST_DIR}/boot.ld
      DEPFILE ${boot_object}.d
      COMMENT "Assembling the diskette's boot sector"
      VERBATIM)
    # Time stamps from SOURCE_DATE_EPOCH when it is set, else 1980-01-01, the
    # first day a FAT entry can hold: the image is the same from build to build.
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
      set(ATSETUP_DISKETTE_EPOCH $ENV{SOURCE_DATE_EPOCH})
    else()
      set(ATSETUP_DISKETTE_EPOCH 315532800)
    endif()
    set(ATSETUP_DISKETTE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/make_diskette.cmake)
    add_custom_command(OUTPUT ${ATSETUP_DISKETTE}
      COMMAND ${CMAKE_COMMAND} -DCOM=${ATSETUP_COM} -DBOOT=${ATSETUP_BOOT} -DMFORMAT=${ATSETUP_MFORMAT}
        -DMCOPY=${ATSETUP_MCOPY} -DDD=${ATSETUP_DD} -DEPOCH=${ATSETUP_DISKETTE_EPOCH}
        -DOUTPUT=${ATSETUP_DISKETTE} -P ${ATSETUP_DISKETTE_SCRIPT}
      DEPENDS ${ATSETUP_COM} ${ATSETUP_BOOT} ${ATSETUP_DISKETTE_SCRIPT}
      COMMENT "Making the diskette image atsetup.img"
      VERBATIM)
    add_custom_target(atsetup_diskette ALL DEPENDS ${ATSETUP_DISKETTE})
    # The .COM's rules would otherwise run twice at once in a parallel build,
    # once for each target that names its file.
    add_dependencies(atsetup_diskette atsetup_com)
    install(FILES ${ATSETUP_DISKETTE} DESTINATION ${CMAKE_INSTALL_DATADIR}/atsetup)
    if(ATSETUP_TESTS AND COMMAND atsetup_dos_diskette_test)
      atsetup_dos_diskette_test(${ATSETUP_DISKETTE})
    endif()
    if(ATSETUP_TESTS AND COMMAND atsetup_dos_boot_tests)
      atsetup_dos_boot_tests(${ATSETUP_DISKETTE} ${ATSETUP_BOOT} ${diskette_dir}/boot.elf)
    endif()
    if(ATSETUP_TESTS)
      # Made again twice, seconds apart, the image is the build's byte for byte;
      # another SOURCE_DATE_EPOCH gives its date.
      add_test(NAME diskette_reproducible
        COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/check_diskette.sh ${ATSETUP_DISKETTE}
          ${ATSETUP_COM} ${ATSETUP_BOOT} ${ATSETUP_MFORMAT} ${ATSETUP_MCOPY} ${ATSETUP_DD}
          ${ATSETUP_DISKETTE_EPOCH} ${ATSETUP_DISKETTE_SCRIPT})
    endif()
  else()
    message(WARNING "mtools (mformat, mcopy) not found: the diskette image atsetup.img is not "
      "made or installed. Install the Debian package mtools.")
  endif()
endif()
