# Lays the runnable program out in TRIVOLA_STAGE_DIR: the program, trivola-cli beside it, and the
# delivered database, created when absent and never overwritten (it holds the club's data).
set_target_properties(trivola PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TRIVOLA_STAGE_DIR})
add_custom_target(stage ALL
    COMMAND ${CMAKE_COMMAND}
        -DCREATEDB=$<TARGET_FILE:trivola-createdb>
        -DDATABASE=${TRIVOLA_STAGE_DIR}/DataBase/DB_TRIVOLA.FDB
        -P ${PROJECT_SOURCE_DIR}/cmake/StageDatabase.cmake
    DEPENDS trivola trivola-cli trivola-createdb
    COMMENT "Laying out ${TRIVOLA_STAGE_DIR}"
    VERBATIM)
