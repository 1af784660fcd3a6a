-- The play window's own small buttons (scripts/play/playwindow.lua): the
-- conversation log's, the magic dialog's "OK", the puzzle scenes' "Skip",
-- and a wider one for the tutorials' "Skip tutorials". One face in the
-- HUD's night blue with a gold rim: normal, pressed and under the pointer.
-- And the band under the floating conversation lines, and the slider of
-- the conversation log.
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

-- The band the floating lines are read on: one column of night, clear at
-- its top and foot and darkest over the speaker's portrait (60 high) and
-- the line beside it, so that the cream text stands out from a pale sky
-- or stone as well as from a dark grotto. The play window stretches it
-- across the screen.
assets[#assets + 1] = picture {
  out = dir .. "textband.png", width = 1, height = 112, dither = false,
  sky { stops = { { y = 0, color = "#0c0a1c00" }, { y = 22, color = "#0c0a1cb0" }, { y = 90, color = "#0c0a1cb0" },
                  { y = 112, color = "#0c0a1c00" } } },
}

-- The conversation log's slider, drawn at the right of its rows while
-- they are more than it shows at once: the rail (one tile, repeated down),
-- an arrow above and one below it, each with its look under the pointer,
-- and the knob, whose second frame is its look under the pointer or held.
local function arrow(name, up, over)
  local tip, base = up and 5 or 15, up and 14 or 6
  return picture {
    out = dir .. name, width = 22, height = 20,
    shape { kind = "rect", x = 11, y = 10, w = 22, h = 20, corner = 7, color = over and "#ffe4a0" or "#d8b46a",
            soft = 1 },
    shape { kind = "rect", x = 11, y = 10, w = 19, h = 17, corner = 6, color = over and "#53408a" or "#3a2c62",
            color2 = over and "#2a1e52" or "#1a1236", gradient = "vertical", soft = 1 },
    shape { kind = "polygon", points = { { 11, tip }, { 17, base }, { 5, base } },
            color = over and "#ffe4a0" or "#d8b46a", soft = 0.8 },
  }
end
assets[#assets + 1] = arrow("logup.png", true, false)
assets[#assets + 1] = arrow("logup_over.png", true, true)
assets[#assets + 1] = arrow("logdown.png", false, false)
assets[#assets + 1] = arrow("logdown_over.png", false, true)
-- The rail's tile runs on above and below itself, so that its copies join.
assets[#assets + 1] = picture {
  out = dir .. "lograil.png", width = 8, height = 8, dither = false,
  shape { kind = "rect", x = 4, y = 4, w = 8, h = 16, color = "#9a7432", alpha = 0.9, soft = 0.5 },
  shape { kind = "rect", x = 4, y = 4, w = 5, h = 16, color = "#0c0a1c", soft = 0.5 },
}
local function knobFrame(k, value) return function(t) return math.floor(t * 2 + 0.5) == k and value or 0 end end
assets[#assets + 1] = sheet {
  out = dir .. "logknob", frames = 2, width = 14, height = 30, columns = 2, loop = false,
  shape { kind = "rect", x = 7, y = 15, w = 14, h = 30, corner = 6, color = "#f2d58e", color2 = "#9a7432",
          gradient = "horizontal", soft = 1, alpha = knobFrame(0, 1) },
  shape { kind = "rect", x = 7, y = 15, w = 14, h = 30, corner = 6, color = "#fff0c0", color2 = "#d8b46a",
          gradient = "horizontal", soft = 1, alpha = knobFrame(1, 1) },
  shape { kind = "rect", x = 7, y = 11, w = 6, h = 1.5, color = "#5a3c12", alpha = 0.8, soft = 0.5 },
  shape { kind = "rect", x = 7, y = 15, w = 6, h = 1.5, color = "#5a3c12", alpha = 0.8, soft = 0.5 },
  shape { kind = "rect", x = 7, y = 19, w = 6, h = 1.5, color = "#5a3c12", alpha = 0.8, soft = 0.5 },
}

-- The log's frame, drawn over the edges of what it shows: a night-blue
-- band 8 pixels high above its top, which the rows pass under as they
-- scroll, and one 10 pixels wide down each side, over the strips beside
-- the rows, each with the HUD's gold on its inner edge. The bottom corners
-- carry the sides 20 pixels further, beside the band that closes the log
-- under its last row; there is no bottom edge (the HUD's gilded edge is
-- there). Every frame is 10 x 20; the library draws the corners, then the
-- edges from corner to corner.
local frameRegs = { [0] = { 0, 8 }, { 0, 8 }, { 10, 8 }, { 0, 0 }, { 10, 0 }, { 0, 0 }, { 0, 0 }, { 10, 0 } }
local function frameNo(t) return math.floor(t * 8 + 0.5) end
local function frames(list, value)
  return function(t)
    for _, k in ipairs(list) do
      if frameNo(t) == k then return value end
    end
    return 0
  end
end
local border = sheet {
  out = dir .. "logframe", frames = 8, width = 10, height = 20, columns = 8, loop = false,
  regx = function(t) return frameRegs[frameNo(t)][1] end,
  regy = function(t) return frameRegs[frameNo(t)][2] end,
  -- The top band (its corners too): rows 0 to 7, gold on the lowest two of
  -- the edge, which is drawn over the corners from end to end.
  shape { kind = "rect", x = 5, y = 4, w = 12, h = 8, color = "#2a2452", color2 = "#0f0c22", gradient = "vertical",
          soft = 0, alpha = frames({ 0, 1, 2 }, 1) },
  shape { kind = "rect", x = 5, y = 7, w = 12, h = 2, color = "#c9a45a", soft = 0, alpha = frames({ 1 }, 1) },
  -- The sides, on the left of the tile for the left (gold at its right)
  -- and the other way round for the right.
  shape { kind = "rect", x = 5, y = 10, w = 10, h = 24, color = "#2a2452", color2 = "#0f0c22",
          gradient = "horizontal", soft = 0, alpha = frames({ 3, 5 }, 1) },
  shape { kind = "rect", x = 9, y = 10, w = 2, h = 24, color = "#c9a45a", soft = 0, alpha = frames({ 3, 5 }, 1) },
  shape { kind = "rect", x = 5, y = 10, w = 10, h = 24, color = "#0f0c22", color2 = "#2a2452",
          gradient = "horizontal", soft = 0, alpha = frames({ 4, 7 }, 1) },
  shape { kind = "rect", x = 1, y = 10, w = 2, h = 24, color = "#c9a45a", soft = 0, alpha = frames({ 4, 7 }, 1) },
}
assets[#assets + 1] = border

return assets
