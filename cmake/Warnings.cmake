# Warnings on, everywhere, for both compilers. Targets opt in with glimmerfall_warnings().
function(glimmerfall_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
