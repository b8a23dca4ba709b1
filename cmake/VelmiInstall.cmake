# Install rules, with GNUInstallDirs paths: the program in bin/, its package (assets with their licences
# and the descriptor) in share/velmi/, the documents and licences in share/doc/velmi/, the desktop entry,
# the AppStream metainfo, the icons and the manual page under share/. The installed program finds its
# package relative to itself (bin/../share/velmi).
set(VELMI_APP_ID com.orvale.velmi)
set(VELMI_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(VELMI_INSTALL_PKGDIR ${CMAKE_INSTALL_DATADIR}/velmi)

# The release date of the metainfo is the project's, fixed here with the version.
set(VELMI_RELEASE_DATE 2026-12-24)
configure_file(${VELMI_PACKAGING_DIR}/${VELMI_APP_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/${VELMI_APP_ID}.metainfo.xml @ONLY)

# The changelog and the manual page go compressed, reproducibly (no name, no time stamp).
set(velmi_gz)
foreach(pair "changelog|changelog.gz" "velmi.6|velmi.6.gz")
    string(REPLACE "|" ";" pair ${pair})
    list(GET pair 0 src)
    list(GET pair 1 out)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${out}
                       COMMAND gzip -9nc ${VELMI_PACKAGING_DIR}/${src} > ${PROJECT_BINARY_DIR}/${out}
                       DEPENDS ${VELMI_PACKAGING_DIR}/${src} VERBATIM)
    list(APPEND velmi_gz ${PROJECT_BINARY_DIR}/${out})
endforeach()
add_custom_target(velmi_packaging_files ALL DEPENDS ${velmi_gz})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(TARGET velmi)
    install(TARGETS velmi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets DESTINATION ${VELMI_INSTALL_PKGDIR}
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${PROJECT_BINARY_DIR}/velmi-app.xml DESTINATION ${VELMI_INSTALL_PKGDIR})

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${VELMI_PACKAGING_DIR}/copyright
              ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB velmi_docs ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${velmi_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/licenses/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/licenses
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${PROJECT_SOURCE_DIR}/assets/fonts/OFL.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/licenses
        RENAME OFL-1.1-font.txt)

install(FILES ${VELMI_PACKAGING_DIR}/${VELMI_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/${VELMI_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VELMI_PACKAGING_DIR}/icons/scalable/${VELMI_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256 512)
    install(FILES ${VELMI_PACKAGING_DIR}/icons/${size}x${size}/${VELMI_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/velmi.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
