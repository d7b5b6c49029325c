# The fuzz smoke test: the fuzz target built with clang in a project of its
# own (tests/fuzz/CMakeLists.txt) and run briefly with a fixed seed.
find_program(ATSETUP_FUZZ_CLANGXX NAMES clang++ clang++-14)
add_test(NAME fuzz_smoke
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/fuzz/smoke.sh ${CMAKE_SOURCE_DIR}
    ${CMAKE_BINARY_DIR}/fuzz-smoke ${CMAKE_COMMAND} ${ATSETUP_FUZZ_CLANGXX})
set_tests_properties(fuzz_smoke PROPERTIES TIMEOUT 900 LABELS slow)
