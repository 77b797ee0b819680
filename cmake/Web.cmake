# The core for the browser, compiled by emscripten: image, ops, model and lesson, the functions
# the page calls (src/web), and the tests of those layers as programs that node runs.
#
# One thread: the pool runs every slice on the calling thread, and the store cache readies no
# stores in advance (a single-file page cannot start emscripten's workers). FARBLABOR_WASM_SIMD
# chooses the build: ON for WebAssembly SIMD (the loops' 128-bit level), OFF for browsers
# without it.
option(FARBLABOR_WASM_SIMD "Build the WebAssembly SIMD variant (else the scalar one)" ON)

# Nothing links pthreads: the layers' std::thread and mutexes stay single-threaded stubs.
add_library(Threads::Threads INTERFACE IMPORTED)

# Exceptions carry every error (AppError); emscripten's JavaScript-based ones run in every
# browser that runs WebAssembly at all.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
if(FARBLABOR_WASM_SIMD)
  # Without the SLP vectorizer: clang 14's pairs of scalar operations made into WebAssembly
  # vectors gave wrong numbers (the filter's quotients, the viewport's origin), which the tests
  # under node and the comparison with the native program catch. The loop vectorizer stays.
  add_compile_options(-msimd128 -fno-slp-vectorize)
  add_link_options(-msimd128)
endif()

add_subdirectory(src/image)
add_subdirectory(src/ops)
add_subdirectory(src/model)
add_subdirectory(src/lesson)
add_subdirectory(src/web)

# The page carries its core in one file, so the code that builds texts, menus and worksheets is
# compiled for size, and so is what only moves whole pictures about (the model, its history and
# its sessions' bytes, which memcpy does); the pixel loops and the page's panels keep -O3 (the
# later -Oz wins over the build type's -O3).
set(size_first_sources
  lesson/arbeitsblatt.cpp lesson/borders.cpp lesson/kurzanleitung.cpp lesson/lupe.cpp
  lesson/placement.cpp lesson/request.cpp lesson/schritt.cpp lesson/uebung.cpp
  lesson/verfahren.cpp lesson/zahlenbild.cpp
  model/listeners.cpp model/operations.cpp model/recentfiles.cpp model/settings.cpp
  model/history.cpp model/model.cpp model/preview.cpp model/session.cpp
  image/filename.cpp image/integer.cpp image/memory.cpp image/regularfile.cpp
  image/replacefile.cpp lesson/histogramm.cpp
  ops/explain.cpp ops/families.cpp ops/operation.cpp ops/vorzeichen.cpp ops/walk.cpp
  web/core.cpp web/core_main.cpp web/ueben.cpp web/verfahren.cpp web/worksheet.cpp)
foreach(source IN LISTS size_first_sources)
  string(REGEX MATCH "^[a-z]+" layer ${source})
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/${source} DIRECTORY ${PROJECT_SOURCE_DIR}/src/${layer}
    APPEND PROPERTY COMPILE_OPTIONS -Oz)
endforeach()

if(FARBLABOR_TESTS)
  enable_testing()
  add_subdirectory(tests/web)
endif()
