# Libraries that Debian describes through pkg-config and vcpkg (on Windows)
# through CMake packages. Either way the build links skiff::brotlienc,
# skiff::brotlidec, skiff::exiv2 and skiff::webp.
if(WIN32)
    find_package(unofficial-brotli CONFIG REQUIRED)
    find_package(exiv2 CONFIG REQUIRED)
    find_package(WebP CONFIG REQUIRED)
    add_library(skiff::webp INTERFACE IMPORTED)
    target_link_libraries(skiff::webp INTERFACE WebP::webp WebP::libwebpmux WebP::webpdemux)
    add_library(skiff::brotlienc INTERFACE IMPORTED)
    target_link_libraries(skiff::brotlienc INTERFACE unofficial::brotli::brotlienc)
    add_library(skiff::brotlidec INTERFACE IMPORTED)
    target_link_libraries(skiff::brotlidec INTERFACE unofficial::brotli::brotlidec)
    # HTTP requests to the upload server are read with Node's http-parser.
    find_package(unofficial-http-parser CONFIG REQUIRED)
    add_library(skiff::http_parser INTERFACE IMPORTED)
    target_link_libraries(skiff::http_parser INTERFACE unofficial::http_parser::http_parser)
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
    # WebP is written with libwebp itself, into its YUV planes directly;
    # animations are read with libwebpdemux and written with libwebpmux's encoder.
    pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpmux libwebpdemux)
    # HTTP requests to the upload server are read with Node's http-parser
    # (libhttp-parser-dev), which has no pkg-config file.
    find_path(HTTP_PARSER_INCLUDE_DIR http_parser.h REQUIRED)
    find_library(HTTP_PARSER_LIBRARY http_parser REQUIRED)
    add_library(skiff::http_parser UNKNOWN IMPORTED)
    set_target_properties(skiff::http_parser PROPERTIES
        IMPORTED_LOCATION ${HTTP_PARSER_LIBRARY} INTERFACE_INCLUDE_DIRECTORIES ${HTTP_PARSER_INCLUDE_DIR})
    add_library(skiff::brotlienc ALIAS PkgConfig::BROTLIENC)
    add_library(skiff::brotlidec ALIAS PkgConfig::BROTLIDEC)
    add_library(skiff::exiv2 ALIAS PkgConfig::EXIV2)
    add_library(skiff::webp ALIAS PkgConfig::WEBP)
endif()
