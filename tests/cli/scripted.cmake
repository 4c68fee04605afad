# kaminex-cli against servers of the test's own (a pyftpdlib with a home folder below its root,
# a scripted server with hostile replies), and the command line itself.
if(NOT KAMINEX_PYTHON3)
  find_program(KAMINEX_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
endif()
add_test(NAME cli_scripted
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripted_test.sh ${KAMINEX_CLI} ${KAMINEX_PYTHON3})
set_tests_properties(cli_scripted PROPERTIES TIMEOUT 180)
