add_library(zarrikon_sanitizers INTERFACE)
if(ZARRIKON_SANITIZE)
  target_compile_options(zarrikon_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(zarrikon_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
if(ZARRIKON_SANITIZE_THREAD)
  if(ZARRIKON_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer do not go in one build")
  endif()
  # The tests that start threads run under it (ctest label "threads"), with
  # tests/tsan.supp for what lies wholly inside Debian's uninstrumented Qt.
  target_compile_options(zarrikon_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(zarrikon_sanitizers INTERFACE -fsanitize=thread)
endif()
if(ZARRIKON_FUZZ)
  # Coverage for libFuzzer in every library; only the fuzz targets link its
  # main (-fsanitize=fuzzer).
  target_compile_options(zarrikon_sanitizers INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(zarrikon_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
target_link_libraries(zarrikon_options INTERFACE zarrikon_sanitizers)
