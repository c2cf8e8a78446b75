# Instruments only some targets with a sanitizer; every other target is compiled exactly as in the dev build, so
# the shared compiler cache serves it. For a loaded machine, where a whole Debug sanitizer tree (build/asan,
# build/tsan) takes longer to build than there is time: the upper layers and their tests are checked, the lower
# ones are not (their own suites run under the full presets).
#
# Use it from a build folder beside build/ (the same relative paths let the cache serve the dev objects):
#   cmake -S . -B build-asanwin -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1" \
#         -DTARVEX_WERROR=ON -DTARVEX_UNITY_TESTS=ON -DCMAKE_PROJECT_INCLUDE=$PWD/tools/sanitize_targets.cmake \
#         -DTARVEX_SANITIZE=address,undefined "-DTARVEX_SANITIZE_FLAGS=-fno-sanitize-recover=undefined;-O0" \
#         "-DTARVEX_SANITIZE_TARGETS=mainwindow;mainwindow_tests"
#   cmake --build build-asanwin -j2 --target mainwindow_tests
# -O0 keeps the instrumented compiles short (ASan at -O2 over the window code takes minutes a file). With
# ThreadSanitizer, synchronisation done by atomics inside an uninstrumented library is not seen: a report whose
# other side lies in such a library needs a look before it is believed (mutexes and condition variables are seen).
function(tarvex_sanitize_targets)
  foreach(target IN LISTS TARVEX_SANITIZE_TARGETS)
    target_compile_options(${target} PRIVATE -fsanitize=${TARVEX_SANITIZE} -fno-omit-frame-pointer
                                             ${TARVEX_SANITIZE_FLAGS})
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "STATIC_LIBRARY")
      # Whatever links the library links the sanitizer's runtime.
      target_link_options(${target} INTERFACE -fsanitize=${TARVEX_SANITIZE})
    else()
      target_link_options(${target} PRIVATE -fsanitize=${TARVEX_SANITIZE})
    endif()
  endforeach()
endfunction()
if(TARVEX_SANITIZE AND TARVEX_SANITIZE_TARGETS)
  cmake_language(DEFER CALL tarvex_sanitize_targets)
endif()
