# Copies SOURCE to TARGET unless TARGET is there already: what the user keeps in the program's
# folder is never overwritten by a build.
if(NOT EXISTS "${TARGET}")
  configure_file("${SOURCE}" "${TARGET}" COPYONLY)
endif()
