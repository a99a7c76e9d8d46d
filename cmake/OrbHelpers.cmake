# add_orb_test(NAME tst_x SOURCES ... [LIBS ...] [SERIAL])
#
# One QtTest executable per feature. Tests never see the user's real data:
# registry, runtime and home folders are pointed at the test's own temporary
# folder by the test itself, and the environment here only keeps GUI tests
# off any real display.
function(add_orb_test)
    cmake_parse_arguments(T "SERIAL" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt5::Test ${T_LIBS})
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        TIMEOUT 600)
    if(T_SERIAL)
        set_tests_properties(${T_NAME} PROPERTIES RUN_SERIAL TRUE)
    endif()
endfunction()
