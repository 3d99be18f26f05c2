# Warnings for the project's own targets only; consumers never inherit them.
function(varnholt_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(VARNHOLT_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
