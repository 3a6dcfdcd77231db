# cpack makes a Debian package of what cmake --install puts in place, plus
# what only the package needs (its changelog and lintian overrides).
#
# Depends is made while the package is made (PackageDepends.cmake): the
# names below (the web engine's helper process, the CJK fonts, the GStreamer
# plugins the player loads: WAV, MP3, FLAC, Vorbis, Opus, the MP4 container
# and its sound output from base and good, the AAC decoder from libav), and
# what dpkg-shlibdeps finds for every program in the package and for the tool
# programs the program writes and runs, which are not installed files.
include(GNUInstallDirs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME melvaro)
set(CPACK_PACKAGE_VENDOR Melvaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Melvaro <${MELVARO_CONTACT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Melvaro音乐: online music players and lyrics search in one window")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Melvaro Music gathers the web players of ten online music services behind"
  "one navigation bar, with a lyrics search, a scratch editor, skins and a tray"
  "icon. The music plays in embedded web pages (Qt WebEngine) that keep playing"
  "while hidden, driven by the media keys and the desktop's media controls"
  "(MPRIS). Ads, trackers and malware hosts are blocked with EasyList,"
  "EasyPrivacy and the URLhaus list."
  ""
  "The program's own texts are Chinese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# PackageDepends.cmake runs dpkg-shlibdeps itself, over everything at once:
# cpack's own run would add a second entry for each library package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# publicsuffix: the list libpsl reads when it is newer than its own copy.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6webenginecore6-bin, fonts-noto-cjk, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, publicsuffix, libcurl4 | libcurl4t64")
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
# Run once the files are staged, so it sees exactly the programs packaged.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageDepends.cmake)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
# Everything cmake --install puts in place, and the "debian" component,
# which only the package carries.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")

# The release date of this version, as the metainfo's release entry gives it:
# the manual pages and the changelog carry the same one.
file(STRINGS ${MELVARO_METAINFO} _melvaro_release
     REGEX "<release version=\"${PROJECT_VERSION}\" date=\"[0-9]+-[0-9]+-[0-9]+\"")
if(NOT _melvaro_release MATCHES "date=\"([0-9]+-[0-9]+-[0-9]+)\"")
  message(FATAL_ERROR "The metainfo has no release entry with a date for ${PROJECT_VERSION}")
endif()
set(MELVARO_RELEASE_DATE ${CMAKE_MATCH_1})
# The changelog wants it as RFC 2822, in English whatever the locale.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -R -d ${MELVARO_RELEASE_DATE}
                OUTPUT_VARIABLE MELVARO_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(MELVARO_MAINTAINER "${CPACK_PACKAGE_CONTACT}")

# The manual pages, the copyright file and the changelog, filled in and
# compressed as Debian wants them (gzip -9n: best compression, no name or
# time stamp, so the same source gives the same bytes).
set(_melvaro_packaging_dir ${CMAKE_BINARY_DIR}/packaging)
set(_melvaro_compressed)
foreach(_melvaro_page melvaro.1 melvaro-metafile.1)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${_melvaro_page}.in
                 ${_melvaro_packaging_dir}/${_melvaro_page} @ONLY)
  list(APPEND _melvaro_compressed ${_melvaro_page})
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${_melvaro_packaging_dir}/changelog @ONLY)
list(APPEND _melvaro_compressed changelog)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${_melvaro_packaging_dir}/copyright @ONLY)
set(_melvaro_compressed_outputs)
foreach(_melvaro_file IN LISTS _melvaro_compressed)
  add_custom_command(OUTPUT ${_melvaro_packaging_dir}/${_melvaro_file}.gz
    COMMAND gzip -9nkf ${_melvaro_file}
    DEPENDS ${_melvaro_packaging_dir}/${_melvaro_file}
    WORKING_DIRECTORY ${_melvaro_packaging_dir} VERBATIM)
  list(APPEND _melvaro_compressed_outputs ${_melvaro_packaging_dir}/${_melvaro_file}.gz)
endforeach()
add_custom_target(melvaro_packaging_files ALL DEPENDS ${_melvaro_compressed_outputs})

install(FILES ${_melvaro_packaging_dir}/melvaro.1.gz ${_melvaro_packaging_dir}/melvaro-metafile.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_melvaro_packaging_dir}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A native package's changelog is changelog.gz; the overrides speak to lintian.
install(FILES ${_melvaro_packaging_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME melvaro
        COMPONENT debian EXCLUDE_FROM_ALL)

include(CPack)
