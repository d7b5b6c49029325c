# A 1.44 MB FAT12 diskette image holding ATSETUP.COM, made with mtools, for a
# PC emulator to mount: boot DOS there, insert it, run ATSETUP from it. The
# .COM and the image are installed under share/atsetup.
if(TARGET atsetup_com AND DEFINED ATSETUP_COM)
  install(FILES ${ATSETUP_COM} DESTINATION ${CMAKE_INSTALL_DATADIR}/atsetup)

  find_program(ATSETUP_MFORMAT NAMES mformat)
  find_program(ATSETUP_MCOPY NAMES mcopy)
  if(ATSETUP_MFORMAT AND ATSETUP_MCOPY)
    get_filename_component(diskette_dir ${ATSETUP_COM} DIRECTORY)
    set(ATSETUP_DISKETTE ${diskette_dir}/atsetup.img)
    # A fixed serial number keeps the image the same from build to build.
    add_custom_command(OUTPUT ${ATSETUP_DISKETTE}
      COMMAND ${CMAKE_COMMAND} -E rm -f ${ATSETUP_DISKETTE}.new
      COMMAND ${ATSETUP_MFORMAT} -i ${ATSETUP_DISKETTE}.new -C -f 1440 -v ATSETUP -N 41545355 ::
      COMMAND ${ATSETUP_MCOPY} -i ${ATSETUP_DISKETTE}.new ${ATSETUP_COM} ::ATSETUP.COM
      COMMAND ${CMAKE_COMMAND} -E rename ${ATSETUP_DISKETTE}.new ${ATSETUP_DISKETTE}
      DEPENDS ${ATSETUP_COM}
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
  else()
    message(WARNING "mtools (mformat, mcopy) not found: the diskette image atsetup.img is not "
      "made or installed. Install the Debian package mtools.")
  endif()
endif()
