# kaminex-cli parse-listing: captured listings in, the entry table out; unreadable input.
add_test(NAME cli_parse_listing
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/listing/parse_listing_cli_test.sh ${KAMINEX_CLI})
