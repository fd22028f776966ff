# Quillvane tests: programs that need a real X display (clipboard) or a real printer.
#
# qv_add_desktop_test(NAME SOURCES... [LIBS libs...] [OWN_MAIN]) makes a gtest program with the
# desktop main (desktop_test_main.cpp; OWN_MAIN: the program brings a main of its own, which
# calls apply_desktop_services()). Each of its cases becomes a ctest test that requires the
# fixture "desktop_services": ctest first runs desktop_services_start, which starts a private
# Xvfb with openbox managing it and a private cupsd with a cups-pdf queue as the default printer
# (with-desktop-services.sh start), and after the last such test desktop_services_stop, which
# stops them by PID. Starting never fails: what cannot be started is described, and the
# tests that need it skip with the reason. The tests share one display and one queue, so they
# hold the resource lock desktop_services and run one at a time.
set(QV_DESKTOP_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/with-desktop-services.sh)
set(QV_DESKTOP_STATE ${CMAKE_BINARY_DIR}/desktop-services)

if(NOT TARGET qv_desktop_testsupport)
  # Real clicks for the window tests go through the X server's XTEST extension.
  pkg_check_modules(XCB_XTEST REQUIRED IMPORTED_TARGET xcb xcb-xtest)
  add_library(qv_desktop_services STATIC
    ${CMAKE_CURRENT_LIST_DIR}/desktop_services.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11_windows.cpp)
  qv_target_defaults(qv_desktop_services)
  target_link_libraries(qv_desktop_services PUBLIC qv_testsupport PRIVATE PkgConfig::XCB_XTEST)
  add_library(qv_desktop_testsupport STATIC ${CMAKE_CURRENT_LIST_DIR}/desktop_test_main.cpp)
  qv_target_defaults(qv_desktop_testsupport)
  target_link_libraries(qv_desktop_testsupport PUBLIC qv_desktop_services)

  add_test(NAME desktop_services_start COMMAND ${QV_DESKTOP_SCRIPT} start ${QV_DESKTOP_STATE})
  set_tests_properties(desktop_services_start PROPERTIES FIXTURES_SETUP desktop_services)
  add_test(NAME desktop_services_stop COMMAND ${QV_DESKTOP_SCRIPT} stop ${QV_DESKTOP_STATE})
  set_tests_properties(desktop_services_stop PROPERTIES FIXTURES_CLEANUP desktop_services)
endif()

function(qv_add_desktop_test name)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS} ${ARG_SOURCES})
  qv_target_defaults(${name})
  if(ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE qv_desktop_services ${ARG_LIBS})
  else()
    target_link_libraries(${name} PRIVATE qv_desktop_testsupport ${ARG_LIBS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QV_DESKTOP_SERVICES=${QV_DESKTOP_STATE}"
               FIXTURES_REQUIRED desktop_services RESOURCE_LOCK desktop_services)
endfunction()
