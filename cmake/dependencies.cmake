# Libraries that Debian describes through pkg-config and vcpkg (on Windows)
# through CMake packages. Either way the build links skiff::brotlienc,
# skiff::brotlidec and skiff::exiv2.
if(WIN32)
    find_package(unofficial-brotli CONFIG REQUIRED)
    find_package(exiv2 CONFIG REQUIRED)
    add_library(skiff::brotlienc INTERFACE IMPORTED)
    target_link_libraries(skiff::brotlienc INTERFACE unofficial::brotli::brotlienc)
    add_library(skiff::brotlidec INTERFACE IMPORTED)
    target_link_libraries(skiff::brotlidec INTERFACE unofficial::brotli::brotlidec)
    add_library(skiff::exiv2 INTERFACE IMPORTED)
    if(TARGET Exiv2::exiv2lib)
        target_link_libraries(skiff::exiv2 INTERFACE Exiv2::exiv2lib)
    else()
        target_link_libraries(skiff::exiv2 INTERFACE exiv2lib)
    endif()
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
    pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
    # Picture metadata is edited with exiv2, which rewrites the metadata
    # segments and leaves the compressed picture as it is.
    pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
    add_library(skiff::brotlienc ALIAS PkgConfig::BROTLIENC)
    add_library(skiff::brotlidec ALIAS PkgConfig::BROTLIDEC)
    add_library(skiff::exiv2 ALIAS PkgConfig::EXIV2)
endif()

# The same warnings with either compiler; MSVC reads the sources as UTF-8
# (they hold Chinese texts) and says which C++ it speaks.
function(skiff_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /utf-8 /Zc:__cplusplus)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra)
    endif()
endfunction()
