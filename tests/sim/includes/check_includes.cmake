# What a file of the simulator may include (sim/README.md): "sim/..." headers,
# the shared records of include/ and the standard library; the bus and the
# machine also the kernel layer's "kernel/..." interfaces and the system's
# <sys/...>, <linux/...>, <unistd.h> and <sched.h> headers; the line chips also the
# register map they share with the line-chip API, "proslic/LineChipMap.h"; the
# DSPs' behaviour models also the signal-processing library's <spandsp.h>.
# Run as
#   cmake -DROOT=<tree> -P check_includes.cmake
# with ROOT the tree that holds sim/ and include/. Fails naming every include
# that breaks the rule.
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

get_filename_component(ROOT "${ROOT}" ABSOLUTE)
file(GLOB _records RELATIVE ${ROOT}/include ${ROOT}/include/*.h)
file(GLOB_RECURSE _files RELATIVE ${ROOT} ${ROOT}/sim/*.h ${ROOT}/sim/*.cpp)
list(SORT _files)
set(_broken "")
foreach(_f IN LISTS _files)
  set(_machine FALSE)
  if(_f MATCHES "^sim/(bus|machine)/")
    set(_machine TRUE)
  endif()
  set(_line FALSE)
  if(_f MATCHES "^sim/line/")
    set(_line TRUE)
  endif()
  set(_dsp FALSE)
  if(_f MATCHES "^sim/dsp/")
    set(_dsp TRUE)
  endif()
  file(STRINGS ${ROOT}/${_f} _lines REGEX "^[ \t]*#[ \t]*include")
  foreach(_l IN LISTS _lines)
    if(_l MATCHES "include[ \t]*\"([^\"]+)\"")
      set(_h ${CMAKE_MATCH_1})
      if(_h MATCHES "^sim/[^/]+\\.h$")
        continue()
      endif()
      if(_machine AND _h MATCHES "^kernel/")
        continue()
      endif()
      if(_line AND _h STREQUAL "proslic/LineChipMap.h")
        continue()
      endif()
      list(FIND _records ${_h} _at)
      if(NOT _at EQUAL -1)
        continue()
      endif()
    elseif(_l MATCHES "include[ \t]*<([^>]+)>")
      set(_h ${CMAKE_MATCH_1})
      # The standard library's headers: no folder, no extension.
      if(_h MATCHES "^[a-z_]+$")
        continue()
      endif()
      # The machine's clock thread also sets itself up and sleeps through the
      # system's own headers.
      if(_machine AND (_h MATCHES "^(sys|linux)/[a-z_]+\\.h$" OR _h STREQUAL "unistd.h" OR _h STREQUAL "sched.h"))
        continue()
      endif()
      if(_dsp AND (_h STREQUAL "spandsp.h" OR _h MATCHES "^spandsp/[a-z0-9_/]+\\.h$"))
        continue()
      endif()
    endif()
    list(APPEND _broken "${_f}: ${_l}")
  endforeach()
endforeach()

if(_broken)
  list(JOIN _broken "\n  " _text)
  message(FATAL_ERROR "includes a simulator file may not have:\n  ${_text}")
endif()
list(LENGTH _files _n)
message(STATUS "${_n} simulator files include only what they may")
