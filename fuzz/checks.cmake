# The fuzz target's sources as one object library, conversion_checks: the
# entry LLVMFuzzerTestOneInput, the input's decoding, the conversions, the
# output checks and the oracles they read with. Both the libFuzzer target
# (fuzz/) and the corpus replay runner (tests/corpus/) link it, so each
# source is listed here alone and compiled once a build. An object library,
# not an archive: the entry is linked whole, whichever side calls it.
if(TARGET conversion_checks)
  return()
endif()

add_library(conversion_checks OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/cell_frames.cc
  ${CMAKE_CURRENT_LIST_DIR}/check.cc
  ${CMAKE_CURRENT_LIST_DIR}/choices.cc
  ${CMAKE_CURRENT_LIST_DIR}/classic_page_check.cc
  ${CMAKE_CURRENT_LIST_DIR}/conversion_fuzzer.cc
  ${CMAKE_CURRENT_LIST_DIR}/conversions.cc
  ${CMAKE_CURRENT_LIST_DIR}/oracles/base64.cc
  ${CMAKE_CURRENT_LIST_DIR}/oracles/decimal.cc
  ${CMAKE_CURRENT_LIST_DIR}/oracles/framing.cc
  ${CMAKE_CURRENT_LIST_DIR}/oracles/gzip.cc
  ${CMAKE_CURRENT_LIST_DIR}/oracles/json.cc
  ${CMAKE_CURRENT_LIST_DIR}/oracles/utf8.cc
  ${CMAKE_CURRENT_LIST_DIR}/oracles/xml.cc
  ${CMAKE_CURRENT_LIST_DIR}/player_page_check.cc
  ${CMAKE_CURRENT_LIST_DIR}/reel_json_check.cc
  ${CMAKE_CURRENT_LIST_DIR}/svg_check.cc
)
# The checks read the player page's data back with libdeflate themselves.
target_link_libraries(conversion_checks PUBLIC converter PkgConfig::LIBDEFLATE)
if(TEXTREEL_FUZZ)
  # Instrumented for coverage like the converter, so that the fuzzer also
  # sees which branches of the checks an input took.
  target_compile_options(conversion_checks PRIVATE -fsanitize=fuzzer-no-link)
endif()
