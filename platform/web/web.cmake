# The web build (emscripten): the web backend and the static page, in ${CMAKE_BINARY_DIR}/site.
# The counter's glyphs are baked by the host tool dm_mkglyphs (tools/), given by path, so that
# the page's text is the desktop's pixel for pixel.
set(DOTMORPH_MKGLYPHS "" CACHE FILEPATH "The host's dm_mkglyphs (a desktop build's tools/)")
if(NOT DOTMORPH_MKGLYPHS)
  message(FATAL_ERROR "The web build needs -DDOTMORPH_MKGLYPHS=<desktop build>/tools/dm_mkglyphs")
endif()

# The character heights the canvas draws at: PixelHeightOf(10), the counter's, and of the
# canvas font's default size, 8.
set(DM_GLYPH_HEIGHTS 13 11)
set(DM_GENERATED ${CMAKE_BINARY_DIR}/generated)
add_custom_command(
  OUTPUT ${DM_GENERATED}/glyphs.inc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DM_GENERATED}
  COMMAND ${DOTMORPH_MKGLYPHS} ${DM_GENERATED}/glyphs.inc ${DM_GLYPH_HEIGHTS}
  DEPENDS ${DOTMORPH_MKGLYPHS}
  COMMENT "Baking the canvas typeface's glyphs from the desktop's rendering"
  VERBATIM)

add_library(dm_backend_web OBJECT
  platform/web/web.cpp
  platform/web/sys.cpp
  platform/web/text.cpp
  platform/web/userfiles.cpp
  platform/web/glyphs.cpp
  platform/posix/files.cpp
  ${DM_GENERATED}/glyphs.inc)
target_include_directories(dm_backend_web PRIVATE ${DM_GENERATED})
target_link_libraries(dm_backend_web PUBLIC dm_platform)

