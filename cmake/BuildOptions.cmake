# One set of build options for every target of the project: warnings and Qt's
# strict defines. Targets link melvaro_build_options privately.
add_library(melvaro_build_options INTERFACE)
target_compile_options(melvaro_build_options INTERFACE
  -Wall -Wextra -Wpedantic $<$<BOOL:${MELVARO_WERROR}>:-Werror>)
target_compile_definitions(melvaro_build_options INTERFACE
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_URL_CAST_FROM_STRING
  QT_USE_QSTRINGBUILDER
  QT_DISABLE_DEPRECATED_BEFORE=0x060400)
target_compile_features(melvaro_build_options INTERFACE cxx_std_20)
