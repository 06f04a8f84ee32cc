# qm_compile_resources(<var> MESSAGES file INDEXED_TABLES NAME=file... RAW NAME=file... BINARY NAME=file...
#                      HOTKEYS NAME=file... MENUS TYPE=file...)
# Compiles the text sources under resources/ into their binary forms and embeds them in one
# generated source file, listed in <var>_SOURCES.
function(qm_compile_resources var)
  cmake_parse_arguments(ARG "" "MESSAGES" "INDEXED_TABLES;RAW;BINARY;HOTKEYS;MENUS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/EmbeddedResources.cpp)
  set(args --out ${out})
  set(deps)
  if(ARG_MESSAGES)
    list(APPEND args --messages STRMSG=${CMAKE_CURRENT_SOURCE_DIR}/${ARG_MESSAGES})
    list(APPEND deps ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_MESSAGES})
  endif()
  foreach(kind INDEXED_TABLES RAW BINARY HOTKEYS MENUS)
    if(kind STREQUAL "INDEXED_TABLES")
      set(flag --indexed)
    elseif(kind STREQUAL "RAW")
      set(flag --raw)
    elseif(kind STREQUAL "HOTKEYS")
      set(flag --hotkeys)
    elseif(kind STREQUAL "MENUS")
      set(flag --menus)
    else()
      set(flag --binary)
    endif()
    foreach(item ${ARG_${kind}})
      string(REPLACE "=" ";" parts ${item})
      list(GET parts 0 name)
      list(GET parts 1 file)
      list(APPEND args ${flag} ${name}=${CMAKE_CURRENT_SOURCE_DIR}/${file})
      list(APPEND deps ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endforeach()
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
    COMMAND qmrc ${args}
    DEPENDS qmrc ${deps}
    COMMENT "Compiling resources"
    VERBATIM)
  set(${var}_SOURCES ${out} PARENT_SCOPE)
endfunction()
