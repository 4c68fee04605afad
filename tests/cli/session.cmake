# kaminex-cli get/put/ls/mkdir/rm/quote against the harness's real servers.
foreach(server vsftpd pyftpd proftpd pureftpd)
  add_test(NAME cli_session_${server}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/session_test.sh ${KAMINEX_CLI} ${server})
  set_tests_properties(cli_session_${server} PROPERTIES
    FIXTURES_REQUIRED ftp_servers SKIP_RETURN_CODE 77 TIMEOUT 180
    ENVIRONMENT KAMINEX_SERVERS_JSON=${CMAKE_BINARY_DIR}/harness/servers.json)
endforeach()
