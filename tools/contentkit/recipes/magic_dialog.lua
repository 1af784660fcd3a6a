-- The magic dialog: the box in which a speaker gives the player a magic.
-- A frame of gilded bronze with a green gem at each corner over a deep
-- night-blue panel, a darkened screen around it, the speaker's large
-- portrait at its left and the line at its right, and a round "receive"
-- button under the line. Writes the border's eight frames (a sheet: 0
-- top-left, 1 top, 2 top-right, 3 left, 4 right, 5 bottom-left, 6 bottom,
-- 7 bottom-right), the button's four states, the magic's gift chime (sound
-- 45 "magic_get", the play window's "soundmagicget") and the button's chime
-- (46 "magic_dialog_ok"), and "scripts/play/magicdialog.lua": the keys the
-- dialog reads from the conversation window's description
-- (kMagicDialogInfo, merged into a location's "characterinfo") and the box
-- button window ("pentagramdialogok", kMagicDialogButton). The places below
-- are the screen's (1024 x 768).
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

-- The button: a round green seal with a leaf-shaped rune; lit under the
-- pointer, pressed in, greyed while off.
local function seal(out, body, dark, rune, lit, pressed)
  local p = picture { out = out, width = 96, height = 96 }
  local dy = pressed and 2 or 0
  p[#p + 1] = shape { kind = "circle", x = 48, y = 50 + dy, r = 40, color = "#000000", alpha = 0.4, soft = 5 }
  p[#p + 1] = shape { kind = "circle", x = 48, y = 46 + dy, r = 38, color = "#f2d27a", color2 = "#6a4814",
                      gradient = "radial", soft = 1 }
  p[#p + 1] = shape { kind = "circle", x = 48, y = 46 + dy, r = 31, color = body, color2 = dark, gradient = "radial",
                      soft = 1 }
  p[#p + 1] = shape { kind = "polygon", color = rune, alpha = 0.9, soft = 1,
                      points = { { 48, 24 + dy }, { 62, 46 + dy }, { 48, 68 + dy }, { 34, 46 + dy } } }
  p[#p + 1] = shape { kind = "rect", x = 48, y = 46 + dy, w = 2, h = 36, color = dark, alpha = 0.8 }
  if lit then
    p[#p + 1] = glow { x = 48, y = 46, radius = 0, halo = 46, color = "#c8ff9a", strength = 0.5 }
  end
  return p
end
add(seal(dir .. "magicok.png", "#5fbf4e", "#174a1a", "#e8ffd0", false, false))
add(seal(dir .. "magicok_down.png", "#4a9a3c", "#10340f", "#d0f0b8", false, true))
add(seal(dir .. "magicok_over.png", "#7fe06a", "#1f6a22", "#ffffff", true, false))
add(seal(dir .. "magicok_off.png", "#8a928a", "#3c423c", "#c8ccc8", false, false))

-- --- the sounds (ids of audio/snd.txt) -----------------------------------------------

-- 45 magic_get: the magic rises out of the box, a rising shimmer of bells.
add(sound {
  out = "assets/audio/45.ogg", seconds = 2.5, peak = 0.6,
  noise { duration = 1.6, color = "pink", filter = "bandpass", from = 900, to = 4200, q = 2, attack = 0.4,
          release = 0.8, amp = 0.25 },
  chime { at = 0.0, freq = 523.25, decay = 1.4, amp = 0.3 },
  chime { at = 0.18, freq = 659.25, decay = 1.4, amp = 0.3 },
  chime { at = 0.36, freq = 783.99, decay = 1.4, amp = 0.3 },
  chime { at = 0.54, freq = 1046.5, decay = 1.6, amp = 0.35 },
})
-- 46 magic_dialog_ok: the seal pressed, a soft knock and a bell.
add(sound {
  out = "assets/audio/46.ogg", seconds = 1, peak = 0.6,
  click { freq = 900, amp = 0.4 },
  chime { at = 0.02, freq = 880, decay = 0.6, amp = 0.3 },
})

-- --- the description ------------------------------------------------------------------

local left, top = box.x - box.w / 2, box.y - box.h / 2
add(luatable {
  out = "assets/scripts/play/magicdialog.lua",
  comment = "The magic dialog's description, made by tools/contentkit/recipes/magic_dialog.lua:\n" ..
            "kMagicDialogInfo goes into a location's \"characterinfo\" (the dialog reads it from\n" ..
            "there), kMagicDialogButton is the play window's child \"pentagramdialogok\".",
  globals = {
    kMagicDialogInfo = {
      boxtimeboxfade = 500,
      timeconversationadjust = 400,
      magicstartmagicdelay = 900,
      magicx = box.x, magicy = box.y, magicwidth = box.w, magicheight = box.h,
      borderoffsetx = box.inset, borderoffsety = box.inset,
      boxbackgroundbuffer = 4,
      boxbackgroundcolor = { 0.05, 0.07, 0.16, 0.92 },
      magicscrimcolor = { 0, 0, 0, 0.6 },
      boximage = img .. "magicbox.xml",
      imagepath = "images/avatars/",
      -- The portrait (300 x 300, drawn round its centre) at the box's left.
      magicavatarx = left + box.inset + 24 + 150, magicavatary = box.y,
      magicbuttonx = left + box.w - box.inset - 24 - 200 + 52, magicbuttony = top + box.h - box.inset - 24 - 96,
      magictext = {
        font = { "fonts/default.mvec", 22, { 0.98, 0.93, 0.8, 1 } },
        x = left + box.inset + 24 + 300 + 16, y = top + box.inset + 32, w = 200, h = 190,
        flags = 0, allowlinebreaks = true, dropshadowcolor = { 0, 0, 0, 0.8 }, dropshadowoffset = 2,
      },
    },
    kMagicDialogButton = {
      name = "pentagramdialogok",
      x = left + box.w - box.inset - 24 - 200 + 52, y = top + box.h - box.inset - 24 - 96, w = 96, h = 96,
      buttongraphics = { img .. "magicok.png", img .. "magicok_down.png", img .. "magicok_over.png",
                         img .. "magicok_off.png" },
      soundclick = "magic_dialog_ok",
    },
  },
})

return assets
