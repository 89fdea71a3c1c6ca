# Installation layout and the Debian package: `cmake --build --preset default
# --target package` writes build/skiff_<version>_<arch>.deb with the
# executable, the desktop entry, the icons in the hicolor theme and the
# AppStream record. Library dependencies are read from the executable by
# dpkg-shlibdeps; what Skiff loads at run time without linking it is named here.
include(GNUInstallDirs)

install(TARGETS skiff RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(SKIFF_APP_ID dev.skiff.Skiff)
install(FILES resources/linux/${SKIFF_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# "Upload with Skiff" in file managers: a Dolphin service menu (read from
# here by KIO 5.85 and later), and a Nautilus script, which Nautilus only
# reads from the user's own folder: the README says how to link it there.
install(PROGRAMS resources/linux/file-managers/${SKIFF_APP_ID}.upload.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus)
install(PROGRAMS "resources/linux/file-managers/Upload with Skiff" DESTINATION ${CMAKE_INSTALL_DATADIR}/skiff/nautilus-scripts)
foreach(size 16 32 48 64 128 256)
    install(FILES resources/icons/skiff-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME ${SKIFF_APP_ID}.png)
endforeach()
install(FILES resources/icons/skiff.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME ${SKIFF_APP_ID}.svg)

configure_file(resources/linux/${SKIFF_APP_ID}.metainfo.xml.in
    ${CMAKE_CURRENT_BINARY_DIR}/${SKIFF_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${SKIFF_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

include(cmake/notices.cmake)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/skiff)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skiff)
set(CPACK_PACKAGE_VENDOR "The Skiff developers")
set(CPACK_PACKAGE_CONTACT "The Skiff developers <developers@skiff.dev>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Upload files to S3-compatible cloud storage")
set(CPACK_PACKAGE_DESCRIPTION
    "Skiff uploads files, folders, clipboard pictures and typed text to S3-compatible object storage, Cloudflare R2 first, shows every item's progress and copies the links of what was uploaded.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY skiff)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the web view's
# helper process, the WebP reader, the Secret Service client the keychain
# opens, and xdg-open, through which links open in the user's browser.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6webenginecore6-bin, qt6-image-formats-plugins, libsecret-1-0, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager")
set(CPACK_STRIP_FILES ON)
include(CPack)
