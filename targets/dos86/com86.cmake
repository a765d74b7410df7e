# The 8086 build: the same .COM programs from Open Watcom's 16-bit C++
# compiler, assembler and linker, when QUAYLINE_WATCOM (default: the
# environment's WATCOM) names an installation (README.md, "The 8086
# build"). add_com_program (targets/dos/com.cmake) calls
#   add_com86_program(NAME [KIT] SOURCES file... [INCLUDES dir...])
# for each program, which builds ${CMAKE_BINARY_DIR}/dos86/NAME.COM (and
# NAME.map) from the same sources and the runtime of both DOS builds:
# targets/dos/crt.cpp and dos_files.cpp, the 8086 start-up and interrupt
# call (crt0.asm) and machine layer (machine_dos86.cpp, which includes
# dos_files.cpp) of this folder, and
# src/rt/*.cpp; KIT adds targets/dos/kit.cpp and this folder's
# kit_entry.asm, other programs nokit.cpp. An assembly source FILE.S of the
# program stands for FILE.asm beside it, in this assembler's syntax; a
# program whose .S has no such twin is left to the 386 build. Every program
# is added to the target `dos86`, which is not part of `all`.
#
# Each file is compiled for the 8086, small model, for size, with
# targets/dos86/watcom.h forced in; the link (format dos com) starts with
# crt0.obj, which orders the segments of the one group, DGROUP.

get_property(_quayline_com86_probed GLOBAL PROPERTY QUAYLINE_COM86_PROBED)
if(NOT _quayline_com86_probed)
  set_property(GLOBAL PROPERTY QUAYLINE_COM86_PROBED TRUE)
  set(QUAYLINE_WATCOM "$ENV{WATCOM}" CACHE PATH "An Open Watcom installation: the 8086 build's compiler (README.md)")
  set(_available FALSE)
  if(QUAYLINE_WATCOM)
    set(_dirs ${QUAYLINE_WATCOM}/binl64 ${QUAYLINE_WATCOM}/binl ${QUAYLINE_WATCOM}/build/binbuild)
    find_program(QUAYLINE_WATCOM_WPP NAMES wpp bwpp PATHS ${_dirs} NO_DEFAULT_PATH)
    find_program(QUAYLINE_WATCOM_WASM NAMES wasm bwasm PATHS ${_dirs} NO_DEFAULT_PATH)
    find_program(QUAYLINE_WATCOM_WLINK NAMES wlink bwlink PATHS ${_dirs} NO_DEFAULT_PATH)
    find_program(QUAYLINE_WATCOM_WLIB NAMES wlib bwlib PATHS ${_dirs} NO_DEFAULT_PATH)
    find_path(QUAYLINE_WATCOM_INCLUDE stdint.h PATHS ${QUAYLINE_WATCOM}/h ${QUAYLINE_WATCOM}/bld/hdr/dos/h NO_DEFAULT_PATH)
    if(QUAYLINE_WATCOM_WPP AND QUAYLINE_WATCOM_WASM AND QUAYLINE_WATCOM_WLINK AND QUAYLINE_WATCOM_WLIB
       AND QUAYLINE_WATCOM_INCLUDE)
      set(_available TRUE)
    else()
      message(STATUS "8086 build skipped: no wpp, wasm, wlink, wlib or headers in ${QUAYLINE_WATCOM}")
    endif()
  else()
    message(STATUS "8086 build skipped: no Open Watcom installation (QUAYLINE_WATCOM or WATCOM)")
  endif()
  set(QUAYLINE_DOS86_AVAILABLE ${_available} CACHE INTERNAL "Open Watcom's tools found")
endif()

if(NOT TARGET dos86)
  add_custom_target(dos86)
endif()

