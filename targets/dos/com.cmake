# Building tiny-model DOS .COM programs with g++ -m16 and ld.
#
#   include(<root>/targets/dos/com.cmake)
#   add_com_program(NAME [KIT] SOURCES file... [INCLUDES dir...])
#
# Builds ${CMAKE_BINARY_DIR}/dos/NAME.COM (and NAME.map, the link map,
# beside it) from the given C++ (.cpp) and assembly (.S, which must say
# .code16 itself) sources, plus the DOS runtime of targets/dos: start-up
# (crt0.S, crt.cpp), the machine layer (machine_dos.cpp, intr.S), the
# routines the compiler may call (libc.cpp) and the portable runtime
# (QUAYLINE_RT of src/sources.cmake). The program provides int program_main(int argc, char** argv)
# (declared in rt/startup.h); the runtime's globals (heap_base,
# psp_segment, ...) are set before it runs. KIT links the resident kit as
# well (kit.cpp, kit_entry.S, kit_session.S, src/resident/kit_rules.cpp) for programs that call tsr_*. src/ and
# targets/dos are on the include path; INCLUDES adds more.
#
# Every program has one calling convention, -mregparm=3: a function takes
# its first three integer arguments in EAX, EDX, ECX, and assembly that
# calls C++ or is called from it does the same (intr.S, kit_entry.S).
#
# A KIT program is built for size: -mrtd (the callee pops its stack
# arguments: assembly called with more than three arguments must too),
# size flags, link-time optimisation, and the
# code and data needed only until the program goes resident moved behind
# the zero-initialised data (com_split.sh), where the heap overlays them;
# NAME.startup beside the .COM lists them. The target is NAME_com in lower
# case (ortolans_com for ORTOLANS); every program is also added to the
# target `dos`, which is not part of `all`.
#
# -DQUAYLINE_DOS_LINE_TABLE=ON also writes NAME.elf for a KIT program: the
# same image with its line table (bench/dos-size --by-file reads it).
# -DQUAYLINE_DOS_DROP_FLAGS=<list> builds a KIT program without those of its
# size flags (bench/size-flags measures each one that way).
#
# Where `g++ -m16` or ld -m elf_i386 does not work, QUAYLINE_DOS_AVAILABLE
# is false and add_com_program does nothing. Where QUAYLINE_WATCOM (or
# WATCOM) names Open Watcom, it also builds the program for the 8086 into
# ${CMAKE_BINARY_DIR}/dos86 (../dos86/com86.cmake).

get_property(_quayline_com_probed GLOBAL PROPERTY QUAYLINE_COM_PROBED)
if(NOT _quayline_com_probed)
  set_property(GLOBAL PROPERTY QUAYLINE_COM_PROBED TRUE)
  find_program(QUAYLINE_DOS_CXX NAMES g++)
  find_program(QUAYLINE_DOS_LD NAMES ld ld.bfd)
  set(_available FALSE)
  if(QUAYLINE_DOS_CXX AND QUAYLINE_DOS_LD)
    set(_probe ${CMAKE_BINARY_DIR}/CMakeFiles/com_probe)
    file(MAKE_DIRECTORY ${_probe})
    file(WRITE ${_probe}/probe.cpp "int probe(int x) { return x + 1; }\n")
    execute_process(
      COMMAND ${QUAYLINE_DOS_CXX} -m16 -march=i386 -Os -ffreestanding -c ${_probe}/probe.cpp -o ${_probe}/probe.o
      RESULT_VARIABLE _compiled OUTPUT_QUIET ERROR_QUIET)
    if(_compiled EQUAL 0)
      execute_process(
        COMMAND ${QUAYLINE_DOS_LD} -m elf_i386 -r ${_probe}/probe.o -o ${_probe}/probe_linked.o
        RESULT_VARIABLE _linked OUTPUT_QUIET ERROR_QUIET)
      if(_linked EQUAL 0)
        set(_available TRUE)
      endif()
    endif()
  endif()
  set(QUAYLINE_DOS_AVAILABLE ${_available} CACHE INTERNAL "g++ -m16 and ld -m elf_i386 work")
  if(NOT QUAYLINE_DOS_AVAILABLE)
    message(STATUS "DOS .COM programs skipped: g++ -m16 or ld -m elf_i386 does not work here")
  endif()
endif()

if(NOT TARGET dos)
  if(QUAYLINE_DOS_AVAILABLE)
    add_custom_target(dos)
  else()
    add_custom_target(dos COMMAND ${CMAKE_COMMAND} -E echo "DOS programs skipped: g++ -m16 or ld -m elf_i386 missing")
  endif()
endif()

set(QUAYLINE_DOS_DROP_FLAGS "" CACHE STRING "Size flags of KIT programs to leave out (a list)")

