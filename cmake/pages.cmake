# Builds the pages with Vite and turns them into a C++ source of Brotli-compressed
# files. npm ci runs when the lock file changes; Vite runs when a page source changes.
find_program(NPM npm REQUIRED)

set(SKIFF_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
set(SKIFF_PAGES_DIR ${CMAKE_BINARY_DIR}/pages)
set(SKIFF_PAGES_CPP ${CMAKE_BINARY_DIR}/generated/embedded_pages.cpp)

# Every page source except installed packages and build output.
file(GLOB SKIFF_UI_TOP CONFIGURE_DEPENDS ${SKIFF_UI_DIR}/*)
set(SKIFF_UI_SOURCES)
foreach(entry IN LISTS SKIFF_UI_TOP)
    get_filename_component(name ${entry} NAME)
    if(name STREQUAL "node_modules" OR name STREQUAL "dist" OR name MATCHES "^\\.")
        continue()
    endif()
    if(IS_DIRECTORY ${entry})
        file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${entry}/*)
        list(APPEND SKIFF_UI_SOURCES ${nested})
    else()
        list(APPEND SKIFF_UI_SOURCES ${entry})
    endif()
endforeach()

add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/pages-npm-ci.stamp
    COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/pages-npm-ci.stamp
    DEPENDS ${SKIFF_UI_DIR}/package.json ${SKIFF_UI_DIR}/package-lock.json
    WORKING_DIRECTORY ${SKIFF_UI_DIR}
    COMMENT "Installing page packages (npm ci)"
    VERBATIM)

add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/pages-vite.stamp
    COMMAND ${NPM} exec --no -- vite build --logLevel warn --outDir ${SKIFF_PAGES_DIR} --emptyOutDir
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/pages-vite.stamp
    # The About panel reads the version and license from CMakeLists.txt and the components from the table.
    DEPENDS ${CMAKE_BINARY_DIR}/pages-npm-ci.stamp ${SKIFF_UI_SOURCES}
            ${CMAKE_SOURCE_DIR}/CMakeLists.txt ${CMAKE_SOURCE_DIR}/resources/third_party.tsv
    WORKING_DIRECTORY ${SKIFF_UI_DIR}
    COMMENT "Building pages (vite)"
    VERBATIM)

add_executable(embed_pages cmake/embed_pages.cpp)
target_link_libraries(embed_pages PRIVATE skiff::brotlienc)

add_custom_command(
    OUTPUT ${SKIFF_PAGES_CPP}
    COMMAND embed_pages ${SKIFF_PAGES_DIR} ${SKIFF_PAGES_CPP}
    DEPENDS embed_pages ${CMAKE_BINARY_DIR}/pages-vite.stamp
    COMMENT "Embedding pages"
    VERBATIM)

# Targets in other folders cannot see this folder's custom commands; they depend on this target instead.
add_custom_target(skiff_pages DEPENDS ${SKIFF_PAGES_CPP})
