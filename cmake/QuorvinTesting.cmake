# quorvin_add_test(<name> [LIBS <lib>...] [SOURCES <extra sources>...] [LABELS <label>...])
# One Qt Test program per unit of behaviour, built from <name>.cpp. Tests never need a display
# and never touch the user's own settings: every test gets the offscreen platform and private
# configuration folders.
set(QUORVIN_LSAN_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/lsan.supp)

function(quorvin_add_test name)
    cmake_parse_arguments(ARG "" "" "LIBS;SOURCES;LABELS" ${ARGN})
    add_executable(${name} ${name}.cpp ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test Quorvin::options)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    add_test(NAME ${name} COMMAND ${name})
    set(env
        QT_QPA_PLATFORM=offscreen
        XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/home/${name}/config
        HOME=${CMAKE_CURRENT_BINARY_DIR}/home/${name}
        "LSAN_OPTIONS=suppressions=${QUORVIN_LSAN_SUPPRESSIONS}:print_suppressions=0"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()
