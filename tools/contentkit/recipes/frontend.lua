-- The game's front end: the main menu over a valley at dusk, with the ring of
-- the six keepers of the magics turning round the middle, the overlay that
-- tints the sky, the row of menu buttons; the rolled dialog with its roller;
-- the help screen's pages and page arrows; the sounds of the dialog, the
-- pages and the map's journey. The scripts in assets/scripts place them
-- (the menu's ring at 512, 420 with the keepers 178 pixels out).
local menu = "assets/images/menu/"
local dialog = "assets/images/dialog/"
local help = "assets/images/help/"

local assets = {}
local function add(a) assets[#assets + 1] = a end

-- --- the menu ----------------------------------------------------------------

add(picture {
  out = menu .. "backdrop.jpg", width = 1024, height = 768, seed = 41, quality = 84,
  sky { stops = { { y = 0, color = "#0b0d2a" }, { y = 210, color = "#222356" }, { y = 380, color = "#553c7a" },
                  { y = 470, color = "#b8687a" }, { y = 530, color = "#f0ad78" } } },
  stars { count = 180, y = { 0, 330 }, size = 1.1, brightness = 0.9 },
  glow { x = 812, y = 128, radius = 26, halo = 150, color = "#fff2d6", strength = 0.8 },
  clouds { y = 300, height = 70, scale = 300, coverage = 0.32, color = "#f4c0b8", shade = "#4d3c78", alpha = 0.5 },
  hills { y = 520, amplitude = 130, scale = 260, ridged = true, color = "#5c4f8e", color2 = "#342f62",
          rim = "#f2b6a4", haze = "#b08ab0", hazeamount = 0.45, lightfrom = "right" },
  mist { y = 530, height = 50, color = "#d8b0c8", alpha = 0.5 },
  hills { y = 600, amplitude = 70, scale = 280, color = "#2f3e4e", color2 = "#1a2432", rim = "#d89c8a",
          hazeamount = 0.2, haze = "#8c7090", lightfrom = "right" },
  trees { kind = "pine", count = 22, x = { 0, 1024 }, base = { 610, 680 }, height = { 70, 140 },
          color = "#16252a", light = "#3c5458", shadow = "#0a1214", lightfrom = "right" },
  -- The meadow of the stone ring, lit from the ring above it.
  shape { kind = "ellipse", x = 512, y = 760, rx = 700, ry = 170, color = "#24302c", color2 = "#0e1614", soft = 10 },
  shape { kind = "ellipse", x = 512, y = 640, rx = 250, ry = 34, color = "#6c5a8c", alpha = 0.35, soft = 24 },
  rocks { count = 5, x = { 40, 300 }, base = { 700, 768 }, size = { 30, 70 }, color = "#3a3848",
          light = "#c08a86", shadow = "#141220", lightfrom = "right" },
  rocks { count = 5, x = { 724, 990 }, base = { 700, 768 }, size = { 30, 70 }, color = "#3a3848",
          light = "#c08a86", shadow = "#141220", lightfrom = "right" },
  -- A band behind the menu's row of buttons.
  shape { kind = "rect", x = 512, y = 720, w = 1024, h = 96, color = "#0a0814", alpha = 0.45, soft = 18 },
  vignette { strength = 0.4 },
})

-- One column of the sky's tint: strong at the top, nothing over the ring,
-- a little over the meadow. The menu stretches it across the screen.
add(picture {
  out = menu .. "overlay.png", width = 1, height = 768, dither = false,
  sky { stops = { { y = 0, color = "#ffffffb0" }, { y = 300, color = "#ffffff30" }, { y = 420, color = "#ffffff00" },
                  { y = 620, color = "#ffffff00" }, { y = 768, color = "#ffffff50" } } },
})

-- The ring of the keepers: a band of old gold with runes, glowing inside.
local ring = { out = menu .. "ring.png", width = 460, height = 460,
               glow { x = 230, y = 230, radius = 0, halo = 200, color = "#b8a0ff", strength = 0.25 },
               shape { kind = "ring", x = 230, y = 230, r = 192, thickness = 22, color = "#f0cf7a", color2 = "#8a6424",
                       gradient = "radial", soft = 1.5 },
               shape { kind = "ring", x = 230, y = 230, r = 203, thickness = 2, color = "#fff0c0", alpha = 0.8, soft = 1 },
               shape { kind = "ring", x = 230, y = 230, r = 181, thickness = 2, color = "#5a3e18", alpha = 0.9, soft = 1 },
               shape { kind = "ring", x = 230, y = 230, r = 160, thickness = 3, color = "#d8c8ff", alpha = 0.45, soft = 2 } }
for i = 0, 35 do
  local a = i * math.pi * 2 / 36
  local c, s = math.cos(a), math.sin(a)
  local r1, r2 = 186, 198
  local w = (i % 3 == 0) and 3.2 or 1.8
  ring[#ring + 1] = shape { kind = "polygon", color = "#4a300e", alpha = 0.85, soft = 0.8,
                            points = { { 230 + c * r1 - s * w, 230 + s * r1 + c * w }, { 230 + c * r2 - s * w, 230 + s * r2 + c * w },
                                       { 230 + c * r2 + s * w, 230 + s * r2 - c * w }, { 230 + c * r1 + s * w, 230 + s * r1 - c * w } } }
end
add(picture(ring))

-- The six keepers, each a medallion with a figure in the keeper's colour.
local keepers = {
  { name = "greenman", disc = "#2f7a46", disc2 = "#10301c", robe = "#7ed88a", crown = "leaves" },
  { name = "whitelady", disc = "#8890b8", disc2 = "#303454", robe = "#f4f6ff", crown = "veil" },
  { name = "bluelord", disc = "#2a4e9e", disc2 = "#0e1a40", robe = "#8ab8ff", crown = "crown" },
  { name = "redlady", disc = "#9e2a30", disc2 = "#3a0c10", robe = "#ff9a80", crown = "flame" },
  { name = "goldenlord", disc = "#a07818", disc2 = "#3c2a06", robe = "#ffe48a", crown = "sun" },
  { name = "silverlady", disc = "#6a7484", disc2 = "#22282e", robe = "#dfe6ee", crown = "moon" },
}
for _, k in ipairs(keepers) do
  local t = { out = menu .. k.name .. ".png", width = 104, height = 104,
              shape { kind = "circle", x = 53, y = 55, r = 46, color = "#00000060", soft = 5 },
              shape { kind = "circle", x = 52, y = 52, r = 42, color = k.disc, color2 = k.disc2, gradient = "radial", soft = 1 },
              -- The figure: robe, shoulders and head.
              shape { kind = "polygon", color = k.robe, color2 = k.disc, gradient = "vertical", soft = 1,
                      points = { { 30, 90 }, { 38, 58 }, { 52, 50 }, { 66, 58 }, { 74, 90 } } },
              shape { kind = "circle", x = 52, y = 40, r = 11, color = k.robe, soft = 1 } }
  if k.crown == "leaves" then
    for i = -2, 2 do
      t[#t + 1] = shape { kind = "ellipse", x = 52 + i * 7, y = 27 - math.abs(i) * -2, rx = 4, ry = 8, rotate = i * 0.06,
                          color = "#b8ff9a", soft = 1 }
    end
  elseif k.crown == "veil" then
    t[#t + 1] = shape { kind = "polygon", color = "#ffffff", alpha = 0.7, soft = 2,
                        points = { { 38, 40 }, { 44, 26 }, { 60, 26 }, { 66, 40 }, { 70, 70 }, { 34, 70 } } }
  elseif k.crown == "crown" then
    t[#t + 1] = shape { kind = "polygon", color = "#ffe08a", soft = 0.8,
                        points = { { 42, 30 }, { 42, 20 }, { 47, 25 }, { 52, 17 }, { 57, 25 }, { 62, 20 }, { 62, 30 } } }
  elseif k.crown == "flame" then
    t[#t + 1] = shape { kind = "polygon", color = "#ffcf5a", color2 = "#ff5a2a", gradient = "vertical", soft = 1.5,
                        points = { { 40, 40 }, { 44, 22 }, { 50, 30 }, { 53, 14 }, { 57, 28 }, { 62, 20 }, { 64, 40 } } }
  elseif k.crown == "sun" then
    for i = 0, 7 do
      local a = i * math.pi / 4
      t[#t + 1] = shape { kind = "ellipse", x = 52 + math.cos(a) * 17, y = 40 + math.sin(a) * 17, rx = 2.5, ry = 5,
                          rotate = i / 8 + 0.25, color = "#fff0a0", soft = 1 }
    end
  else
    t[#t + 1] = shape { kind = "circle", x = 52, y = 22, r = 8, color = "#f4f8ff", soft = 1 }
    t[#t + 1] = shape { kind = "circle", x = 56, y = 19, r = 7, color = k.disc, soft = 1 }
  end
  t[#t + 1] = shape { kind = "ring", x = 52, y = 52, r = 44, thickness = 6, color = "#f4d282", color2 = "#8a6424",
                      gradient = "radial", soft = 1 }
  t[#t + 1] = shape { kind = "circle", x = 40, y = 34, r = 16, color = "#ffffff", alpha = 0.12, soft = 12 }
  add(picture(t))
end

-- The row's button: normal, pressed and under the pointer.
local faces = {
  { "row0.png", "#3a2c62", "#1a1236", "#d8b46a", 0 },
  { "row1.png", "#241a44", "#120c26", "#f0d08a", 1 },
  { "row2.png", "#53408a", "#2a1e52", "#ffe4a0", 0 },
}
for _, f in ipairs(faces) do
  add(picture {
    out = menu .. f[1], width = 176, height = 52,
    shape { kind = "rect", x = 88, y = 27 + f[5], w = 170, h = 46, corner = 20, color = "#00000080", soft = 3 },
    shape { kind = "rect", x = 88, y = 25 + f[5], w = 168, h = 44, corner = 20, color = f[2], color2 = f[3],
            gradient = "vertical", soft = 1 },
    shape { kind = "ring", x = 20, y = 25 + f[5], r = 4, thickness = 2, color = f[4], soft = 0.8 },
    shape { kind = "ring", x = 156, y = 25 + f[5], r = 4, thickness = 2, color = f[4], soft = 0.8 },
    shape { kind = "rect", x = 88, y = 5 + f[5], w = 120, h = 2, color = f[4], alpha = 0.7, soft = 1 },
    shape { kind = "rect", x = 88, y = 45 + f[5], w = 120, h = 2, color = f[4], alpha = 0.7, soft = 1 },
  })
end

-- --- the dialog --------------------------------------------------------------

-- Parchment, unrolled: its top edge rolled round a rod, ornaments at the
-- corners. The dialog shows it from the top down to the roller.
add(picture {
  out = dialog .. "scroll.png", width = 520, height = 380,
  shape { kind = "rect", x = 262, y = 196, w = 500, h = 364, corner = 6, color = "#00000070", soft = 8 },
  shape { kind = "rect", x = 260, y = 192, w = 496, h = 360, corner = 4, color = "#f6e6c2", color2 = "#d8bc88",
          gradient = "vertical", soft = 1 },
  shape { kind = "ring", x = 260, y = 192, r = 300, thickness = 120, color = "#8a6030", alpha = 0.10, soft = 60 },
  shape { kind = "rect", x = 260, y = 38, w = 460, h = 2, color = "#9a6e34", alpha = 0.8, soft = 1 },
  shape { kind = "rect", x = 260, y = 350, w = 460, h = 2, color = "#9a6e34", alpha = 0.8, soft = 1 },
  shape { kind = "circle", x = 48, y = 38, r = 7, color = "#b88a44", soft = 1 },
  shape { kind = "circle", x = 472, y = 38, r = 7, color = "#b88a44", soft = 1 },
  shape { kind = "circle", x = 48, y = 350, r = 7, color = "#b88a44", soft = 1 },
  shape { kind = "circle", x = 472, y = 350, r = 7, color = "#b88a44", soft = 1 },
  shape { kind = "rect", x = 260, y = 14, w = 520, h = 26, corner = 12, color = "#a87a44", color2 = "#5a3a18",
          gradient = "vertical", soft = 1 },
  grain { amount = 0.03 },
})
add(picture {
  out = dialog .. "roller.png", width = 560, height = 30,
  shape { kind = "rect", x = 280, y = 17, w = 520, h = 22, corner = 10, color = "#00000060", soft = 4 },
  shape { kind = "rect", x = 280, y = 15, w = 500, h = 20, corner = 9, color = "#b98a50", color2 = "#5e3c1a",
          gradient = "vertical", soft = 1 },
  shape { kind = "circle", x = 18, y = 15, r = 13, color = "#e8c070", color2 = "#7a5420", gradient = "radial", soft = 1 },
  shape { kind = "circle", x = 542, y = 15, r = 13, color = "#e8c070", color2 = "#7a5420", gradient = "radial", soft = 1 },
  shape { kind = "rect", x = 280, y = 10, w = 480, h = 3, color = "#ffe0a8", alpha = 0.45, soft = 1 },
})

-- --- the help screen ---------------------------------------------------------

local function page(n, layers)
  local t = { out = help .. "page" .. n .. ".png", width = 280, height = 168,
              shape { kind = "rect", x = 140, y = 84, w = 276, h = 164, corner = 12, color = "#1c1638", color2 = "#0c0a1c",
                      gradient = "vertical", soft = 1 } }
  for _, l in ipairs(layers) do t[#t + 1] = l end
  t[#t + 1] = shape { kind = "rect", x = 140, y = 3, w = 250, h = 2, color = "#d8b46a", alpha = 0.8, soft = 1 }
  t[#t + 1] = shape { kind = "rect", x = 140, y = 165, w = 250, h = 2, color = "#d8b46a", alpha = 0.8, soft = 1 }
  add(picture(t))
end
-- 1: a glowing place in a scene, and the pointer over it.
page(1, {
  hills { y = 120, amplitude = 40, scale = 120, color = "#3a3a6e", color2 = "#1e1e3c" },
  shape { kind = "circle", x = 150, y = 96, r = 26, color = "#ffe9a0", alpha = 0.25, soft = 16 },
  shape { kind = "rect", x = 150, y = 100, w = 36, h = 30, corner = 4, color = "#a77c44", color2 = "#5a3a18", gradient = "vertical" },
  shape { kind = "polygon", color = "#f4f4ff", soft = 1,
          points = { { 170, 110 }, { 170, 148 }, { 180, 138 }, { 188, 154 }, { 194, 151 }, { 186, 135 }, { 198, 134 } } },
})
-- 2: the satchel and what it holds.
page(2, {
  shape { kind = "rect", x = 140, y = 120, w = 240, h = 50, corner = 10, color = "#5a3e22", color2 = "#2e1e10", gradient = "vertical" },
  shape { kind = "circle", x = 80, y = 118, r = 16, color = "#8de0ff", color2 = "#2a78b0", gradient = "radial" },
  shape { kind = "rect", x = 140, y = 118, w = 14, h = 32, corner = 3, color = "#e8c070" },
  shape { kind = "ellipse", x = 200, y = 118, rx = 18, ry = 10, color = "#7ed88a", color2 = "#2f7a46", gradient = "radial" },
  shape { kind = "polygon", color = "#ffffff", alpha = 0.85, soft = 1,
          points = { { 140, 40 }, { 156, 66 }, { 146, 66 }, { 146, 86 }, { 134, 86 }, { 134, 66 }, { 124, 66 } } },
})
-- 3: the star of the five magics.
local magicColours = { "#7ed88a", "#d8f0ff", "#5aa0ff", "#ff7a4a", "#c08aff" }
local star = {}
for i = 1, 5 do
  local a = math.rad(-90 + (i - 1) * 72)
  star[#star + 1] = glow { x = 140 + math.cos(a) * 52, y = 88 + math.sin(a) * 52, radius = 9, halo = 26,
                           color = magicColours[i], strength = 0.9 }
end
star[#star + 1] = shape { kind = "ring", x = 140, y = 88, r = 52, thickness = 2, color = "#d8b46a", alpha = 0.7 }
page(3, star)
-- 4: the map, a trail between two places.
local trail = { shape { kind = "rect", x = 140, y = 84, w = 240, h = 140, corner = 6, color = "#e8d2a4", color2 = "#bfa070",
                        gradient = "vertical" } }
for i = 0, 10 do
  local t = i / 10
  trail[#trail + 1] = shape { kind = "circle", x = 50 + 180 * t, y = 120 - 70 * t + 40 * math.sin(t * math.pi), r = 3,
                              color = "#8a3a20" }
end
trail[#trail + 1] = shape { kind = "circle", x = 50, y = 120, r = 10, color = "#5a3e22" }
trail[#trail + 1] = glow { x = 230, y = 50, radius = 10, halo = 30, color = "#ffd070", strength = 0.9 }
page(4, trail)

-- The page arrows: normal, pressed, under the pointer; left and right.
for dir, sign in pairs({ left = -1, right = 1 }) do
  for i, c in ipairs({ { "#d8b46a", "#3a2c62" }, { "#f0d08a", "#241a44" }, { "#ffe4a0", "#53408a" } }) do
    local tip, back = 28 + sign * 14, 28 - sign * 10
    add(picture {
      out = help .. dir .. (i - 1) .. ".png", width = 56, height = 56,
      shape { kind = "circle", x = 28, y = 28, r = 25, color = c[2], color2 = "#0c0a1c", gradient = "radial", soft = 1 },
      shape { kind = "ring", x = 28, y = 28, r = 25, thickness = 2.5, color = c[1], soft = 1 },
      shape { kind = "polygon", color = c[1], soft = 1, points = { { tip, 28 }, { back, 16 }, { back, 40 } } },
    })
  end
end

-- --- sounds ----------------------------------------------------------------------

-- The trail's flight on the map: a soft rising whoosh.
add(sound {
  out = "assets/audio/16.ogg", seconds = 0.8, peak = 0.5,
  noise { duration = 0.75, color = "pink", filter = "bandpass", from = 500, to = 2600, q = 2, attack = 0.15, release = 0.4, amp = 0.5 },
})
-- A place lighting up on the map: two glass notes.
add(sound {
  out = "assets/audio/17.ogg", seconds = 1.4, peak = 0.55,
  chime { freq = 1318.5, decay = 0.6, amp = 0.5 },
  chime { at = 0.12, freq = 1975.5, decay = 0.5, amp = 0.35 },
})
-- The dialog unrolling, and rolling up.
add(sound {
  out = "assets/audio/18.ogg", seconds = 0.7, peak = 0.45,
  noise { duration = 0.6, color = "pink", filter = "lowpass", from = 900, to = 3000, attack = 0.05, release = 0.3, amp = 0.4 },
  click { at = 0.55, freq = 900, amp = 0.3 },
})
add(sound {
  out = "assets/audio/19.ogg", seconds = 0.6, peak = 0.45,
  noise { duration = 0.5, color = "pink", filter = "lowpass", from = 3000, to = 800, attack = 0.02, release = 0.3, amp = 0.4 },
})
-- A page turning.
add(sound {
  out = "assets/audio/20.ogg", seconds = 0.35, peak = 0.4,
  noise { duration = 0.3, color = "white", filter = "highpass", from = 2500, to = 5000, attack = 0.01, release = 0.2, amp = 0.35 },
})

return assets
