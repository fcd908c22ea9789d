# The Python interpreter of the module and the Python tests. Debian installs numpy and
# MNE-Python for the system interpreter; a python3 found earlier on PATH (pyenv, a virtual
# environment) may lack them, so then the system's one is taken. Give -DPython3_EXECUTABLE=...
# to choose another.
if(NOT DEFINED Python3_EXECUTABLE AND NOT WIN32)
  find_program(CORVANE_PATH_PYTHON3 NAMES python3)
  if(CORVANE_PATH_PYTHON3)
    execute_process(COMMAND ${CORVANE_PATH_PYTHON3} -c "import numpy"
                    RESULT_VARIABLE _corvane_no_numpy OUTPUT_QUIET ERROR_QUIET)
    if(_corvane_no_numpy AND EXISTS /usr/bin/python3)
      set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python interpreter")
    endif()
  endif()
endif()
