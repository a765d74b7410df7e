# The portable core's sources, one list a part, for the programs built from
# it to name what they take (paths absolute):
#   QUAYLINE_RT        the run-time (every .COM has it, see targets/dos/com.cmake)
#   QUAYLINE_PLATFORM  the shell's calls, the screen, keys and the bell
#   QUAYLINE_TWINDOW   windows and the error box
#   QUAYLINE_FORMS     the form editor
#   QUAYLINE_HELP      the help index and window
#   QUAYLINE_SPOOL     the printer list, the chooser, spooling, the flags dialog
#   QUAYLINE_RESIDENT  the pop-up program: its start-up, the kit's decisions, the pop-up
#   QUAYLINE_RESET     every part's reset (the simulated PC and the tests)
#   QUAYLINE_CHECK     the checker of the printer list and the help file
#   QUAYLINE_POPUP     what ORTOLANS is made of: all of the above but the
#                      reset and the checker
set(_src ${CMAKE_CURRENT_LIST_DIR})
set(QUAYLINE_RT
  ${_src}/rt/doserr.cpp ${_src}/rt/format.cpp ${_src}/rt/heap.cpp ${_src}/rt/scan.cpp
  ${_src}/rt/startup.cpp ${_src}/rt/stream.cpp ${_src}/rt/text.cpp)
set(QUAYLINE_PLATFORM
  ${_src}/platform/interrupt.cpp ${_src}/platform/keyboard.cpp ${_src}/platform/netshell.cpp
  ${_src}/platform/screen.cpp ${_src}/platform/sound.cpp)
set(QUAYLINE_TWINDOW ${_src}/twindow/msgbox.cpp ${_src}/twindow/output.cpp ${_src}/twindow/window.cpp)
set(QUAYLINE_FORMS ${_src}/forms/field.cpp ${_src}/forms/form.cpp)
set(QUAYLINE_HELP ${_src}/help/help.cpp ${_src}/help/help_index.cpp ${_src}/help/help_popup.cpp)
set(QUAYLINE_SPOOL
  ${_src}/spool/chooser.cpp ${_src}/spool/flags_dialog.cpp ${_src}/spool/printers.cpp ${_src}/spool/spool.cpp)
set(QUAYLINE_RESIDENT
  ${_src}/resident/banner.cpp ${_src}/resident/kit_rules.cpp ${_src}/resident/popup.cpp ${_src}/resident/selection.cpp
  ${_src}/resident/startup.cpp)
set(QUAYLINE_RESET ${_src}/resident/reset.cpp)
set(QUAYLINE_CHECK ${_src}/check/help_check.cpp ${_src}/check/printer_check.cpp ${_src}/check/report.cpp)
# In the order of the folders' names, which the link's output follows.
set(QUAYLINE_POPUP
  ${QUAYLINE_FORMS} ${QUAYLINE_HELP} ${QUAYLINE_PLATFORM} ${QUAYLINE_RESIDENT} ${QUAYLINE_RT} ${QUAYLINE_SPOOL}
  ${QUAYLINE_TWINDOW})
