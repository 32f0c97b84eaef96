# Embeds the player page's files into the program: run as
#   cmake -DSOURCE_DIR=player -DOUTPUT=player_assets.cc -DESBUILD=esbuild
#         -P embed-player.cmake
# It writes OUTPUT, a C++ file that defines the page's markup template, its
# style and its script (the script files joined in order inside one strict
# function, after the element's markup and style as string constants),
# each as a byte array, and the SHA-256 hashes of the style and the script
# in the form a Content-Security-Policy names them. The script and the
# styles are minified by esbuild: the files are written for their readers,
# the page for its download.

set(script_files reel_data.js playback.js screen.js find.js controls.js)
# The element's style: these files joined, in order.
set(style_files player.css find.css)

# The base64 form of a SHA-256 digest given in hexadecimal.
function(hex_to_base64 hex out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" length)
  set(result "")
  set(position 0)
  while(position LESS length)
    math(EXPR left "${length} - ${position}")
    if(left GREATER_EQUAL 6)
      set(bytes 3)
    else()
      math(EXPR bytes "${left} / 2")
    endif()
    math(EXPR digits "${bytes} * 2")
    string(SUBSTRING "${hex}" ${position} ${digits} group)
    # Pad the group to three bytes.
    while(digits LESS 6)
      string(APPEND group "00")
      math(EXPR digits "${digits} + 2")
    endwhile()
    math(EXPR value "0x${group}")
    foreach(shift 18 12 6 0)
      math(EXPR index "(${value} >> ${shift}) & 63")
      string(SUBSTRING "${alphabet}" ${index} 1 letter)
      string(APPEND result "${letter}")
    endforeach()
    if(bytes EQUAL 1)
      string(REGEX REPLACE "..$" "==" result "${result}")
    elseif(bytes EQUAL 2)
      string(REGEX REPLACE ".$" "=" result "${result}")
    endif()
    math(EXPR position "${position} + 6")
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Appends to `code` a definition of std::string_view `name` holding the
# bytes of `file`.
function(embed_file file name code_var)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(('....',){16})" "\\1\n    " bytes "${bytes}")
  set(text "${${code_var}}")
  string(APPEND text "constexpr char k${name}Bytes[] = {\n    ${bytes}};\n")
  string(APPEND text "const std::string_view k${name}(k${name}Bytes, ${size});\n\n")
  set(${code_var} "${text}" PARENT_SCOPE)
endfunction()

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")

# Runs esbuild to minify `file` (a script, or a style by its .css name)
# into `minified`, and checks that the result cannot end the page's
# <script> or <style> early.
function(minify file minified)
  execute_process(
    COMMAND "${ESBUILD}" "${file}" --minify --log-level=warning
            "--outfile=${minified}"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "esbuild could not minify ${file}")
  endif()
  file(READ "${minified}" content)
  if(content MATCHES "</[sS][tT][yY][lL][eE]|</[sS][cC][rR][iI][pP][tT]|<!--")
    message(FATAL_ERROR "${file} holds </style, </script or <!--, which would end the page's style or script")
  endif()
endfunction()

# `text` as a JavaScript string literal in double quotes.
function(js_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# The script: the files in order, inside one strict function, so that none
# of their names reaches the page's global scope.
set(script_text "")
foreach(name IN LISTS script_files)
  file(READ "${SOURCE_DIR}/${name}" content)
  string(APPEND script_text "${content}\n")
endforeach()

# The element's shadow root: its markup and its style, as the string
# constants ELEMENT_MARKUP and ELEMENT_STYLE that the scripts see, ahead of
# them.
file(READ "${SOURCE_DIR}/element.html" markup)
if(markup MATCHES "</[sS][cC][rR][iI][pP][tT]|<!--")
  message(FATAL_ERROR "element.html holds </script or <!--, which would end the page's script")
endif()
# The markup's indentation is for its readers, as the styles' is.
string(REGEX REPLACE "\n[ ]+" "\n" markup "${markup}")
string(REGEX REPLACE "\n$" "" markup "${markup}")
# Between two tags, a line break is only for the file's readers.
string(REGEX REPLACE ">\n<" "><" markup "${markup}")
js_string("${markup}" markup_literal)
set(style_text "")
foreach(name IN LISTS style_files)
  file(READ "${SOURCE_DIR}/${name}" content)
  string(APPEND style_text "${content}\n")
endforeach()
file(WRITE "${output_dir}/element_style.joined.css" "${style_text}")
minify("${output_dir}/element_style.joined.css" "${output_dir}/element_style.css")
file(READ "${output_dir}/element_style.css" element_style)
string(REGEX REPLACE "\n$" "" element_style "${element_style}")
js_string("${element_style}" style_literal)
set(script_text "(() => {\n'use strict';\nconst ELEMENT_MARKUP = ${markup_literal};\nconst ELEMENT_STYLE = ${style_literal};\n${script_text}})();\n")
set(joined "${output_dir}/player_script.joined.js")
file(WRITE "${joined}" "${script_text}")
set(script "${output_dir}/player_script.js")
minify("${joined}" "${script}")

# The page's own style, around the one element.
set(style "${output_dir}/player_style.css")
minify("${SOURCE_DIR}/page.css" "${style}")

file(SHA256 "${script}" script_sha)
file(SHA256 "${style}" style_sha)
hex_to_base64("${script_sha}" script_hash)
hex_to_base64("${style_sha}" style_hash)

set(code "// Made by scripts/embed-player.cmake from the files of player/; do not edit.\n\n")
string(APPEND code "#include \"converter/player/player_assets.h\"\n\nnamespace textreel::player {\n\n")
embed_file("${SOURCE_DIR}/player.html" PageTemplate code)
embed_file("${style}" PlayerStyle code)
embed_file("${script}" PlayerScript code)
string(APPEND code "const std::string_view kStyleHash = \"sha256-${style_hash}\";\n")
string(APPEND code "const std::string_view kScriptHash = \"sha256-${script_hash}\";\n\n")
string(APPEND code "}  // namespace textreel::player\n")

# Rewrite the file only when it changes, so that nothing rebuilds for
# nothing.
set(previous "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL code)
  file(WRITE "${OUTPUT}" "${code}")
endif()
