# Warning and sanitizer flags shared by every target of the project, applied through an
# interface library so that a parent project embedding us keeps its own flags.
add_library(quorvin_options INTERFACE)
add_library(Quorvin::options ALIAS quorvin_options)

if(MSVC)
    target_compile_options(quorvin_options INTERFACE /W4 /permissive- /utf-8)
    if(QUORVIN_WERROR)
        target_compile_options(quorvin_options INTERFACE /WX)
    endif()
else()
    target_compile_options(quorvin_options INTERFACE -Wall -Wextra -Wpedantic)
    if(QUORVIN_WERROR)
        target_compile_options(quorvin_options INTERFACE -Werror)
    endif()
endif()

target_compile_definitions(quorvin_options INTERFACE
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER)

if(QUORVIN_SANITIZE)
    if(MSVC)
        message(FATAL_ERROR "QUORVIN_SANITIZE is supported with GCC and Clang only")
    endif()
    set(_quorvin_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_compile_options(quorvin_options INTERFACE ${_quorvin_san})
    target_link_options(quorvin_options INTERFACE ${_quorvin_san})
endif()

if(QUORVIN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "QUORVIN_FUZZ needs clang (CXX=clang++)")
    endif()
    set(_quorvin_fuzz -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    target_compile_options(quorvin_options INTERFACE ${_quorvin_fuzz})
    target_link_options(quorvin_options INTERFACE -fsanitize=address,undefined)
endif()
