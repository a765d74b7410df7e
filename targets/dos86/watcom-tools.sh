# Sourced with $watcom the Open Watcom installation: an installed release
# (binl64/ or binl/, h/) or a source tree after `build.sh boot` and the
# headers' build (build/binbuild/, bld/hdr/dos/h/). Sets WATCOM_WPP,
# WATCOM_WLINK, WATCOM_WDIS, WATCOM_INCLUDE and WATCOM_CXXFLAGS (the
# compiler's flags for the 8086 build: 8086 code, small model, size, no
# stack checks, no default libraries, C++0x), or stops with the reason.
watcom_tool() {
  for dir in "$watcom/binl64" "$watcom/binl" "$watcom/build/binbuild"; do
    for name in "$1" "b$1"; do
      if [ -x "$dir/$name" ]; then echo "$dir/$name"; return 0; fi
    done
  done
  echo "Open Watcom: no $1 in $watcom (binl64, binl or build/binbuild)" >&2
  return 1
}
WATCOM_WPP=$(watcom_tool wpp)
WATCOM_WLINK=$(watcom_tool wlink)
WATCOM_WDIS=$(watcom_tool wdis)
if [ -f "$watcom/h/stdint.h" ]; then
  WATCOM_INCLUDE=$watcom/h
elif [ -f "$watcom/bld/hdr/dos/h/stdint.h" ]; then
  WATCOM_INCLUDE=$watcom/bld/hdr/dos/h
else
  echo "Open Watcom: no headers in $watcom (h, or bld/hdr/dos/h: builder build in bld/hdr)" >&2
  exit 1
fi
WATCOM_CXXFLAGS="-zq -fr -0 -ms -os -s -zl -zls -bt=dos -zastd=c++0x -i=$WATCOM_INCLUDE"
