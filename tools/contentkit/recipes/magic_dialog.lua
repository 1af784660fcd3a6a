-- The magic dialog: the box in which a speaker gives the player a magic.
-- A frame of gilded bronze with a green gem at each corner round a panel,
-- a darkened screen around it, the speaker's large portrait at its left
-- and the line at its right; the play window's button "pentagramdialogok"
-- comes under the line. Writes the border's eight frames (a sheet: 0
-- top-left, 1 top, 2 top-right, 3 left, 4 right, 5 bottom-left, 6 bottom,
-- 7 bottom-right) and "scripts/play/magicdialog.lua": the dialog's own
-- keys (kMagicDialogInfo) and the frame's (kMagicDialogFrame), which the
-- library's info box reads as well, both to go into a location's
-- "characterinfo". The panel's colour, the portraits' folder and the box's
-- times are the info box's too and stay with the location. The places
-- below are the screen's (1024 x 768).
local dir = "assets/images/dialog/"
local img = "images/dialog/"

local assets = {}
local function add(a) assets[#assets + 1] = a end

-- The box: 600 x 380 round the screen's upper middle.
local box = { x = 512, y = 350, w = 600, h = 380, inset = 20 }
local tile = 24

-- Only frame i of the eight shows the layer.
local function only(i, value)
  return function(t)
    return math.floor(t * 8 + 0.5) == i and value or 0
  end
end

-- Each frame hangs outside the box from the point it is drawn at (the
-- library draws the corners, then the edges from corner to corner), so
-- nothing of the frame covers the panel and no piece covers another.
local regs = { [0] = { 24, 24 }, { 0, 24 }, { 0, 24 }, { 24, 0 }, { 0, 0 }, { 24, 0 }, { 0, 0 }, { 0, 0 } }
local function frameOf(t) return math.floor(t * 8 + 0.5) end
local border = sheet {
  out = dir .. "magicbox", frames = 8, width = tile, height = tile, columns = 8, loop = false,
  regx = function(t) return regs[frameOf(t)][1] end,
  regy = function(t) return regs[frameOf(t)][2] end,
}
local function layer(l) border[#border + 1] = l end
-- The straight pieces: a bronze band 14 pixels thick along the box's side
-- of the tile, its lit rim on the outside.
local bands = { [1] = { x = 12, y = 17, w = 24, h = 14 }, [6] = { x = 12, y = 7, w = 24, h = 14 },
                [3] = { x = 17, y = 12, w = 14, h = 24 }, [4] = { x = 7, y = 12, w = 14, h = 24 } }
for i, b in pairs(bands) do
  local across = b.w > b.h
  layer(shape { kind = "rect", x = b.x, y = b.y, w = b.w, h = b.h, color = "#f2d27a", color2 = "#7a5418",
                gradient = across and "vertical" or "horizontal", soft = 0.8, alpha = only(i, 1) })
  layer(shape { kind = "rect", x = across and 12 or b.x, y = across and b.y or 12, w = across and 24 or 2,
                h = across and 2 or 24, color = "#fff2c0", alpha = only(i, 0.6) })
end
-- The corners: a bronze boss holding a green gem, on the box's corner.
local bosses = { [0] = { 17, 17 }, [2] = { 7, 17 }, [5] = { 17, 7 }, [7] = { 7, 7 } }
for i, c in pairs(bosses) do
  layer(shape { kind = "circle", x = c[1], y = c[2], r = 7, color = "#f6dc8c", color2 = "#6a4814", gradient = "radial",
                soft = 0.8, alpha = only(i, 1) })
  layer(shape { kind = "circle", x = c[1], y = c[2], r = 4, color = "#b8ff9a", color2 = "#1f6a2a", gradient = "radial",
                soft = 0.8, alpha = only(i, 1) })
  layer(shape { kind = "circle", x = c[1] - 1.5, y = c[2] - 1.5, r = 1.2, color = "#ffffff", alpha = only(i, 0.8),
                soft = 0.6 })
end
add(border)

-- --- the description ------------------------------------------------------------------

local left, top = box.x - box.w / 2, box.y - box.h / 2
add(luatable {
  out = "assets/scripts/play/magicdialog.lua",
  comment = "The magic dialog's description, made by tools/contentkit/recipes/magic_dialog.lua:\n" ..
            "kMagicDialogInfo and kMagicDialogFrame go into a location's \"characterinfo\" (the\n" ..
            "library's info box reads the frame's keys too).",
  globals = {
    kMagicDialogInfo = {
      magicstartmagicdelay = 900,
      magicx = box.x, magicy = box.y, magicwidth = box.w, magicheight = box.h,
      magicscrimcolor = { 0, 0, 0, 0.6 },
      -- The portrait (300 x 300, drawn round its centre) at the box's left.
      magicavatarx = left + box.inset + 24 + 150, magicavatary = box.y,
      -- The button under the line, at the box's right.
      magicbuttonx = left + box.w - box.inset - 24 - 200, magicbuttony = top + box.h - box.inset - 24 - 56,
      magictext = {
        font = { "fonts/default.mvec", 22, { 0.98, 0.93, 0.8, 1 } },
        x = left + box.inset + 24 + 300 + 16, y = top + box.inset + 32, w = 200, h = 190,
        flags = 0, allowlinebreaks = true, dropshadowcolor = { 0, 0, 0, 0.8 }, dropshadowoffset = 2,
      },
    },
    kMagicDialogFrame = {
      boximage = img .. "magicbox.xml",
      borderoffsetx = box.inset, borderoffsety = box.inset,
      boxbackgroundbuffer = 4,
    },
  },
})

return assets
