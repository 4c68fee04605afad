# kaminex-cli over FTPS against the harness's vsftpd with TLS (explicit and implicit).
add_test(NAME cli_tls COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tls_test.sh ${KAMINEX_CLI})
set_tests_properties(cli_tls PROPERTIES
  FIXTURES_REQUIRED ftp_servers SKIP_RETURN_CODE 77 TIMEOUT 180
  ENVIRONMENT KAMINEX_SERVERS_JSON=${CMAKE_BINARY_DIR}/harness/servers.json)
