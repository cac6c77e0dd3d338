# Warnings for our own targets (not for third-party headers).
add_library(dq_warnings INTERFACE)
target_compile_options(dq_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(DQ_WERROR)
  target_compile_options(dq_warnings INTERFACE -Werror)
endif()
if(DQ_FUZZ)
  # Coverage for the fuzzers in every library they reach; sanitizers catch what they find.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(DQ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
