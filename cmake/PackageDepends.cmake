# Read by cpack while it makes the package: the libraries of the tool
# programs the main program carries (player, screenshot tools, capture
# module) join the package's Depends, as dpkg-shlibdeps finds them.
if(CPACK_GENERATOR STREQUAL "DEB" AND EXISTS "${CPACK_MELVARO_PAYLOADS_FILE}")
  file(STRINGS "${CPACK_MELVARO_PAYLOADS_FILE}" _melvaro_payloads)
  set(_melvaro_args)
  foreach(_payload IN LISTS _melvaro_payloads)
    list(APPEND _melvaro_args "-e${_payload}")
  endforeach()
  # dpkg-shlibdeps reads a control file in the folder it runs in.
  set(_melvaro_dir "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/payload-shlibdeps")
  file(MAKE_DIRECTORY "${_melvaro_dir}/debian")
  file(TOUCH "${_melvaro_dir}/debian/control")
  execute_process(COMMAND dpkg-shlibdeps -O ${_melvaro_args}
                  WORKING_DIRECTORY "${_melvaro_dir}"
                  OUTPUT_VARIABLE _melvaro_out ERROR_VARIABLE _melvaro_err
                  RESULT_VARIABLE _melvaro_result)
  string(REGEX MATCH "shlibs:Depends=([^\n]*)" _melvaro_match "${_melvaro_out}")
  if(NOT _melvaro_result EQUAL 0 OR NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "dpkg-shlibdeps on the payloads failed: ${_melvaro_err}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${CMAKE_MATCH_1}")
endif()