# kit_numbers.inc for kit_entry.asm and kit_session.asm: the numbers of
# the headers the 386 build's assembly includes (the kit's rules and
# layout, the multiplex numbers, the register record and entry frame, the
# PC's and DOS's numbers) as equates.
function(_quayline_kit_numbers out)
  get_filename_component(root ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../.. ABSOLUTE)
  set(lines "; Made by the build from the kit's headers.\n")
  foreach(header ${root}/src/resident/kit_rules.h ${root}/targets/dos/kit_layout.h ${root}/src/resident/tsr_numbers.h
                 ${root}/src/machine/regs.h ${root}/src/machine/pc.h ${root}/targets/dos/entry_frame.h)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
    file(STRINGS ${header} defines REGEX "^#define [A-Z_0-9]+ +[0-9][0-9A-Fa-fx]*( |$)")
    foreach(define ${defines})
      string(REGEX REPLACE "^#define ([A-Z_0-9]+) +([0-9][0-9A-Fa-fx]*).*$" "\\1 equ \\2" line "${define}")
      string(APPEND lines "${line}\n")
    endforeach()
  endforeach()
  file(WRITE ${out} "${lines}")
endfunction()

function(add_com86_program name)
  cmake_parse_arguments(COM "KIT" "" "SOURCES;INCLUDES;DEFINES" ${ARGN})
  if(NOT QUAYLINE_DOS86_AVAILABLE)
    return()
  endif()
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  get_filename_component(root ${dir}/../.. ABSOLUTE)
  set(dos_dir ${root}/targets/dos)
  # Size, 8086 code, no stack checks, no default libraries; W367 (a
  # condition always true) is crt.cpp's test of the kit's exit routine,
  # which this build always links.
  set(cxxflags -zq -fr -0 -ms -os -s -zl -zls -zm -bt=dos -zastd=c++0x -w3 -we -wcd=367
      -i=${QUAYLINE_WATCOM_INCLUDE} -fi=${dir}/watcom.h -i=${root}/src -i=${dos_dir} -i=${dir})
  foreach(inc ${COM_INCLUDES})
    get_filename_component(inc ${inc} ABSOLUTE)
    list(APPEND cxxflags -i=${inc})
  endforeach()
  foreach(define ${COM_DEFINES})
    list(APPEND cxxflags -d${define})
    # This compiler folds no loop over a string: the form editor's types
    # one macro each as well (forms/field.h).
    if(define MATCHES "^FORM_FIELD_TYPES=(.+)$")
      string(LENGTH "${CMAKE_MATCH_1}" count)
      set(types "${CMAKE_MATCH_1}")
      math(EXPR last "${count} - 1")
      foreach(i RANGE ${last})
        string(SUBSTRING "${types}" ${i} 1 type)
        list(APPEND cxxflags -dFORM_FIELD_TYPE_${type}=1)
      endforeach()
    endif()
  endforeach()

  include(${root}/src/sources.cmake)
  set(sources ${dir}/crt0.asm ${dos_dir}/crt.cpp ${dir}/machine_dos86.cpp ${QUAYLINE_RT})
  if(COM_KIT)
    list(APPEND sources ${dos_dir}/kit.cpp ${dir}/kit_entry.asm ${dir}/kit_session.asm ${root}/src/resident/kit_rules.cpp)
  else()
    list(APPEND sources ${dir}/nokit.cpp)
  endif()
  foreach(source ${COM_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    if(source MATCHES "\\.S$")
      string(REGEX REPLACE "\\.S$" ".asm" twin ${source})
      if(NOT EXISTS ${twin})
        return()
      endif()
      set(source ${twin})
    endif()
    list(APPEND sources ${source})
  endforeach()

  string(TOLOWER ${name} target)
  set(target ${target}_com86)
  set(out_dir ${CMAKE_BINARY_DIR}/dos86)
  set(obj_dir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir)
  set(objects)
  set(seen)
  foreach(source ${sources})
    if(source IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${source})
    file(RELATIVE_PATH rel ${root} ${source})
    string(REGEX REPLACE "[/.]" "_" stem ${rel})
    set(object ${obj_dir}/${stem}.obj)
    if(source MATCHES "\\.asm$")
      set(compile ${QUAYLINE_WATCOM_WASM} -zq -0 -ms -i=${obj_dir} -i=${dir} -fo=${object} ${source})
      if(source STREQUAL ${dir}/crt0.asm AND COM_KIT)
        # The resident program's stack at load, from rt/startup.h.
        file(STRINGS ${root}/src/rt/startup.h stack_line REGEX "STARTUP_STACK_BYTES = [0-9]+")
        string(REGEX REPLACE ".*STARTUP_STACK_BYTES = ([0-9]+).*" "\\1" stack_bytes "${stack_line}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${root}/src/rt/startup.h)
        list(INSERT compile 1 -dSTARTUP_STACK=${stack_bytes})
        if(${root}/src/resident/startup.cpp IN_LIST COM_SOURCES)
          # The program that goes resident: no heap at load.
          list(INSERT compile 1 -dRESIDENT_HEAP=1)
        endif()
      endif()
      set(depends ${source} ${dir}/entry_frame.inc)
      if(source STREQUAL ${dir}/kit_entry.asm OR source STREQUAL ${dir}/kit_session.asm)
        list(APPEND depends ${obj_dir}/kit_numbers.inc)
      endif()
    else()
      set(compile ${QUAYLINE_WATCOM_WPP} ${cxxflags} -ad=${object}.d -fo=${object} ${source})
      set(depends ${source} ${dir}/watcom.h)
    endif()
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${obj_dir}
      COMMAND ${compile}
      DEPENDS ${depends}
      DEPFILE ${object}.d
      COMMENT "DOS 8086: compiling ${rel}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()

  if(COM_KIT)
    _quayline_kit_numbers(${obj_dir}/kit_numbers.inc)
  endif()

  # Every object but the start-up's goes into a library, so that the link
  # takes only the modules the program reaches (with their data, which
  # `eliminate` leaves alone), and of those only the functions it reaches.
  set(com ${out_dir}/${name}.COM)
  set(lib ${obj_dir}/${name}.lib)
  set(script ${obj_dir}/${name}.lnk)
  list(GET objects 0 startup)
  list(REMOVE_AT objects 0)
  # A KIT program's functions needed only until it goes resident move
  # behind the zero-initialised data (split_startup.py; NAME.startup beside
  # the .COM lists them), where the heap overlays them.
  set(split_steps)
  set(members)
  find_program(QUAYLINE_PYTHON NAMES python3 REQUIRED)
  if(COM_KIT)
    set(fixed ${startup})
    set(movable)
    foreach(object ${objects})
      if(object MATCHES "_asm\\.obj$")
        list(APPEND fixed ${object})
        list(APPEND members +${object})
      else()
        list(APPEND movable ${object})
        get_filename_component(base ${object} NAME)
        list(APPEND members +${obj_dir}/split/${base})
      endif()
    endforeach()
    set(split_steps COMMAND ${QUAYLINE_PYTHON} ${dir}/split_startup.py ${obj_dir}/split ${out_dir}/${name}.startup
        ${fixed} -- ${movable})
  else()
    foreach(object ${objects})
      list(APPEND members +${object})
    endforeach()
  endif()
  file(WRITE ${script} "format dos com
option quiet, map=${out_dir}/${name}.map, nodefaultlibs, eliminate, start=_cstart_
name ${com}
file ${startup}
library ${lib}
")
  add_custom_command(
    OUTPUT ${com}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${CMAKE_COMMAND} -E remove -f ${lib}
    ${split_steps}
    COMMAND ${QUAYLINE_WATCOM_WLIB} -q -n -b ${lib} ${members}
    COMMAND ${QUAYLINE_WATCOM_WLINK} @${script}
    COMMAND ${QUAYLINE_PYTHON} ${dir}/exe_header.py ${com} ${out_dir}/${name}.map ${root}/src/rt/heap.h
    DEPENDS ${startup} ${objects} ${script} ${dir}/split_startup.py ${dir}/exe_header.py
    COMMENT "DOS 8086: linking ${name}.COM"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${com})
  add_dependencies(dos86 ${target})
endfunction()
