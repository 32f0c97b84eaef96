# `make package`: a Debian package, textreel_VERSION_ARCH.deb, of what
# `make install` installs, into /usr. dpkg-shlibdeps finds the packages of
# the libraries the programs link (Qt, utf8proc, libdeflate, the C++
# runtime), so that `apt install ./textreel_*.deb` brings them.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME textreel)
set(CPACK_PACKAGE_VENDOR "The Textreel developers")
set(CPACK_PACKAGE_CONTACT "The Textreel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "turn a text animation into a web page that plays it")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Textreel turns a text animation (frames of character art in a text file,\n\
an asciicast recording or a typescript) into a player page, an animated SVG\n\
for a README, JSON of the frames' cells, or the classic page. textreel is\n\
the command; deltareel and keyreel are the desktop programs.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package holds the programs without their debugging symbols.
set(CPACK_STRIP_FILES ON)
include(CPack)