include(${CMAKE_CURRENT_LIST_DIR}/../dos86/com86.cmake)

function(add_com_program name)
  # The same program for the 8086, where Open Watcom is named.
  add_com86_program(${name} ${ARGN})
  cmake_parse_arguments(COM "KIT" "" "SOURCES;INCLUDES;DEFINES" ${ARGN})
  if(NOT QUAYLINE_DOS_AVAILABLE)
    return()
  endif()
  set(dos_dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  get_filename_component(root ${dos_dir}/../.. ABSOLUTE)
  set(cxxflags
    -m16 -march=i386 -Oz -fomit-frame-pointer -malign-data=abi -fno-jump-tables -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie
    -fno-asynchronous-unwind-tables -nostdlib -std=c++17 -Wall -Wextra
    -fno-threadsafe-statics -fno-stack-protector -mpreferred-stack-boundary=2
    -ffunction-sections -fdata-sections)
  # The calling convention; for a KIT program it is also one of the size
  # flags below, so that bench/size-flags can measure a build without it
  # (which does not run: the assembly takes its arguments in registers).
  if(NOT COM_KIT)
    list(APPEND cxxflags -mregparm=3)
  endif()

  string(TOLOWER ${name} target)
  set(target ${target}_com)
  set(out_dir ${CMAKE_BINARY_DIR}/dos)
  set(obj_dir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir)
  include(${root}/src/sources.cmake)
  set(sources
    ${dos_dir}/crt0.S ${dos_dir}/crt.cpp ${dos_dir}/machine_dos.cpp ${dos_dir}/intr.S ${dos_dir}/libc.cpp
    ${QUAYLINE_RT} ${COM_SOURCES})
  if(COM_KIT)
    list(APPEND sources ${dos_dir}/kit.cpp ${dos_dir}/kit_entry.S ${dos_dir}/kit_session.S ${root}/src/resident/kit_rules.cpp)
  endif()

  foreach(define ${COM_DEFINES})
    list(APPEND cxxflags -D${define})
  endforeach()

  set(include_flags -I${root}/src -I${dos_dir})
  foreach(dir ${COM_INCLUDES})
    get_filename_component(dir ${dir} ABSOLUTE)
    list(APPEND include_flags -I${dir})
  endforeach()

  if(COM_KIT)
    # Size flags. Most keep values in registers instead of the stack, where
    # -m16's 32-bit addressing costs two prefixes and a SIB byte an access;
    # -mrtd has the callee pop its stack arguments. bench/size-flags builds
    # the program with each one left out (QUAYLINE_DOS_DROP_FLAGS) and
    # prints what it saves; bench/size-flags.md keeps the figures and the
    # compiler they were measured with. Run it again after a compiler
    # upgrade and before adding or dropping one.
    set(size_flags
      -mregparm=3 -mrtd -fno-ipa-sra -fno-caller-saves
      -fno-tree-coalesce-vars -fno-tree-forwprop -fno-tree-pta -fno-expensive-optimizations -fno-if-conversion
      -fno-tree-dse -fno-tree-ccp -fno-tree-tail-merge -fno-ipa-icf-functions -fno-ipa-reference
      -fno-move-loop-invariants -fno-shrink-wrap -fno-tree-loop-im -fno-tree-scev-cprop -fno-partial-inlining
      -fno-ipa-pure-const)
    foreach(flag ${QUAYLINE_DOS_DROP_FLAGS})
      if(NOT flag IN_LIST size_flags)
        message(FATAL_ERROR "QUAYLINE_DOS_DROP_FLAGS: ${flag} is not one of the size flags in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
      endif()
      list(REMOVE_ITEM size_flags ${flag})
    endforeach()
    list(APPEND cxxflags ${size_flags})
    if(QUAYLINE_DOS_LINE_TABLE)
      list(APPEND cxxflags -g)
    endif()
  endif()

  set(objects)
  set(native_objects)
  set(seen)
  foreach(source ${sources})
    get_filename_component(source ${source} ABSOLUTE)
    if(source IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${source})
    file(RELATIVE_PATH rel ${root} ${source})
    string(REGEX REPLACE "[/.]" "_" stem ${rel})
    set(object ${obj_dir}/${stem}.o)
    # libc.cpp stays out of link-time optimisation: the compiler calls its
    # routines on its own, after the optimiser decided what is used.
    set(lto_flags)
    if(COM_KIT AND source MATCHES "\\.cpp$" AND NOT source STREQUAL ${dos_dir}/libc.cpp)
      set(lto_flags -flto)
    else()
      list(APPEND native_objects ${object})
    endif()
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${obj_dir}
      COMMAND ${QUAYLINE_DOS_CXX} ${cxxflags} ${lto_flags} ${include_flags} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "DOS: compiling ${rel}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()

  set(com ${out_dir}/${name}.COM)
  # The link writes ELF, where --gc-sections drops what nothing reaches
  # (with OUTPUT_FORMAT(binary) it keeps every section); objcopy makes the
  # flat image of it.
  find_program(QUAYLINE_DOS_OBJCOPY NAMES objcopy)
  if(COM_KIT)
    # The optimised code comes out of the compiler's link as one object
    # (-save-temps keeps it); com_split.sh moves its start-up sections.
    # The object's name is GCC's: the link stops with the reason when the
    # compiler names it otherwise or splits the code into more than one.
    find_program(QUAYLINE_DOS_OBJDUMP NAMES objdump)
    set(lto_out ${obj_dir}/${name}.lto)
    set(code ${lto_out}.ltrans0.ltrans.o)
    set(split ${obj_dir}/${name}.split.o)
    # With QUAYLINE_DOS_LINE_TABLE, NAME.elf beside the .COM is the same
    # image with the line table of every byte (bench/dos-size --by-file).
    # Only the line table is kept of the debug sections: the rest refers to
    # the compile-time objects, which this link does not see.
    set(strip_steps)
    set(elf_steps)
    if(QUAYLINE_DOS_LINE_TABLE)
      set(strip_steps
        COMMAND ${QUAYLINE_DOS_OBJCOPY} -R .debug_info -R .debug_abbrev -R .debug_aranges -R .debug_frame
                -R .debug_loclists -R .debug_rnglists -R .debug_str ${code})
      set(elf_steps
        COMMAND ${QUAYLINE_DOS_LD} -m elf_i386 -T ${dos_dir}/com.ld --gc-sections --oformat elf32-i386
                -o ${out_dir}/${name}.elf ${split} ${native_objects})
    endif()
    add_custom_command(
      OUTPUT ${com}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${CMAKE_COMMAND} -E remove -f ${code}
      COMMAND ${QUAYLINE_DOS_CXX} ${cxxflags} -flto -flto-partition=one -save-temps -nostartfiles -static
              -Wl,-m,elf_i386 -Wl,-T,${dos_dir}/com.ld -Wl,--gc-sections -o ${lto_out} ${objects}
      COMMAND sh -c [[test -f "$0" || (echo "DOS: the compiler's link wrote no $0 for com_split.sh, only:" $(ls "$1".*.o) >&2 && false)]]
              ${code} ${lto_out}
      COMMAND sh -c [[! ls "$1".ltrans[1-9]*.o >/dev/null 2>&1 || (echo "DOS: the compiler's link split the code into" $(ls "$1".ltrans*.ltrans.o) "but com_split.sh reads $0 alone" >&2 && false)]]
              ${code} ${lto_out}
      ${strip_steps}
      COMMAND sh ${dos_dir}/com_split.sh ${QUAYLINE_DOS_LD} ${QUAYLINE_DOS_OBJCOPY} ${QUAYLINE_DOS_OBJDUMP}
              ${dos_dir} ${code} ${split} ${out_dir}/${name}.startup ${native_objects}
      COMMAND ${QUAYLINE_DOS_LD} -m elf_i386 -T ${dos_dir}/com.ld --gc-sections --oformat elf32-i386 -z noexecstack --no-warn-rwx-segments
              -Map ${out_dir}/${name}.map -o ${obj_dir}/${name}.linked ${split} ${native_objects}
      COMMAND ${QUAYLINE_DOS_OBJCOPY} -O binary ${obj_dir}/${name}.linked ${com}
      ${elf_steps}
      WORKING_DIRECTORY ${obj_dir}
      DEPENDS ${objects} ${dos_dir}/com.ld ${dos_dir}/resident.ld ${dos_dir}/com_split.sh
      COMMENT "DOS: linking ${name}.COM"
      VERBATIM)
  else()
    add_custom_command(
      OUTPUT ${com}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${QUAYLINE_DOS_LD} -m elf_i386 -T ${dos_dir}/com.ld --gc-sections --oformat elf32-i386 -z noexecstack --no-warn-rwx-segments
              -Map ${out_dir}/${name}.map -o ${obj_dir}/${name}.linked ${objects}
      COMMAND ${QUAYLINE_DOS_OBJCOPY} -O binary ${obj_dir}/${name}.linked ${com}
      DEPENDS ${objects} ${dos_dir}/com.ld
      COMMENT "DOS: linking ${name}.COM"
      VERBATIM)
  endif()
  add_custom_target(${target} DEPENDS ${com})
  add_dependencies(dos ${target})
endfunction()
