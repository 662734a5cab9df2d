# Installs into a temporary prefix and checks that every file lands where the application menu
# and the icon theme look for it.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(expected
    bin/quorvin
    bin/quorvin-cli
    share/applications/org.quorvin.Quorvin.desktop
    share/metainfo/org.quorvin.Quorvin.metainfo.xml
    share/icons/hicolor/scalable/apps/org.quorvin.Quorvin.svg)
foreach(size 16 22 24 32 48 64 128 256)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/org.quorvin.Quorvin.png)
endforeach()
if(CMAKE_HOST_UNIX AND NOT CMAKE_HOST_APPLE)
    list(APPEND expected share/man/man1/quorvin.1.gz share/man/man1/quorvin-cli.1.gz)
endif()
foreach(file ${expected})
    if(NOT EXISTS ${WORK_DIR}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
file(READ ${WORK_DIR}/share/applications/org.quorvin.Quorvin.desktop desktop)
if(NOT desktop MATCHES "\nIcon=org.quorvin.Quorvin\n" OR NOT desktop MATCHES "\nExec=quorvin\n")
    message(FATAL_ERROR "the launcher names another icon or program")
endif()