set(DOTMORPH_SITE ${CMAKE_BINARY_DIR}/site CACHE PATH "Where the page goes")
set(DM_SITE ${DOTMORPH_SITE})
file(GLOB DM_WEB_PICTURES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Img/*)
# The present's row conversion is the one unit of the backend that each build has its own of
# (platform/web/rows.h).
add_executable(dotmorph_web app/main.cpp platform/web/rows_simd128.cpp)
target_link_libraries(dotmorph_web PRIVATE dm_logic dm_backend_web)
set_source_files_properties(platform/web/rows_simd128.cpp PROPERTIES COMPILE_OPTIONS -msimd128)
set_target_properties(dotmorph_web PROPERTIES
  OUTPUT_NAME dotmorph
  SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${DM_SITE}
  LINK_DEPENDS "${DM_WEB_PICTURES}")
# The pictures of Img/ go into the page's file system at /Img, beside the program's /dotmorph.
# The page is only what it uses: the small allocator (the frames allocate nothing), the
# browser's own text decoder, and no emscripten main loop (the backend runs its own, so the
# runtime's browser library with its fullscreen, pointer lock and media plugins stays out).
target_link_options(dotmorph_web PRIVATE
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sEXIT_RUNTIME=0
  -sMALLOC=emmalloc
  -sTEXTDECODER=2
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/Img@/Img")

# The same program without WebAssembly's vector instructions, for browsers that lack them: the
# logic again on the scalar path alone, linked as the page's program is, into a folder of its
# own; its script and WebAssembly go beside the page's as dotmorph-scalar.js and
# dotmorph-scalar.wasm (the pictures' package is the same), and the page picks one pair.
get_target_property(DM_LOGIC_VECTOR_SOURCES dm_logic SOURCES)
set(DM_LOGIC_SCALAR_SOURCES ${DM_LOGIC_VECTOR_SOURCES})
list(REMOVE_ITEM DM_LOGIC_SCALAR_SOURCES codepath/wasm.cpp scene/motion_simd128.cpp
  raster/plot_simd128.cpp)
add_library(dm_logic_scalar STATIC ${DM_LOGIC_SCALAR_SOURCES} codepath/portable.cpp)
target_link_libraries(dm_logic_scalar PUBLIC dm_platform)
add_executable(dotmorph_web_scalar app/main.cpp platform/web/rows.cpp)
target_link_libraries(dotmorph_web_scalar PRIVATE dm_logic_scalar dm_backend_web)
set_target_properties(dotmorph_web_scalar PROPERTIES
  OUTPUT_NAME dotmorph
  SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/scalar
  LINK_DEPENDS "${DM_WEB_PICTURES}")
get_target_property(DM_WEB_LINK_OPTIONS dotmorph_web LINK_OPTIONS)
target_link_options(dotmorph_web_scalar PRIVATE ${DM_WEB_LINK_OPTIONS})
# It must run where WebAssembly has no vector instructions: binaryen's validator, with every
# feature but those, refuses it otherwise.
add_custom_command(
  OUTPUT ${DM_SITE}/dotmorph-scalar.wasm ${DM_SITE}/dotmorph-scalar.js
  COMMAND wasm-opt --all-features --disable-simd --disable-relaxed-simd -q
    ${CMAKE_BINARY_DIR}/scalar/dotmorph.wasm
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/scalar/dotmorph.wasm
    ${DM_SITE}/dotmorph-scalar.wasm
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/scalar/dotmorph.js
    ${DM_SITE}/dotmorph-scalar.js
  DEPENDS dotmorph_web_scalar
  COMMENT "Checking the scalar build and putting it beside the page"
  VERBATIM)

# The page itself, which names the project's version in its help text, its scripts (the page
# around the program, and the user's own files) and its icon.
configure_file(${CMAKE_SOURCE_DIR}/platform/web/index.html ${DM_SITE}/index.html @ONLY)
set(DM_SITE_FILES "")
foreach(file platform/web/page.js platform/web/userfiles.js data/dotmorph.svg)
  get_filename_component(name ${file} NAME)
  add_custom_command(
    OUTPUT ${DM_SITE}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/${file} ${DM_SITE}/${name}
    DEPENDS ${CMAKE_SOURCE_DIR}/${file}
    VERBATIM)
  list(APPEND DM_SITE_FILES ${DM_SITE}/${name})
endforeach()
add_custom_target(dm_site ALL DEPENDS ${DM_SITE_FILES} dotmorph_web
  ${DM_SITE}/dotmorph-scalar.wasm)

# The tests of the fast paths against the plain rules, run here in Node.js (the crossing
# emulator) on the WebAssembly of the page: its vector paths and its scalar path. They run on
# the headless backend with the page's own text (the baked glyphs) and GoogleTest built from
# Debian's sources.
if(DOTMORPH_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_library(dm_backend_headless_web OBJECT
    platform/headless/headless.cpp
    platform/posix/sys.cpp
    platform/posix/files.cpp
    platform/posix/exe_name.cpp
    platform/web/text.cpp
    platform/web/glyphs.cpp
    tests/wasm_decode.cpp
    ${DM_GENERATED}/glyphs.inc)
  target_include_directories(dm_backend_headless_web PRIVATE ${DM_GENERATED})
  target_link_libraries(dm_backend_headless_web PUBLIC dm_platform)
  add_executable(dm_wasm_tests tests/test_fastpath.cpp tests/test_scene.cpp
    tests/test_web_rows.cpp platform/web/rows_simd128.cpp)
  target_include_directories(dm_wasm_tests PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(dm_wasm_tests PRIVATE dm_logic dm_reference dm_backend_headless_web
    GTest::gtest_main)
  # The exhaustive cases need more than the default stack and memory.
  target_link_options(dm_wasm_tests PRIVATE -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=node
    -sEXIT_RUNTIME=1)
  enable_testing()
  add_test(NAME dm_wasm_tests COMMAND dm_wasm_tests)
  set_tests_properties(dm_wasm_tests PROPERTIES TIMEOUT 300)
endif()
