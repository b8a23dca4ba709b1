# Debian packages with CPack (`cpack -G DEB` in the build folder; scripts/package.sh makes both
# architectures). Dependencies come from dpkg-shlibdeps; a cross build names its target architecture.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmi)
set(CPACK_PACKAGE_VENDOR "Orvale")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Velmi developers <velmi@orvale.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture cards that teach children words in Chinese and English")
set(CPACK_PACKAGE_DESCRIPTION
    "Velmi shows picture cards of everyday words to young children, each with its\n"
    "Chinese and English word and a recording of both. It runs full screen on TV\n"
    "set-top boxes, driven by the remote (arrows, OK, Back, Menu, Home), and on\n"
    "touch screens. The package carries every picture, recording and animation\n"
    "(282 cards in 14 categories) and works offline.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Section education rather than games: lintian wants a package of section games to hold its program in
# /usr/games, and this one is in bin/.
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Mesa gives the GL renderer; without it SDL draws in software.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
if(CMAKE_CROSSCOMPILING)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64)$")
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
    endif()
endif()
include(CPack)
