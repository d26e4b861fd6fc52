# Compile options every target of the project links: warnings, and strict
# floating point so that each tuning word is evaluated exactly as written.
add_library(zarrikon_options INTERFACE)
target_compile_options(zarrikon_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
  # No fused multiply-add: the synthesizer sees the last bit of every word.
  -ffp-contract=off)
if(ZARRIKON_WERROR)
  target_compile_options(zarrikon_options INTERFACE -Werror)
endif()
