# Folders under src/ are layers, bottom to top:
#   shared, resources and filter, browser, pageguard (what a page may cost,
#   over the browser's pages), runtime (with runtime/skin), shell, the
#   feature folders, app.
# A target sees "<folder>/Header.h" only for its own folder and the folders of
# the targets it links, so an include that runs up a layer does not compile.
function(melvaro_expose target folder)
  set(dir ${CMAKE_BINARY_DIR}/layers/${folder})
  if(NOT EXISTS ${dir}/${folder})
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${dir}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${dir})
endfunction()

# melvaro_add_library(<target> FOLDER <folder> SOURCES ... [DEPS ...]
#                     [PRIVATE_DEPS ...] [NO_MOC])
# DEPS are public link dependencies: lower layers, or other features.
function(melvaro_add_library target)
  cmake_parse_arguments(L "NO_MOC" "FOLDER" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${L_SOURCES})
  melvaro_expose(${target} ${L_FOLDER})
  target_link_libraries(${target} PUBLIC ${L_DEPS} PRIVATE melvaro_build_options ${L_PRIVATE_DEPS})
  if(L_NO_MOC)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  endif()
endfunction()
