# Every target of ours links qm_warnings; third-party code keeps its own flags.
add_library(qm_warnings INTERFACE)
target_compile_options(qm_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wnull-dereference
  -Wimplicit-fallthrough -Werror=return-type)

option(QM_WERROR "Treat warnings as errors" ON)
if(QM_WERROR)
  target_compile_options(qm_warnings INTERFACE -Werror)
endif()
