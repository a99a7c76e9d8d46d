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

# orb_stamp_file_versions()
#
# Gives every executable and shared library defined so far (in this folder
# and below) the product's file-version record: the target's ORB_FILE_VERSION
# property, else the project's version. Called once, after all folders.
function(orb_stamp_file_versions)
    _orb_stamp_folder(${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

function(_orb_stamp_folder folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
            get_target_property(version ${target} ORB_FILE_VERSION)
            if(NOT version)
                set(version ${PROJECT_VERSION})
            endif()
            target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/file-version/${version}.c)
            _orb_file_version_source(${version})
        endif()
    endforeach()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(subfolder IN LISTS subfolders)
        _orb_stamp_folder(${subfolder})
    endforeach()
endfunction()

function(_orb_file_version_source version)
    set(ORB_NOTE_VERSION ${version})
    string(LENGTH "${version}" length)
    # The text with its zero, padded to the notes' 4-byte alignment.
    math(EXPR ORB_NOTE_DESC_SIZE "(${length} + 1 + 3) / 4 * 4")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/FileVersionRecord.c.in
                   ${CMAKE_BINARY_DIR}/file-version/${version}.c @ONLY)
endfunction()
