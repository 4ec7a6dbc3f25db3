# Lays the runnable program out in TRIVOLA_STAGE_DIR: the program, trivola-cli beside it, and the
# delivered database, created when absent and never overwritten (it holds the club's data).
set_target_properties(trivola PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TRIVOLA_STAGE_DIR})
if(CMAKE_CROSSCOMPILING)
  # A program built for another system cannot run here to make the database: the Windows build
  # takes the file the Linux build makes (scripts/build-windows), the same on both.
  add_custom_target(stage ALL DEPENDS trivola trivola-cli COMMENT "Laying out ${TRIVOLA_STAGE_DIR}")
else()
  add_custom_target(stage ALL
      COMMAND ${CMAKE_COMMAND}
          -DCREATEDB=$<TARGET_FILE:trivola-createdb>
          -DDATABASE=${TRIVOLA_STAGE_DIR}/DataBase/DB_TRIVOLA.FDB
          -P ${PROJECT_SOURCE_DIR}/cmake/StageDatabase.cmake
      DEPENDS trivola trivola-cli trivola-createdb
      COMMENT "Laying out ${TRIVOLA_STAGE_DIR}"
      VERBATIM)
endif()

# The ranking export's workbook, staged only where the program's folder has none yet: a club may
# have put the federation's own in its place.
add_custom_command(TARGET stage POST_BUILD
    COMMAND ${CMAKE_COMMAND}
        -DSOURCE=${PROJECT_SOURCE_DIR}/templates/ClassificaFiarc.xls
        -DTARGET=${TRIVOLA_STAGE_DIR}/ClassificaFiarc.xls
        -P ${PROJECT_SOURCE_DIR}/cmake/StageOnce.cmake
    VERBATIM)

# The report templates, staged the same way: a club may have adapted its envelopes or labels.
file(GLOB REPORT_TEMPLATES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/templates/reports/*.rep)
foreach(template ${REPORT_TEMPLATES})
  get_filename_component(name ${template} NAME)
  add_custom_command(TARGET stage POST_BUILD
      COMMAND ${CMAKE_COMMAND}
          -DSOURCE=${template}
          -DTARGET=${TRIVOLA_STAGE_DIR}/${name}
          -P ${PROJECT_SOURCE_DIR}/cmake/StageOnce.cmake
      VERBATIM)
endforeach()
# ... and the shipped ones again, always current, for "Ripristina modello originale".
foreach(template ${REPORT_TEMPLATES})
  add_custom_command(TARGET stage POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TRIVOLA_STAGE_DIR}/ModelliOriginali
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${template} ${TRIVOLA_STAGE_DIR}/ModelliOriginali/
      VERBATIM)
endforeach()
