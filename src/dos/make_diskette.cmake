# Makes the diskette image: cmake -DCOM=ATSETUP.COM -DOUTPUT=atsetup.img
# -DMFORMAT=... -DMCOPY=... -DEPOCH=SECONDS -P make_diskette.cmake
# The same inputs give the same bytes: a fixed serial number, and every time
# stamp (the volume label's, the file's) is EPOCH, written in UTC.
foreach(var COM OUTPUT MFORMAT MCOPY EPOCH)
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
file(REMOVE ${OUTPUT}.new)
execute_process(COMMAND ${MFORMAT} -i ${OUTPUT}.new -C -f 1440 -v ATSETUP -N 41545355 ::
  RESULT_VARIABLE failed)
if(NOT failed)
  execute_process(COMMAND ${MCOPY} -i ${OUTPUT}.new ${COM} ::ATSETUP.COM RESULT_VARIABLE failed)
endif()
if(failed)
  file(REMOVE ${OUTPUT}.new)
  message(FATAL_ERROR "mtools could not make ${OUTPUT}")
endif()
file(RENAME ${OUTPUT}.new ${OUTPUT})
