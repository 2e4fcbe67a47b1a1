# The Windows-only tests, included by the top-level CMakeLists.txt for WIN32 builds:
# they run in the one test binary and start fake_winrar, the stand-in for winrar,
# which lands beside exfilter_tests.exe.
exfilter_add_tests(src/platform/windows_test.cpp)
add_executable(fake_winrar src/platform/testing/fake_winrar.cpp)
add_dependencies(exfilter_tests fake_winrar exfilter)
# The version resource of exfilter.exe is read with the version API.
target_link_libraries(exfilter_tests PRIVATE version)
