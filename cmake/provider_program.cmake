# provider_program(<target>)
# How a provider program is linked: a provider starts for every Terraform
# walk, so start-up time and memory count. OpenSSL and zlib go in statically
# (see plugin/CMakeLists.txt), and relative relocations are packed, which
# shrinks the tables the loader walks and the pages it dirties. Still PIE.
# The generated client defines every command; sections no call reaches are
# dropped.
#
# The code a start runs (static initialisers, OpenSSL, gRPC's server, the
# schema, shutdown) is gathered at the front of the program's text by
# cmake/startup_order.ld. The kernel maps a program's text in 64 KiB windows
# around each page first run; scattered through 12 MiB, that code would map
# most of it; it also marks the code's bounds, so that the program maps it in
# one call at its first constructor (plugin/transport/early_start.h).
# scripts/startup-order.sh rewrites the list from a traced start. The
# linker ignores names that a build lacks, so a stale list costs some
# start-up time and memory without failing the link:
# scripts/startup_order_check.py names them from the link maps in a warning
# (the startup_order_patterns test, and scripts/bench.sh, whose start-up
# benchmark shows what they cost).
#
# The list names functions, not files: a Release build (what operators
# install, and what the list is traced from) gives every function a section
# of its own, so a pattern holds whichever batch (unity build) a file lands
# in, and a file's functions that a start does not run stay out. Other
# builds link with the list too; the patterns they lack are ignored.
#
# PROVIDER_LINK_MAP writes <program>.map beside each program, with mangled
# names, for those scripts.
add_compile_options($<$<CONFIG:Release>:-ffunction-sections>)
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" LINKER_PACKS_RELATIVE_RELOCS)
option(PROVIDER_LINK_MAP "Write a link map beside each provider program" OFF)
set(PROVIDER_STARTUP_ORDER ${CMAKE_CURRENT_LIST_DIR}/startup_order.ld)

function(provider_program target)
  set_target_properties(${target} PROPERTIES PLUGIN_STATIC_OPENSSL ON)
  target_link_options(${target} PRIVATE "-Wl,--gc-sections")
  if(LINKER_PACKS_RELATIVE_RELOCS)
    target_link_options(${target} PRIVATE "-Wl,-z,pack-relative-relocs")
  endif()
  if(EXISTS ${PROVIDER_STARTUP_ORDER})
    target_link_options(${target} PRIVATE "-Wl,-T,${PROVIDER_STARTUP_ORDER}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROVIDER_STARTUP_ORDER})
  endif()
  if(PROVIDER_LINK_MAP)
    target_link_options(${target} PRIVATE "-Wl,-Map=$<TARGET_FILE:${target}>.map" "-Wl,--no-demangle")
  endif()
endfunction()
