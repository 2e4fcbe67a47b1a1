# What the code learns from the build, as compile definitions of every target defined
# after this file is included:
#   EXFILTER_VERSION            the version that project() declares, e.g. "1.0.0";
#   EXFILTER_LIBEXEC_FROM_BIN   where the installed exarc lies, relative to the
#                               directory of the installed exfilter
#                               ("../libexec/exfilter" for the usual layout).
# Included by the top-level CMakeLists.txt right after project() and GNUInstallDirs.
add_compile_definitions(EXFILTER_VERSION="${PROJECT_VERSION}")

set(EXFILTER_LIBEXEC_DIR ${CMAKE_INSTALL_LIBEXECDIR}/exfilter)
file(RELATIVE_PATH exfilter_libexec_from_bin
  ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/exfilter)
add_compile_definitions(EXFILTER_LIBEXEC_FROM_BIN="${exfilter_libexec_from_bin}")
