# cpack makes a Debian package of what cmake --install puts in place.
# Library dependencies come from dpkg-shlibdeps; the ones it cannot see
# (the web engine's helper process, the CJK fonts) are named here. The tool
# programs the program writes and runs are not installed files, so their
# libraries are looked up when the package is made (PackageDepends.cmake),
# and the GStreamer plugins the player loads for WAV, MP3 and FLAC (and its
# sound output) are named here too.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME melvaro)
set(CPACK_PACKAGE_VENDOR Melvaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Melvaro <${MELVARO_CONTACT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Melvaro音乐: online music players and lyrics search in one window")
set(CPACK_PACKAGE_DESCRIPTION
    "Gathers the web players of ten online music services behind one navigation bar, with a lyrics search, a scratch editor, skins, a tray icon and media-key control.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6webenginecore6-bin, fonts-noto-cjk, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "xdg-utils, onboard | florence | matchbox-keyboard | xvkbd")
# The payloads as built, for PackageDepends.cmake and the package test.
set(CPACK_MELVARO_PAYLOADS_FILE ${CMAKE_BINARY_DIR}/PackagePayloads.txt)
file(GENERATE OUTPUT ${CPACK_MELVARO_PAYLOADS_FILE}
     CONTENT "$<TARGET_FILE:melvaro_payload_player>
$<TARGET_FILE:melvaro_payload_snapshot>
$<TARGET_FILE:melvaro_payload_snapshot2>
$<TARGET_FILE:melvaro_payload_cameradll>
")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageDepends.cmake)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
