# Makes the diskette image: cmake -DCOM=ATSETUP.COM -DBOOT=boot.bin
# -DOUTPUT=atsetup.img -DMFORMAT=... -DMCOPY=... -DDD=... -DEPOCH=SECONDS
# -P make_diskette.cmake
# BOOT is the boot sector and the loader behind it, whole sectors: they become
# the volume's reserved sectors, mformat writing the volume's parameters into
# the first. The same inputs give the same bytes: a fixed serial number, and
# every time stamp (the volume label's, the file's) is EPOCH, written in UTC.
foreach(var COM BOOT OUTPUT MFORMAT MCOPY DD EPOCH)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_diskette.cmake needs -D${var}=...")
  endif()
endforeach()
# mtools takes its time stamps from SOURCE_DATE_EPOCH and writes them in the
# local time of TZ; it checks no geometry of an image file.
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
set(ENV{TZ} UTC0)
set(ENV{MTOOLS_SKIP_CHECK} 1)
set(ENV{MTOOLSRC} /dev/null)
file(SIZE ${BOOT} boot_size)
math(EXPR reserved "${boot_size} / 512")
math(EXPR rest "${boot_size} % 512")
math(EXPR loader_sectors "${reserved} - 1")
if(reserved EQUAL 0 OR NOT rest EQUAL 0)
  message(FATAL_ERROR "${BOOT} is ${boot_size} bytes, not whole sectors")
endif()
file(REMOVE ${OUTPUT}.new)
execute_process(COMMAND ${MFORMAT} -i ${OUTPUT}.new -C -f 1440 -v ATSETUP -N 41545355
  -B ${BOOT} -R ${reserved} :: RESULT_VARIABLE failed)
if(NOT failed AND reserved GREATER 1)
  execute_process(COMMAND ${DD} if=${BOOT} of=${OUTPUT}.new bs=512 skip=1 seek=1
    count=${loader_sectors} conv=notrunc status=none RESULT_VARIABLE failed)
endif()
if(NOT failed)
  execute_process(COMMAND ${MCOPY} -i ${OUTPUT}.new ${COM} ::ATSETUP.COM RESULT_VARIABLE failed)
endif()
if(failed)
  file(REMOVE ${OUTPUT}.new)
  message(FATAL_ERROR "mtools could not make ${OUTPUT}")
endif()
file(RENAME ${OUTPUT}.new ${OUTPUT})
