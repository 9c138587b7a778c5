# Small helpers shared by the build files of every area.

# Each test area (tests/<area>/CMakeLists.txt) registers its executables through this.
# pellmoor_add_test(NAME name SOURCES ... [LIBS ...] [GUI] [DBUS])
#   GUI: the test starts a QApplication (offscreen) instead of a QCoreApplication.
#   DBUS: the test runs on a private session bus of its own (dbus-run-session).
function(pellmoor_add_test)
  cmake_parse_arguments(T "GUI;DBUS" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${T_NAME} PRIVATE pm_test_main_gui)
  else()
    target_link_libraries(${T_NAME} PRIVATE pm_test_main)
  endif()
  target_link_libraries(${T_NAME} PRIVATE pm_test_support ${T_LIBS} GTest::gtest GTest::gmock)
  if(T_DBUS)
    add_test(NAME ${T_NAME} COMMAND dbus-run-session -- $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Europe/Brussels;LC_ALL=C.UTF-8"
    TIMEOUT 300)
endfunction()

# pellmoor_add_bench(NAME name SOURCES ... [LIBS ...] [APP_MAIN])
#   APP_MAIN: use the shared main (QCoreApplication, TZ as the app sets it) instead of the program's own.
function(pellmoor_add_bench)
  cmake_parse_arguments(B "APP_MAIN" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  if(B_APP_MAIN)
    target_link_libraries(${B_NAME} PRIVATE pm_bench_main)
  endif()
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
  add_dependencies(benchmarks ${B_NAME})
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt.
function(pellmoor_add_areas)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
