# Per-target defaults: warnings everywhere, sanitizers when asked for.
function(qv_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QV_SANITIZE)
    target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()
