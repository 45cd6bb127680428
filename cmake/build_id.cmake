# Writes the build identification source: the version and, in a git checkout, the commit.
set(COMMIT "")
if(GIT_EXECUTABLE AND EXISTS ${SOURCE_DIR}/.git)
  # rev-parse only reads: it never takes the index lock that a commit beside us may hold.
  execute_process(
    COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
    WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE COMMIT
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
endif()
if(COMMIT)
  set(BUILD_ID "refolder ${VERSION} commit ${COMMIT}")
else()
  set(BUILD_ID "refolder ${VERSION}")
endif()
# configure_file leaves an unchanged file alone, so nothing is rebuilt when the commit stays.
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
