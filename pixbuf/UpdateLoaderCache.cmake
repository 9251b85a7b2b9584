# Run at install: brings the loader cache up to date.
# - Into gdk-pixbuf's own prefix: gdk-pixbuf-query-loaders --update-cache,
#   as the distribution's packages do.
# - Into another prefix: a cache of its own beside the loader folder, naming
#   the system's loaders and this one; point GDK_PIXBUF_MODULE_FILE at it.
# The MIME database under the prefix is compiled again in both cases.
# - With DESTDIR (a package being made): nothing; the package's install
#   trigger updates the cache.
if(DEFINED ENV{DESTDIR} AND NOT "$ENV{DESTDIR}" STREQUAL "")
  message(STATUS "DESTDIR set: run ${FLIC_QUERY_LOADERS} --update-cache on the target system")
  return()
endif()
set(loader_dir "${CMAKE_INSTALL_PREFIX}/${FLIC_LOADER_DESTINATION}")
execute_process(COMMAND update-mime-database "${CMAKE_INSTALL_PREFIX}/${FLIC_MIME_DESTINATION}"
                RESULT_VARIABLE mime_status)
if(NOT mime_status EQUAL 0)
  message(WARNING "update-mime-database ${CMAKE_INSTALL_PREFIX}/${FLIC_MIME_DESTINATION} failed")
endif()
if(CMAKE_INSTALL_PREFIX STREQUAL FLIC_SYSTEM_PREFIX)
  execute_process(COMMAND ${FLIC_QUERY_LOADERS} --update-cache RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(WARNING "${FLIC_QUERY_LOADERS} --update-cache failed; run it as root")
  endif()
  return()
endif()
file(GLOB system_loaders ${FLIC_SYSTEM_LOADERS}/*.so)
execute_process(COMMAND ${FLIC_QUERY_LOADERS} ${loader_dir}/libpixbufloader-flic.so
                        ${system_loaders}
                OUTPUT_VARIABLE cache RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT cache MATCHES "\"flic\"")
  message(WARNING "${FLIC_QUERY_LOADERS} did not take the FLIC loader")
  return()
endif()
get_filename_component(cache_file "${loader_dir}/../loaders.cache" ABSOLUTE)
file(WRITE "${cache_file}" "${cache}")
message(STATUS "Loader cache: ${cache_file} (GDK_PIXBUF_MODULE_FILE=${cache_file})")
