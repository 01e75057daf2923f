# Writes the demo's resource version: the base version from assets/cfg and a
# digest of every script under SCRIPTS, so a device copy of older scripts counts as stale and
# is unpacked again after any script change.
#   cmake -DBASE=assets/cfg -DSCRIPTS=dir -DOUT=file -P demo_cfg.cmake
file(READ ${BASE} base)
string(STRIP "${base}" base)
file(GLOB_RECURSE scripts RELATIVE ${SCRIPTS} ${SCRIPTS}/*.lua)
list(SORT scripts)
set(all "")
foreach(script ${scripts})
  file(SHA1 ${SCRIPTS}/${script} digest)
  string(APPEND all "${script}:${digest}\n")
endforeach()
string(SHA1 digest "${all}")
string(SUBSTRING ${digest} 0 12 digest)
file(WRITE ${OUT} "${base}+${digest}")
