# Two ways to build faster, each off unless asked for:
#  - DQ_PCH: precompiled headers (Qt, GoogleTest and the standard containers) for the shell
#    libraries and the test programs; the test programs of one kind share one. test.sh uses it
#    for the sanitizer build. Not with -O2 and GCC 12: there the precompiled header brings a
#    false -Warray-bounds.
#  - DQ_UNITY_BUILD: the libraries of the two programs compiled a few sources at a time (unity
#    build); run.sh's first build uses it. Its compile database names the batches rather than
#    the sources, so clang-tidy reads a tree configured without it (scripts/lint.sh).
option(DQ_PCH "Precompiled headers for the shell libraries and the tests" OFF)
option(DQ_UNITY_BUILD "Compile the programs' libraries as unity builds" OFF)

# The standard headers most sources include. Nothing that brings stream manipulators or
# other overloads a source does not ask for: the header would change which overload wins.
set(DQ_PCH_STD_HEADERS <algorithm> <cstdint> <functional> <map> <memory> <optional> <set>
    <stdexcept> <string> <string_view> <utility> <vector>)

# dq_precompile_headers(TARGET HEADER...): TARGET gets a precompiled header of HEADER...
function(dq_precompile_headers target)
  if(DQ_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# dq_share_precompiled_headers(TARGET KIND HEADER...): the first target of KIND makes a
# precompiled header of HEADER..., the others of that kind use it. They must be compiled
# with the same flags and definitions the header depends on.
function(dq_share_precompiled_headers target kind)
  if(NOT DQ_PCH)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY DQ_PCH_OWNER_${kind})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    set_property(GLOBAL PROPERTY DQ_PCH_OWNER_${kind} ${target})
  endif()
endfunction()

# dq_unity_build(TARGET...): the targets compile their sources in batches.
function(dq_unity_build)
  if(DQ_UNITY_BUILD)
    set_target_properties(${ARGN} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()
