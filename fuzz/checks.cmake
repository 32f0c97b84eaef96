# The fuzz targets' sources as object libraries, conversion_checks for the
# conversion target and recording_checks for the recording target: each
# the entry LLVMFuzzerTestOneInput, the input's decoding and the checks,
# with fuzz_shared beside them. Both the libFuzzer targets (fuzz/) and the
# corpus replay runners (tests/corpus/) link them, so each source is listed
# here alone and compiled once a build. Object libraries, not archives: the
# entry is linked whole, whichever side calls it.
if(TARGET conversion_checks)
  return()
endif()

# What both targets share: the one way out of a failed check, the choice
# bytes' framing, and the JSON and UTF-8 oracles. An executable links it
# beside its target's checks, since an object library's objects are linked
# only into what names it.
add_library(fuzz_shared OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/check.cc
  ${CMAKE_CURRENT_LIST_DIR}/choices.cc
  ${CMAKE_CURRENT_LIST_DIR}/oracles/json.cc
  ${CMAKE_CURRENT_LIST_DIR}/oracles/utf8.cc
)
target_link_libraries(fuzz_shared PUBLIC converter)

add_library(conversion_checks OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/cell_frames.cc
  ${CMAKE_CURRENT_LIST_DIR}/classic_page_check.cc
  ${CMAKE_CURRENT_LIST_DIR}/conversion_fuzzer.cc
  ${CMAKE_CURRENT_LIST_DIR}/conversions.cc
  ${CMAKE_CURRENT_LIST_DIR}/oracles/base64.cc
  ${CMAKE_CURRENT_LIST_DIR}/oracles/decimal.cc
  ${CMAKE_CURRENT_LIST_DIR}/oracles/framing.cc
  ${CMAKE_CURRENT_LIST_DIR}/oracles/gzip.cc
  ${CMAKE_CURRENT_LIST_DIR}/oracles/xml.cc
  ${CMAKE_CURRENT_LIST_DIR}/player_page_check.cc
  ${CMAKE_CURRENT_LIST_DIR}/reel_json_check.cc
  ${CMAKE_CURRENT_LIST_DIR}/svg_check.cc
)
# The checks read the player page's data back with libdeflate themselves.
target_link_libraries(conversion_checks PUBLIC converter PkgConfig::LIBDEFLATE)

# The recording target's sources, the same way: its entry, the input's
# decoding and the reel's checks, for the libFuzzer target
# recording_fuzzer and the replay of its corpus.
add_library(recording_checks OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/recording_choices.cc
  ${CMAKE_CURRENT_LIST_DIR}/recording_fuzzer.cc
  ${CMAKE_CURRENT_LIST_DIR}/recording_reel_check.cc
)
target_link_libraries(recording_checks PUBLIC converter)

if(TEXTREEL_FUZZ)
  # Instrumented for coverage like the converter, so that the fuzzer also
  # sees which branches of the checks an input took.
  foreach(checks fuzz_shared conversion_checks recording_checks)
    target_compile_options(${checks} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
endif()
