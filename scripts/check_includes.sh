#!/usr/bin/env bash
# Checks that LuaJIT's headers and the script host's platform/lua/ headers
# are included only from src/platform/lua/, src/script/ and src/app/: the
# rest of the host reaches the script host through platform/script_host.h.
# Prints each offending line and exits 1; run alone or from .ci/run.
#
#   scripts/check_includes.sh [SOURCE_ROOT]      (default: the checkout)
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
src=$root/src
if [ ! -d "$src" ]; then
  echo "check_includes.sh: no source folder at $src" >&2
  exit 2
fi

# LuaJIT's public headers, bare or under the luajit-2.1/ folder, and the
# script host's own headers.
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]((luajit-2\.1/)?(lua|lualib|lauxlib|luaconf|luajit)\.h|(luajit-2\.1/)?lua\.hpp|platform/lua/[^">]*)[">]'

offending=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.c' \
              "$pattern" "$src" \
            | grep -vE "^$src/(platform/lua|script|app)/" || true)
if [ -n "$offending" ]; then
  echo "check_includes.sh: Lua headers included outside platform/lua/, script/ and app/:" >&2
  echo "${offending//$root\//}" >&2
  exit 1
fi
echo "check_includes.sh: Lua headers stay in platform/lua/, script/ and app/"
