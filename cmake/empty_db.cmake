# cmake -DSRC=database -DOUT=dir -DVERSION=ver -P empty_db.cmake
# The empty database the tool's create command starts from, as SQL text that the tool's
# script runner runs on the server (one batch, so one transaction): the files of database/
# in the order scripts/db-init runs them, without the script runner's GO lines.
# Its log names what it was made from. The folder of reference report templates is made
# beside it.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${OUT}/empty_db ${OUT}/report_refrence)
file(GLOB _updates ${SRC}/updates/*.sql)
file(GLOB _functions ${SRC}/functions/*.sql)
list(SORT _updates)
list(SORT _functions)
set(_files ${SRC}/schema.sql ${_updates} ${_functions} ${SRC}/reference_rows.sql ${SRC}/version.sql)
set(_dump "-- The program's empty database, version ${VERSION}.\n")
set(_log "The program's empty database, version ${VERSION}, made from:\n")
foreach(_f ${_files})
  file(READ ${_f} _text)
  # Twice: two GO lines in a row share the line break between them.
  foreach(_pass 1 2)
    string(REGEX REPLACE "\n[ \t]*[Gg][Oo][ \t\r]*\n" "\n" _text "\n${_text}")
  endforeach()
  string(APPEND _dump "${_text}\n")
  file(RELATIVE_PATH _name ${SRC} ${_f})
  string(APPEND _log "  ${_name}\n")
endforeach()
file(WRITE ${OUT}/empty_db/kolvar_empty_data.mdf "${_dump}")
file(WRITE ${OUT}/empty_db/kolvar_empty_log.ldf "${_log}")
