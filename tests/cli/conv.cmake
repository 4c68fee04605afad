# kaminex-cli conv: file conversion, the question on a terminal and without one, bad input.
add_test(NAME cli_conv
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/conv_test.sh ${KAMINEX_CLI})
