-- The play window's own small buttons (scripts/play/playwindow.lua): the
-- conversation log's, the magic dialog's "OK", the puzzle scenes' "Skip",
-- and a wider one for the tutorials' "Skip tutorials". One face in the
-- HUD's night blue with a gold rim: normal, pressed and under the pointer.
local dir = "assets/images/play/"

local assets = {}
local faces = {
  { "0.png", "#3a2c62", "#1a1236", "#d8b46a", 0 },
  { "1.png", "#241a44", "#120c26", "#f0d08a", 1 },
  { "2.png", "#53408a", "#2a1e52", "#ffe4a0", 0 },
}
-- The faces of a button w pixels wide: "button" (120) and "buttonwide"
-- (180, for the tutorials' longer caption).
local function face(name, w, f)
  local c = w / 2
  return picture {
    out = dir .. name .. f[1], width = w, height = 36,
    shape { kind = "rect", x = c, y = 19 + f[5], w = w - 4, h = 32, corner = 14, color = "#00000080", soft = 3 },
    shape { kind = "rect", x = c, y = 17 + f[5], w = w - 6, h = 30, corner = 14, color = f[2], color2 = f[3],
            gradient = "vertical", soft = 1 },
    shape { kind = "ring", x = 14, y = 17 + f[5], r = 3, thickness = 1.5, color = f[4], soft = 0.8 },
    shape { kind = "ring", x = w - 14, y = 17 + f[5], r = 3, thickness = 1.5, color = f[4], soft = 0.8 },
    shape { kind = "rect", x = c, y = 4 + f[5], w = w - 40, h = 1.5, color = f[4], alpha = 0.7, soft = 0.8 },
    shape { kind = "rect", x = c, y = 30 + f[5], w = w - 40, h = 1.5, color = f[4], alpha = 0.7, soft = 0.8 },
  }
end
for _, f in ipairs(faces) do
  assets[#assets + 1] = face("button", 120, f)
  assets[#assets + 1] = face("buttonwide", 180, f)
end

return assets
