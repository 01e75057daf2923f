# The temporary folder every test runs with (TMPDIR): `cmake -DDIR=... -DMODE=setup -P tmpdir.cmake`
# empties it before the tests, MODE=check fails when a test left anything in it.
if(MODE STREQUAL "setup")
  file(REMOVE_RECURSE "${DIR}")
  file(MAKE_DIRECTORY "${DIR}")
elseif(MODE STREQUAL "check")
  file(GLOB left LIST_DIRECTORIES true "${DIR}/*" "${DIR}/.*")
  if(left)
    list(JOIN left "\n  " listed)
    message(FATAL_ERROR "tests left these behind in their temporary folder:\n  ${listed}")
  endif()
else()
  message(FATAL_ERROR "tmpdir.cmake: MODE must be setup or check")
endif()
