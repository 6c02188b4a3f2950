# Flags shared by every target of the project.
#
# The arithmetic must be the same on every machine: no fused multiply-add and no reordering of floating point,
# so that every pixel and every sample comes out bit for bit the same.
add_library(vesperine_options INTERFACE)
target_compile_options(vesperine_options INTERFACE
    -ffp-contract=off -fno-fast-math
    -Wall -Wextra -Wpedantic -Wshadow
    $<$<BOOL:${VESPERINE_WERROR}>:-Werror>)
target_include_directories(vesperine_options INTERFACE ${PROJECT_SOURCE_DIR})
