# provider_program(<target>)
# How a provider program is linked: a provider starts for every Terraform
# walk, so start-up time and memory count. OpenSSL and zlib go in statically
# (see plugin/CMakeLists.txt), and relative relocations are packed, which
# shrinks the tables the loader walks and the pages it dirties. Still PIE.
# The generated client defines every command; sections no call reaches are
# dropped.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" LINKER_PACKS_RELATIVE_RELOCS)

function(provider_program target)
  set_target_properties(${target} PROPERTIES PLUGIN_STATIC_OPENSSL ON)
  target_link_options(${target} PRIVATE "-Wl,--gc-sections")
  if(LINKER_PACKS_RELATIVE_RELOCS)
    target_link_options(${target} PRIVATE "-Wl,-z,pack-relative-relocs")
  endif()
endfunction()
