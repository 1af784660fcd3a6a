-- The play window's own small buttons (scripts/play/playwindow.lua): the
-- conversation log's, the tutorials' "Got it", the magic dialog's "OK" and
-- the puzzle scenes' "Skip". One face in the HUD's night blue with a gold
-- rim: normal, pressed and under the pointer.
local dir = "assets/images/play/"

local assets = {}
local faces = {
  { "button0.png", "#3a2c62", "#1a1236", "#d8b46a", 0 },
  { "button1.png", "#241a44", "#120c26", "#f0d08a", 1 },
  { "button2.png", "#53408a", "#2a1e52", "#ffe4a0", 0 },
}
for _, f in ipairs(faces) do
  assets[#assets + 1] = picture {
    out = dir .. f[1], width = 120, height = 36,
    shape { kind = "rect", x = 60, y = 19 + f[5], w = 116, h = 32, corner = 14, color = "#00000080", soft = 3 },
    shape { kind = "rect", x = 60, y = 17 + f[5], w = 114, h = 30, corner = 14, color = f[2], color2 = f[3],
            gradient = "vertical", soft = 1 },
    shape { kind = "ring", x = 14, y = 17 + f[5], r = 3, thickness = 1.5, color = f[4], soft = 0.8 },
    shape { kind = "ring", x = 106, y = 17 + f[5], r = 3, thickness = 1.5, color = f[4], soft = 0.8 },
    shape { kind = "rect", x = 60, y = 4 + f[5], w = 80, h = 1.5, color = f[4], alpha = 0.7, soft = 0.8 },
    shape { kind = "rect", x = 60, y = 30 + f[5], w = 80, h = 1.5, color = f[4], alpha = 0.7, soft = 0.8 },
  }
end

return assets
