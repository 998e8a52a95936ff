# What `cmake --install` puts in place for kvx itself: the program, the
# archiver commands it calls with ZIP=ON, its manual page, its documentation
# with the bundled example, and bash completion for all three programs. The
# companion programs install their own files from their folders.
install(TARGETS kvx RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# pkzip and pkunzip stand-ins that run Info-ZIP's zip and unzip; they are
# kvx's own helpers, so they live in its own folder, off the PATH.
install(PROGRAMS contrib/pkzip contrib/pkunzip
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kvx)

install(FILES docs/man/kvx.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES README.md packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README links to docs/ beside it.
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        PATTERN man EXCLUDE)
# The example's files, without the scripts that render its pictures from a
# source tree.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        PATTERN render-strip.sh EXCLUDE PATTERN render-gif.sh EXCLUDE)

install(FILES packaging/kvx.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME kvx)
# The same file completes the companion programs: bash-completion loads it
# by the name of the command being completed.
if(NOT WIN32)
  foreach(program kvx-run kvx-check)
    install(CODE "file(CREATE_LINK kvx
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/bash-completion/completions/${program}\"
      SYMBOLIC)")
  endforeach()
endif()
