# Run by cpack once the package's files are staged: makes Depends from the
# names Packaging.cmake gives and the libraries of every program in the
# package and of the tool programs the main program carries (player,
# screenshot tools, capture module), as dpkg-shlibdeps finds them. One
# dpkg-shlibdeps run over all of them, then dpkg's own merge with the fixed
# names, so each package is named once, with the strictest version asked.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(_melvaro_binaries)
file(GLOB_RECURSE _melvaro_staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(_file IN LISTS _melvaro_staged)
  if(NOT IS_SYMLINK "${_file}")
    file(READ "${_file}" _magic LIMIT 4 HEX)
    if(_magic STREQUAL "7f454c46")
      list(APPEND _melvaro_binaries "${_file}")
    endif()
  endif()
endforeach()
if(NOT _melvaro_binaries)
  message(FATAL_ERROR "No programs found in the staged package under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
file(STRINGS "${CPACK_MELVARO_PAYLOADS_FILE}" _melvaro_payloads)
list(APPEND _melvaro_binaries ${_melvaro_payloads})

set(_melvaro_args)
foreach(_binary IN LISTS _melvaro_binaries)
  list(APPEND _melvaro_args "-e${_binary}")
endforeach()
# dpkg-shlibdeps reads a control file in the folder it runs in.
set(_melvaro_dir "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/melvaro-shlibdeps")
file(MAKE_DIRECTORY "${_melvaro_dir}/debian")
file(TOUCH "${_melvaro_dir}/debian/control")
execute_process(COMMAND dpkg-shlibdeps -O ${_melvaro_args}
                WORKING_DIRECTORY "${_melvaro_dir}"
                OUTPUT_VARIABLE _melvaro_out ERROR_VARIABLE _melvaro_err
                RESULT_VARIABLE _melvaro_result)
string(REGEX MATCH "shlibs:Depends=([^\n]*)" _melvaro_match "${_melvaro_out}")
if(NOT _melvaro_result EQUAL 0 OR NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "dpkg-shlibdeps on the package's programs failed: ${_melvaro_err}")
endif()

execute_process(
  COMMAND perl -MDpkg::Deps -e
          "my $d = deps_parse($ARGV[0]) or die qq(unparsable: $ARGV[0]\\n); $d->simplify_deps(Dpkg::Deps::KnownFacts->new()); print $d->output()"
          "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${CMAKE_MATCH_1}"
  OUTPUT_VARIABLE _melvaro_depends ERROR_VARIABLE _melvaro_err RESULT_VARIABLE _melvaro_result)
if(NOT _melvaro_result EQUAL 0 OR NOT _melvaro_depends)
  message(FATAL_ERROR "Merging the package's Depends failed: ${_melvaro_err}")
endif()
# cpack reads this script into the scope the DEB generator then runs in
# (CMake 3.25 to 3.31 alike); deb_package fails should that ever change.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_melvaro_depends}")
