# Run at install: the thumbnailer entry, naming flic where it is installed
# now (the prefix given to cmake --install, not the one configured), so that
# a file manager runs it from any prefix without a loader cache of its own:
# flic reads the file through the module beside it.
if(IS_ABSOLUTE "${FLIC_BINDIR}")
  set(FLIC_EXECUTABLE "${FLIC_BINDIR}/flic")
else()
  set(FLIC_EXECUTABLE "${CMAKE_INSTALL_PREFIX}/${FLIC_BINDIR}/flic")
endif()
configure_file("${FLIC_ENTRY_TEMPLATE}" "${FLIC_ENTRY_STAGING}/flic.thumbnailer" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${FLIC_THUMBNAILERS}" TYPE FILE
     FILES "${FLIC_ENTRY_STAGING}/flic.thumbnailer")
