# The Debian package, made by `cpack` in the build folder:
# kvx_<version>_<architecture>.deb. It holds everything that the install
# rules of every folder install, the companion programs' among them, so
# include this after every add_subdirectory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvx)
set(CPACK_PACKAGE_VENDOR "The KVX developers")
# The package's Maintainer field: whoever builds and hands out the package
# names themselves here (-DKVX_PACKAGE_MAINTAINER="Name <address>").
set(KVX_PACKAGE_MAINTAINER "The KVX developers <kvx@example.org>"
    CACHE STRING "Maintainer field of the Debian package: a name and a mail address")
set(CPACK_PACKAGE_CONTACT "${KVX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KVX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prepares the frame-by-frame rendering of an animation")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_LIST_DIR}/description.txt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The archiver commands of libexec/kvx run Info-ZIP's programs;
# bash-completion loads the completion file when a program is completed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zip, unzip, bash-completion")
# cpack finds the libraries through dpkg-shlibdeps (dpkg-dev) and file.
find_program(KVX_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(KVX_FILE file)
if(KVX_DPKG_SHLIBDEPS AND KVX_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # Without dpkg-dev the libraries a C++ program links are named by hand.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

# Compresses the manual pages and writes the changelog in the package's
# staging folder, as Debian packages have them.
set(KVX_PACKAGE_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(KVX_PACKAGE_MANDIR ${CMAKE_INSTALL_MANDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/stage.cmake.in ${CMAKE_BINARY_DIR}/kvx-stage.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/kvx-stage.cmake)

include(CPack)
