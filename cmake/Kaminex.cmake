# kaminex_core_library(folder deps...): src/<folder>/*.cpp as the static library kx_<folder>.
# A folder without sources becomes an interface library so that dependents link alike.
function(kaminex_core_library folder)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  set(target kx_${folder})
  set(deps)
  foreach(dep ${ARGN})
    list(APPEND deps kx_${dep})
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${deps})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${deps})
  endif()
endfunction()

# kaminex_test(folder [SERVERS] libs...): tests/<folder>/*.cpp as one GoogleTest program, each
# test registered with CTest so that they run in parallel. SERVERS makes its tests wait for the
# real FTP and SOCKS servers of the harness (fixture ftp_servers).
function(kaminex_test folder)
  set(libs ${ARGN})
  set(fixture)
  list(FIND libs SERVERS servers_index)
  if(NOT servers_index EQUAL -1)
    list(REMOVE_AT libs ${servers_index})
    set(fixture FIXTURES_REQUIRED ftp_servers)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target test_${folder})
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${libs} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    KAMINEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KAMINEX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # One variable only: gtest_discover_tests loses the rest of a ";" list of properties.
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES ${fixture} ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()
