# The intent model's tokenizer, kept with the tests so they need no network.
set(QM_BERT_TOKENIZER "${PROJECT_SOURCE_DIR}/tests/fixtures/bert-uncased/tokenizer.json")

# qm_add_test(NAME SOURCES ... LIBS ...): a GoogleTest executable whose cases CTest
# discovers one by one.
function(qm_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock qm_warnings)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QM_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# qm_add_desktop_test(NAME SOURCES ... LIBS ...): a GoogleTest executable run as one
# CTest test inside a private headless desktop (Xvfb, D-Bus with a notification
# server, PulseAudio) started for it by tests/desktop/with-desktop-env.sh.
function(qm_add_desktop_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock qm_warnings)
  add_test(NAME ${name}
    COMMAND "${PROJECT_SOURCE_DIR}/tests/desktop/with-desktop-env.sh" $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QM_SOURCE_DIR=${PROJECT_SOURCE_DIR}" TIMEOUT 600)
endfunction()
