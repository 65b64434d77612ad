# cmake -DFILE=... -DPART=... -P ContainsText.cmake: fails unless FILE holds
# the text of PART, byte for byte.
file(READ "${FILE}" whole)
file(READ "${PART}" part)
string(FIND "${whole}" "${part}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${FILE} does not hold the text of ${PART}")
endif()
