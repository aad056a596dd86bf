# Install layout: PREFIX/lib/dotmorph holds the program and its Img/, PREFIX/bin/dotmorph and
# PREFIX/libexec/xscreensaver/dotmorph link to it, and the menu entry, the icon, the AppStream
# metainfo, the manual page and the screen saver's settings entry go under PREFIX/share.
set(DM_LIBDIR lib/dotmorph)

install(TARGETS dotmorph RUNTIME DESTINATION ${DM_LIBDIR})
# The pictures beside the program; the folder is made even when there are none yet.
file(GLOB DM_INSTALL_PICTURES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Img/*.bmp)
install(DIRECTORY DESTINATION ${DM_LIBDIR}/Img)
if(DM_INSTALL_PICTURES)
  install(FILES ${DM_INSTALL_PICTURES} DESTINATION ${DM_LIBDIR}/Img)
endif()

# The program finds Img/ through /proc/self/exe, which names the link's target.
install(CODE "
  set(dm_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(MAKE_DIRECTORY \"\${dm_bin}\")
  message(STATUS \"Installing: \${dm_bin}/dotmorph -> ../${DM_LIBDIR}/dotmorph\")
  file(CREATE_LINK ../${DM_LIBDIR}/dotmorph \"\${dm_bin}/dotmorph\" SYMBOLIC)
")

# The program as an XScreenSaver hack (--root): a link where Debian's XScreenSaver looks for
# hacks when the prefix is /usr, and its entry for the settings dialog.
install(CODE "
  set(dm_hacks \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/libexec/xscreensaver\")
  file(MAKE_DIRECTORY \"\${dm_hacks}\")
  message(STATUS \"Installing: \${dm_hacks}/dotmorph -> ../../${DM_LIBDIR}/dotmorph\")
  file(CREATE_LINK ../../${DM_LIBDIR}/dotmorph \"\${dm_hacks}/dotmorph\" SYMBOLIC)
")
install(FILES ${CMAKE_SOURCE_DIR}/data/xscreensaver.xml DESTINATION share/xscreensaver/config
  RENAME dotmorph.xml)

install(FILES ${CMAKE_SOURCE_DIR}/data/dotmorph.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/dotmorph.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/data/dotmorph.metainfo.xml DESTINATION share/metainfo)
# The manual page names the project's version.
configure_file(${CMAKE_SOURCE_DIR}/data/dotmorph.1.in ${CMAKE_BINARY_DIR}/dotmorph.1 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dotmorph.1 DESTINATION share/man/man1)

# Installs into a fresh prefix and checks the layout, the link and the menu entry.
if(DOTMORPH_TESTS)
  add_test(NAME install_layout
    COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/install_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
endif()
