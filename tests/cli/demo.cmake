# The demo of scripts/run.sh: its FTP server and INI file, checked with kaminex-cli.
add_test(NAME cli_demo COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/demo_test.sh ${KAMINEX_CLI})
set_tests_properties(cli_demo PROPERTIES TIMEOUT 120)
