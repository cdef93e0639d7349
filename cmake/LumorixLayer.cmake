# The layers of the tree, as cmake/layers.txt lists them, and the targets made of
# them.

# Reads the table: for every folder its view name (LUMORIX_VIEW_OF_<folder>), the
# folder behind every view (LUMORIX_FOLDER_OF_<view>) and the views a folder may
# include (LUMORIX_MAY_INCLUDE_<folder>).
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/layers.txt _lumorix_rows REGEX "^[^#]")
foreach(_row ${_lumorix_rows})
  string(STRIP "${_row}" _row)
  if(_row STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" _fields "${_row}")
  list(POP_FRONT _fields _folder _view)
  set(LUMORIX_VIEW_OF_${_folder} ${_view})
  set(LUMORIX_MAY_INCLUDE_${_folder} ${_fields})
  if(NOT _view STREQUAL "-")
    set(LUMORIX_FOLDER_OF_${_view} ${_folder})
  endif()
endforeach()
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/layers.txt)

# lumorix_views(TARGET FOLDER)
# The include folder of a target: made in the build tree, it holds a link for each
# view that the table lets FOLDER include, and nothing else. A target has no other
# include folder of ours, so an #include of a layer above or beside its own does
# not compile.
function(lumorix_views target folder)
  if(NOT DEFINED LUMORIX_MAY_INCLUDE_${folder})
    message(FATAL_ERROR "${folder} is not in cmake/layers.txt")
  endif()
  set(root ${CMAKE_BINARY_DIR}/views/${target})
  # Only links and the folders that hold them live here; removing them leaves
  # the sources they point at alone.
  file(REMOVE_RECURSE ${root})
  foreach(view ${LUMORIX_MAY_INCLUDE_${folder}})
    if(NOT DEFINED LUMORIX_FOLDER_OF_${view})
      message(FATAL_ERROR "cmake/layers.txt: ${folder} may include ${view}, which no folder is")
    endif()
    get_filename_component(parent ${root}/${view} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${LUMORIX_FOLDER_OF_${view}} ${root}/${view} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE ${root})
endfunction()

# lumorix_sources(OUT FOLDER [REGEX...]): every .cpp file under FOLDER but those
# a REGEX matches, into OUT. Files are picked up by globbing so that a new file
# in a folder needs no edit here.
function(lumorix_sources out folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  foreach(excluded ${ARGN})
    list(FILTER sources EXCLUDE REGEX "${excluded}")
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# lumorix_layer(NAME FOLDER [LINKS ...] [EXCLUDE REGEX...])
# A static library made of every .cpp file in a folder of the table (but those
# EXCLUDE matches).
function(lumorix_layer name folder)
  cmake_parse_arguments(L "" "" "LINKS;EXCLUDE" ${ARGN})
  lumorix_sources(sources ${folder} ${L_EXCLUDE})
  add_library(${name} STATIC ${sources})
  lumorix_views(${name} ${folder})
  if(L_LINKS)
    target_link_libraries(${name} PUBLIC ${L_LINKS})
  endif()
endfunction()

# lumorix_tests(NAME FOLDER LINKS ... [EXCLUDE REGEX...])
# One GoogleTest executable from every .cpp under a test folder of the table (but
# those EXCLUDE matches), linking only what LINKS names (and what those link).
function(lumorix_tests name folder)
  cmake_parse_arguments(T "" "" "LINKS;EXCLUDE" ${ARGN})
  lumorix_sources(sources ${folder} ${T_EXCLUDE})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  lumorix_views(${name} ${folder})
  target_link_libraries(${name} PRIVATE ${T_LINKS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE LUMORIX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                           LUMORIX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 600)
endfunction()

# lumorix_console_font(TARGET CACHE_VAR DEFAULT_FONT SIZE OUT_NAME WHAT [GENERATOR_ARGS...])
# A font table made at build time from one of Debian's console fonts (package
# console-setup-linux) by tools/build/vga_font_gen (a target of src/host), and
# added to TARGET's sources. CACHE_VAR names the font file; SIZE is said in the
# message when it is missing.
#
# The browser build has no native compiler for the generator: it takes the table
# that a native build of this tree (LUMORIX_NATIVE_BUILD) made, from the same
# place in that build.
function(lumorix_console_font target var default size out what)
  if(EMSCRIPTEN)
    file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    set(cpp ${LUMORIX_NATIVE_BUILD}/${rel}/generated/${out})
    if(NOT EXISTS ${cpp})
      message(FATAL_ERROR "No ${what} at ${cpp}: build the native tree first and point LUMORIX_NATIVE_BUILD "
                          "at it (scripts/web does both).")
    endif()
    target_sources(${target} PRIVATE ${cpp})
    return()
  endif()
  set(${var} ${default} CACHE FILEPATH "PSF console font (${size}) with a Unicode table from which ${what} is made")
  if(NOT EXISTS ${${var}})
    message(FATAL_ERROR "The console font ${${var}} is missing: install the Debian package console-setup-linux "
                        "(scripts/deps does), or point ${var} at a ${size} PSF font with a Unicode table.")
  endif()
  set(cpp ${CMAKE_CURRENT_BINARY_DIR}/generated/${out})
  add_custom_command(OUTPUT ${cpp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
    COMMAND vga_font_gen ${ARGN} ${${var}} ${cpp}
    DEPENDS vga_font_gen ${${var}}
    COMMENT "Making ${what} from ${${var}}"
    VERBATIM)
  target_sources(${target} PRIVATE ${cpp})
endfunction()
