# The Windows-only tests, included by the top-level CMakeLists.txt for WIN32 builds:
# they sit beside the modules they test, run in the one test binary and start
# fake_winrar, the stand-in for winrar, which lands beside exfilter_tests.exe.
exfilter_add_tests(
  src/platform/process_windows_test.cpp
  src/platform/fs_windows_test.cpp
  src/platform/remove_tree_windows_test.cpp
  src/platform/locale_windows_test.cpp
  src/log/run_log_windows_test.cpp
  src/base/pipeline_windows_test.cpp)
add_executable(fake_winrar src/platform/testing/fake_winrar.cpp)
exfilter_tests_start(fake_winrar exfilter)
# The version resource of exfilter.exe is read with the version API.
target_link_libraries(exfilter_tests PRIVATE version)
