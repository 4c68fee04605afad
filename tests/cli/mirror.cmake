# kaminex-cli mirror both ways against the harness's vsftpd (EUC-JP names) and pyftpdlib.
foreach(server vsftpd pyftpd)
  add_test(NAME cli_mirror_${server}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/mirror_test.sh ${KAMINEX_CLI} ${server})
  set_tests_properties(cli_mirror_${server} PROPERTIES
    FIXTURES_REQUIRED ftp_servers SKIP_RETURN_CODE 77 TIMEOUT 180
    ENVIRONMENT KAMINEX_SERVERS_JSON=${CMAKE_BINARY_DIR}/harness/servers.json)
endforeach()
