# The web interface's tests run through npm inside tavio-app; the browser tests load the built page.
find_program(NPM_PROGRAM npm REQUIRED)
set(TAVIO_WEB_DIR ${CMAKE_SOURCE_DIR}/tavio-app)

add_test(NAME web_unit
  COMMAND ${NPM_PROGRAM} run --silent test:unit
  WORKING_DIRECTORY ${TAVIO_WEB_DIR})
# Each runs several node workers (and a browser); PROCESSORS keeps ctest -j
# from starting a full set of native tests beside them, which starves
# their start-up on a small machine.
set_tests_properties(web_unit PROPERTIES ENVIRONMENT "NO_COLOR=1" PROCESSORS 4)

add_test(NAME web_browser
  COMMAND ${NPM_PROGRAM} run --silent test:browser
  WORKING_DIRECTORY ${TAVIO_WEB_DIR})
# Some tests run the page on the headless host or the test host, against the fake service.
set_tests_properties(web_browser PROPERTIES PROCESSORS 4 ENVIRONMENT
  "NO_COLOR=1;TAVIO_HEADLESS=$<TARGET_FILE:tavio-headless>;TAVIO_TEST_HOST=$<TARGET_FILE:tavio-test-host>;TAVIO_FAKE_SERVICE=$<TARGET_FILE:tavio-fake-service>;TAVIO_DRIVEN_WINDOW=$<TARGET_FILE:tavio-driven-window>")
