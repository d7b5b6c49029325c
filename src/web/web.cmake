# The page (atsetup_web): the same program and virtual AT compiled to
# WebAssembly by emscripten into ${CMAKE_BINARY_DIR}/web, and its browser test.
set(ATSETUP_WEB_DIR ${CMAKE_BINARY_DIR}/web)
find_program(ATSETUP_EMCMAKE emcmake)
if(ATSETUP_EMCMAKE)
  include(ExternalProject)
  # Debian's emscripten needs the system's JavaScript modules (its optimizer
  # uses acorn) when the node on PATH is not Debian's own.
  set(ATSETUP_WEB_ENV ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
  # The page's build shares the jobs of the build around it: under make as a
  # recursive make ($(MAKE), which takes its jobserver; a -j of its own would
  # be forced on it with a warning), under ninja as ninja's own parallel run.
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(ATSETUP_WEB_BUILD $(MAKE))
  else()
    set(ATSETUP_WEB_BUILD ${CMAKE_COMMAND} --build <BINARY_DIR>)
  endif()
  ExternalProject_Add(atsetup_web
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/src/web
    BINARY_DIR ${CMAKE_BINARY_DIR}/web-build
    CONFIGURE_COMMAND ${ATSETUP_WEB_ENV} ${ATSETUP_EMCMAKE} ${CMAKE_COMMAND} -S <SOURCE_DIR>
      -B <BINARY_DIR> -G ${CMAKE_GENERATOR} -DCMAKE_BUILD_TYPE=Release
      -DATSETUP_WEB_OUTPUT=${ATSETUP_WEB_DIR} -DATSETUP_WERROR=${ATSETUP_WERROR}
    BUILD_COMMAND ${ATSETUP_WEB_ENV} ${ATSETUP_WEB_BUILD}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    EXCLUDE_FROM_ALL OFF)
else()
  message(STATUS "emscripten (emcmake) not found: the page (atsetup_web) is not built")
endif()

if(ATSETUP_TESTS)
  find_program(ATSETUP_NODE node)
  if(ATSETUP_NODE)
    # The set-up installs puppeteer-core with npm ci (from the lock file) into
    # the build folder; the test drives the system Chromium with it. Both skip
    # (77) with a message when npm, the page or Chromium is missing.
    set(ATSETUP_WEB_NODE_PREFIX ${CMAKE_BINARY_DIR}/web-node)
    add_test(NAME web_browser_setup
      COMMAND ${CMAKE_SOURCE_DIR}/tests/web/install_driver.sh ${ATSETUP_WEB_NODE_PREFIX})
    set_tests_properties(web_browser_setup PROPERTIES FIXTURES_SETUP web_driver
      SKIP_RETURN_CODE 77 TIMEOUT 600 LABELS slow)
    add_test(NAME web_browser
      COMMAND ${ATSETUP_NODE} ${CMAKE_SOURCE_DIR}/tests/web/browser_test.mjs
        --page ${ATSETUP_WEB_DIR} --atsetup $<TARGET_FILE:atsetup>
        --artefacts ${CMAKE_BINARY_DIR}/web-test)
    set_tests_properties(web_browser PROPERTIES FIXTURES_REQUIRED web_driver
      ENVIRONMENT ATSETUP_NODE_PREFIX=${ATSETUP_WEB_NODE_PREFIX}
      SKIP_RETURN_CODE 77 TIMEOUT 600 LABELS slow)
  else()
    message(STATUS "node not found: the page's browser test (web_browser) is left out")
  endif()
endif()
