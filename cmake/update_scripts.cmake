# cmake -DSRC=database -DOUT=dir -P update_scripts.cmake
# Lays out the database tool's update files from the files that create a database, each of
# which can run again on an existing one: the tool's update then brings an older database to
# the state a new one has. Files no source fills are left out (the tool skips missing ones).
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(COPY_FILE ${SRC}/update/001_dell_objects.sql ${OUT}/001_dell_objects.sql)
file(COPY_FILE ${SRC}/schema.sql ${OUT}/002_table.sql)
file(COPY_FILE ${SRC}/reference_rows.sql ${OUT}/4_extra.sql)
file(COPY_FILE ${SRC}/version.sql ${OUT}/11_ver.sql)
file(COPY_FILE ${SRC}/update/kolvar_sys_objs.sql ${OUT}/kolvar_sys_objs.sql)
# The functions, one batch per file, in name order.
file(GLOB _functions ${SRC}/functions/*.sql)
list(SORT _functions)
set(_all "")
foreach(_f ${_functions})
  file(READ ${_f} _text)
  string(APPEND _all "${_text}\nGO\n")
endforeach()
file(WRITE ${OUT}/009_all.sql "${_all}")
