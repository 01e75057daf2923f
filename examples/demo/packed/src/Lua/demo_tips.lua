-- Shipped LZMA-compressed (the build packs it with the in-memory profile):
-- the script file loader recognises the header and decompresses it before
-- the script host compiles it.
local M = {}

M.tips = {
  "the loader reads compressed and plain scripts alike",
  "require goes through the same loader as Main.lua",
}

return M
