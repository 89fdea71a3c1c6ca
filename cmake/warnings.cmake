# The same warnings with either compiler; MSVC reads the sources as UTF-8
# (they hold Chinese texts) and says which C++ it speaks.
function(skiff_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /utf-8 /Zc:__cplusplus)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra)
    endif()
endfunction()
