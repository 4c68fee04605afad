# cmake -DBUILD_DIR=... -DPREFIX=... -DWITH_PNG=0|1 -P install_layout.cmake: installs the build
# into PREFIX (emptied first) and checks that every installed piece is where a desktop looks.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(expected bin/kaminex bin/kaminex-cli share/applications/kaminex.desktop share/kaminex/manual.html
             share/icons/hicolor/scalable/apps/kaminex.svg)
if(WITH_PNG)
  list(APPEND expected share/icons/hicolor/48x48/apps/kaminex.png)
endif()
foreach(f ${expected})
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
if(WITH_PNG)
  # The PNG signature, then the IHDR chunk's width and height.
  file(READ ${PREFIX}/share/icons/hicolor/48x48/apps/kaminex.png png LIMIT 24 HEX)
  if(NOT png MATCHES "^89504e470d0a1a0a0000000d494844520000003000000030$")
    message(FATAL_ERROR "the 48x48 icon is no 48x48 PNG: ${png}")
  endif()
endif()
file(REMOVE_RECURSE ${PREFIX})
