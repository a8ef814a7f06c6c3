# Read by ctest before it runs the tests of a folder: registers each test
# function of a Qt Test executable as a test of its own, "<target>.<function>",
# as the executable lists them in the tests' environment. Set before it is read:
# qt_test_cmake, qt_test_target, qt_test_executable, qt_test_working_directory,
# qt_test_skipped, and the properties qt_test_timeout, qt_test_resource_lock and
# qt_test_environment, each of which may be empty.

# A stand-in test that cannot run, so that ctest reports what went wrong as a
# failure instead of running nothing.
macro(qt_test_unlisted why)
    message(WARNING "${qt_test_target}: ${why}")
    add_test("${qt_test_target}_NOT_LISTED" "${qt_test_target}_NOT_LISTED")
    return()
endmacro()

if(NOT EXISTS "${qt_test_executable}")
    qt_test_unlisted("${qt_test_executable} is not built")
endif()
execute_process(COMMAND "${qt_test_cmake}" -E env ${qt_test_environment} "${qt_test_executable}" -functions
    WORKING_DIRECTORY "${qt_test_working_directory}"
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
    qt_test_unlisted("-functions ended with ${result}: ${errors}")
endif()
# One "name()" a line.
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${listing}")
if(NOT functions)
    qt_test_unlisted("-functions listed none")
endif()

set(properties WORKING_DIRECTORY "${qt_test_working_directory}" SKIP_REGULAR_EXPRESSION "${qt_test_skipped}")
if(NOT qt_test_timeout STREQUAL "")
    list(APPEND properties TIMEOUT "${qt_test_timeout}")
endif()
if(NOT qt_test_resource_lock STREQUAL "")
    list(APPEND properties RESOURCE_LOCK "${qt_test_resource_lock}")
endif()
foreach(function IN LISTS functions)
    string(REGEX REPLACE "\\(\\)$" "" function "${function}")
    set(name "${qt_test_target}.${function}")
    add_test("${name}" "${qt_test_executable}" "${function}")
    set_tests_properties("${name}" PROPERTIES ${properties})
    # Its entries kept together: the property is a list.
    if(NOT qt_test_environment STREQUAL "")
        set_tests_properties("${name}" PROPERTIES ENVIRONMENT "${qt_test_environment}")
    endif()
endforeach()
