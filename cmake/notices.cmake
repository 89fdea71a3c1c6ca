# Writes build/copyright, the Debian machine-readable copyright file: Skiff's
# own license, then every component of resources/third_party.tsv with its
# license. Component paragraphs name a component ("debian:libcurl4",
# "vcpkg:curl", "npm:preact") where a source file pattern would stand.
set(SKIFF_THIRD_PARTY ${CMAKE_CURRENT_SOURCE_DIR}/resources/third_party.tsv)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SKIFF_THIRD_PARTY})

set(notices "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Skiff
Upstream-Contact: The Skiff developers <developers@skiff.dev>
Comment: The paragraphs after the first list the libraries Skiff links or loads
 (debian: the Linux package's dependencies; vcpkg: the Windows build's ports)
 and the npm packages bundled into its pages, each with its license. Their full
 copyright notices are in /usr/share/doc/<package>/copyright for the Debian
 packages and in each project's own distribution for the others.

Files: *
Copyright: The Skiff developers
License: ${SKIFF_LICENSE}
 This program is free software: you can redistribute it and/or modify it under
 the terms of the GNU General Public License as published by the Free Software
 Foundation, either version 3 of the License, or (at your option) any later
 version.
 .
 On Debian systems, the complete text of the GNU General Public License
 version 3 can be found in /usr/share/common-licenses/GPL-3.
")
file(STRINGS ${SKIFF_THIRD_PARTY} rows ENCODING UTF-8 REGEX "^[^#]")
foreach(row IN LISTS rows)
    string(REPLACE "\t" ";" fields "${row}")
    list(GET fields 0 kind)
    list(GET fields 1 name)
    list(GET fields 2 license)
    list(GET fields 3 holders)
    string(APPEND notices "\nFiles: ${kind}:${name}\nCopyright: ${holders}\nLicense: ${license}\n")
endforeach()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright "${notices}")
