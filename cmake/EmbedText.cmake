# EmbedText.cmake - turns a text file into a C++ source that holds it as one NUL-terminated char
# array, so the program carries the text instead of reading it at run time.
#
# In a CMakeLists.txt:  include(EmbedText.cmake)
#                       glimmerfall_embed_text(<out-var> <input> <symbol>)
#   adds a build step that regenerates <binary dir>/<symbol>.cpp whenever <input> changes and puts
#   its path into <out-var>. The file defines `const char <symbol>[]` and
#   `const size_t <symbol>Length` (the length without the NUL).
# As a script:  cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P EmbedText.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR length "${digits} / 2")
  # Bytes as 0xNN, 16 to a line.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REPEAT "0x..," 16 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
  file(WRITE "${OUTPUT}.tmp"
    "// Generated from ${INPUT} by cmake/EmbedText.cmake. Do not edit.\n"
    "#include <cstddef>\n\n"
    "extern const char ${SYMBOL}[];\n"
    "extern const size_t ${SYMBOL}Length;\n\n"
    "const char ${SYMBOL}[] = {\n    ${bytes}0x00};\n"
    "const size_t ${SYMBOL}Length = ${length};\n")
  file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
  return()
endif()

set(GLIMMERFALL_EMBED_TEXT_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(glimmerfall_embed_text out_var input symbol)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${GLIMMERFALL_EMBED_TEXT_SCRIPT}
    DEPENDS ${input} ${GLIMMERFALL_EMBED_TEXT_SCRIPT}
    COMMENT "Embedding ${input}"
    VERBATIM)
  set(${out_var} ${output} PARENT_SCOPE)
endfunction()
