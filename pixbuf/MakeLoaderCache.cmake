# cmake -DQUERY=... -DSYSTEM_LOADERS=DIR -DLOADER=FILE -DOUT=FILE [-DPRELOAD=LIB] -P
# Writes a gdk-pixbuf loader cache naming LOADER and the loaders of DIR.
file(GLOB system_loaders ${SYSTEM_LOADERS}/*.so)
set(environment "")
if(PRELOAD)
  set(environment ${CMAKE_COMMAND} -E env LD_PRELOAD=${PRELOAD} ASAN_OPTIONS=detect_leaks=0)
endif()
execute_process(COMMAND ${environment} ${QUERY} ${LOADER} ${system_loaders}
                OUTPUT_VARIABLE cache ERROR_VARIABLE problems RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT cache MATCHES "\"flic\"")
  message(FATAL_ERROR "gdk-pixbuf-query-loaders did not take ${LOADER} (${status}): ${problems}")
endif()
file(WRITE ${OUT} "${cache}")
