-- The magic tab's page: the dark star-chart the board lies on, the gilded
-- brackets above and below it, the pentagram that flies in with the
-- gems, the holder of the five mana pots, the glow over the tile under the
-- pointer, the tutorial's scroll (parchment, rod and pointing hand), the
-- page's sounds, and the "magictab" description that puts them together
-- with the tiles, buttons and gems of journal_magic.lua.
--
-- Colour order everywhere: 0 earth, 1 air, 2 water, 3 fire, 4 aether.

local dir = "assets/images/journal/magic/"
local gold, goldDark, goldLight = "#e2b85c", "#6e4a17", "#fff0bf"

local function add(list, items)
  for _, item in ipairs(items) do list[#list + 1] = item end
end

-- A straight stroke from (x1, y1) to (x2, y2).
local function stroke(x1, y1, x2, y2, width, fields)
  local dx, dy = x2 - x1, y2 - y1
  local s = shape { kind = "rect", x = (x1 + x2) / 2, y = (y1 + y2) / 2,
                    w = math.sqrt(dx * dx + dy * dy) + width, h = width, corner = width / 2,
                    rotate = math.atan2(dy, dx) / (2 * math.pi) }
  for k, v in pairs(fields) do s[k] = v end
  return s
end

------------------------------------------------------------------- the page
-- A deep night-blue chart with faint rings and stars, darker at its edges.
local page = { out = dir .. "page.jpg", width = 600, height = 620, quality = 84,
  sky { top = "#15122a", middle = "#201a3a", mid = 300, bottom = "#0d0b18", horizon = 620 },
  stars { count = 140, size = 1.0, brightness = 0.55, color = "#cfd8ff" },
  shape { kind = "ring", x = 300, y = 300, r = 250, thickness = 1.5, color = "#6e5a9e", alpha = 0.35 },
  shape { kind = "ring", x = 300, y = 300, r = 236, thickness = 0.8, color = "#6e5a9e", alpha = 0.25 },
  shape { kind = "ring", x = 300, y = 300, r = 150, thickness = 0.8, color = "#5a4a86", alpha = 0.2 },
  glow { x = 300, y = 300, radius = 0, halo = 260, halocolor = "#3c2f6e", strength = 0.35 },
  vignette { strength = 0.55, radius = 0.55 },
  grain { amount = 0.015 },
}
-- Twelve ticks round the outer ring, like the hours of a sky clock.
for k = 0, 11 do
  local a = k / 12 * 2 * math.pi
  add(page, { stroke(300 + 236 * math.cos(a), 300 + 236 * math.sin(a), 300 + 250 * math.cos(a),
                     300 + 250 * math.sin(a), 2, { color = "#8c78c0", alpha = 0.45 }) })
end

------------------------------------------------------------------ brackets
-- A gilded bar with a socket in its middle and curled ends; the bottom one
-- is the same bar turned over.
local function bracket(out, flip)
  local y = flip and 20 or 28
  local b = { out = out, width = 420, height = 48 }
  add(b, {
    shape { kind = "rect", x = 210, y = y + 3, w = 380, h = 12, corner = 6, color = "#000000", alpha = 0.45, soft = 4 },
    shape { kind = "rect", x = 210, y = y, w = 380, h = 10, corner = 5, color = goldLight, color2 = goldDark,
            gradient = "vertical" },
    shape { kind = "rect", x = 210, y = y - 3, w = 360, h = 1.5, color = "#ffffff", alpha = 0.5, soft = 0.8 },
  })
  for _, x in ipairs { 22, 398 } do
    add(b, {
      shape { kind = "ring", x = x, y = y, r = 12, thickness = 4, color = gold, color2 = goldDark, gradient = "radial" },
      shape { kind = "circle", x = x, y = y, r = 4, color = goldLight },
    })
  end
  add(b, {
    shape { kind = "ellipse", x = 210, y = y, rx = 34, ry = 18, color = goldLight, color2 = goldDark,
            gradient = "radial" },
    shape { kind = "ellipse", x = 210, y = y, rx = 26, ry = 12, color = "#1a1426" },
    shape { kind = "ellipse", x = 210, y = y, rx = 18, ry = 8, color = "#b9a4ff", additive = true, soft = 8, alpha = 0.5 },
  })
  return picture(b)
end

---------------------------------------------------------------- pentagram
-- A five-pointed star in a double ring, drawn in light over dark gold; the
-- gems of journal_magic.lua sit on its points (radius 70).
local pent = { out = dir .. "pentagram.png", width = 180, height = 180 }
local pts = {}
for k = 0, 4 do
  local a = math.rad(-90 + k * 72)
  pts[k + 1] = { 90 + 70 * math.cos(a), 90 + 70 * math.sin(a) }
end
add(pent, {
  shape { kind = "circle", x = 90, y = 90, r = 84, color = "#000000", alpha = 0.35, soft = 6 },
  shape { kind = "ring", x = 90, y = 90, r = 80, thickness = 6, color = gold, color2 = goldDark, gradient = "radial" },
  shape { kind = "ring", x = 90, y = 90, r = 80, thickness = 14, color = "#ffd98a", additive = true, soft = 8, alpha = 0.3 },
  shape { kind = "ring", x = 90, y = 90, r = 72, thickness = 1.5, color = goldLight, alpha = 0.8 },
})
for k = 0, 4 do
  local p, q = pts[k + 1], pts[(k + 2) % 5 + 1]
  add(pent, {
    stroke(p[1], p[2], q[1], q[2], 9, { color = "#ffd98a", additive = true, soft = 6, alpha = 0.35 }),
    stroke(p[1], p[2], q[1], q[2], 3.5, { color = gold }),
    stroke(p[1], p[2], q[1], q[2], 1.2, { color = goldLight, soft = 0.6 }),
  })
end

---------------------------------------------------------------- gem holder
-- Frame 0: the plate behind the five pots; frame 1: the gilded rims in
-- front of them (the top gems are drawn between the two).
local holder = { out = dir .. "gemholder", frames = 2, width = 300, height = 64, loop = false }
local function only(k, value) return function(t) return math.floor(t * 2 + 0.5) == k and (value or 1) or 0 end end
add(holder, {
  shape { kind = "rect", x = 150, y = 34, w = 290, h = 52, corner = 24, color = "#000000", alpha = only(0, 0.45), soft = 5 },
  shape { kind = "rect", x = 150, y = 32, w = 284, h = 48, corner = 22, color = "#3b3150", color2 = "#161223",
          alpha = only(0) },
})
for k = 0, 4 do
  local x = 150 + (k - 2) * 56
  add(holder, {
    shape { kind = "circle", x = x, y = 32, r = 19, color = "#0c0a14", alpha = only(0) },
    shape { kind = "ring", x = x, y = 32, r = 21, thickness = 4, color = gold, color2 = goldDark, gradient = "radial",
            alpha = only(1) },
    shape { kind = "ring", x = x, y = 32, r = 23, thickness = 1, color = goldLight, alpha = only(1, 0.7) },
  })
end

----------------------------------------------------------------- highlight
local hilight = { out = dir .. "hilight.png", width = 72, height = 72,
  shape { kind = "rect", x = 36, y = 36, w = 64, h = 64, corner = 8, color = "#fff4c8", additive = true, soft = 6,
          alpha = 0.25 },
  shape { kind = "rect", x = 36, y = 36, w = 56, h = 56, corner = 6, color = "#000000", alpha = 0 },
}
add(hilight, {
  stroke(8, 8, 64, 8, 2, { color = "#fff4c8", alpha = 0.8 }), stroke(8, 64, 64, 64, 2, { color = "#fff4c8", alpha = 0.8 }),
  stroke(8, 8, 8, 64, 2, { color = "#fff4c8", alpha = 0.8 }), stroke(64, 8, 64, 64, 2, { color = "#fff4c8", alpha = 0.8 }),
})

----------------------------------------------------------------- tutorials
-- The scroll's parchment, the rod it unrolls from and the hand that points.
local parchment = { out = dir .. "tutorial_dialog.png", width = 340, height = 130,
  shape { kind = "rect", x = 170, y = 68, w = 330, h = 120, corner = 10, color = "#000000", alpha = 0.4, soft = 6 },
  shape { kind = "rect", x = 170, y = 65, w = 326, h = 118, corner = 8, color = "#f4e3bd", color2 = "#cdb083",
          gradient = "radial" },
  shape { kind = "rect", x = 170, y = 65, w = 310, h = 102, corner = 6, color = "#000000", alpha = 0 },
  grain { amount = 0.03 },
}
add(parchment, {
  stroke(20, 14, 320, 14, 1.2, { color = "#8a6a3a", alpha = 0.6 }),
  stroke(20, 116, 320, 116, 1.2, { color = "#8a6a3a", alpha = 0.6 }),
})
local rod = { out = dir .. "tutorial_roll.png", width = 360, height = 26,
  shape { kind = "rect", x = 180, y = 15, w = 330, h = 14, corner = 7, color = "#000000", alpha = 0.4, soft = 3 },
  shape { kind = "rect", x = 180, y = 13, w = 330, h = 12, corner = 6, color = "#b07a45", color2 = "#4a2a12",
          gradient = "vertical" },
  shape { kind = "rect", x = 180, y = 9, w = 320, h = 1.5, color = "#f0c890", alpha = 0.6, soft = 0.8 },
  shape { kind = "circle", x = 12, y = 13, r = 11, color = goldLight, color2 = goldDark, gradient = "radial" },
  shape { kind = "circle", x = 348, y = 13, r = 11, color = goldLight, color2 = goldDark, gradient = "radial" },
}
local arrow = { out = dir .. "tutorial_arrow.png", width = 64, height = 40,
  shape { kind = "polygon", color = "#000000", alpha = 0.35, soft = 3,
          points = { { 6, 16 }, { 40, 16 }, { 40, 6 }, { 62, 22 }, { 40, 38 }, { 40, 28 }, { 6, 28 } } },
  shape { kind = "polygon", color = goldLight, color2 = goldDark, gradient = "horizontal",
          points = { { 4, 14 }, { 38, 14 }, { 38, 4 }, { 60, 20 }, { 38, 36 }, { 38, 26 }, { 4, 26 } } },
}

-------------------------------------------------------------------- sounds
-- The page's sounds: a lock springing, a colour chosen, the board's win,
-- the charged magic, a tile turned and the flow draining.
local sounds = {
  sound { out = "assets/audio/101.ogg", seconds = 1.2, peak = 0.5,
          click { at = 0.0, freq = 2400 }, chime { at = 0.05, freq = 1320, decay = 0.8 },
          chime { at = 0.2, freq = 1760, decay = 0.9, amp = 0.4 } },
  sound { out = "assets/audio/102.ogg", seconds = 0.5, peak = 0.45, chime { freq = 1046, decay = 0.35 } },
  sound { out = "assets/audio/103.ogg", seconds = 2.4, peak = 0.55,
          chime { at = 0.0, freq = 523 }, chime { at = 0.15, freq = 659 }, chime { at = 0.3, freq = 784 },
          chime { at = 0.45, freq = 1046, decay = 1.6 },
          noise { at = 0.0, duration = 1.6, color = "pink", filter = "bandpass", from = 800, to = 5000, amp = 0.12 } },
  sound { out = "assets/audio/104.ogg", seconds = 2.0, peak = 0.55,
          tone { duration = 1.6, freq = 330, to = 660, wave = "soft", attack = 0.2, release = 0.8, amp = 0.3 },
          chime { at = 1.2, freq = 1320, decay = 0.8 } },
  sound { out = "assets/audio/105.ogg", seconds = 0.35, peak = 0.4,
          click { freq = 900, decay = 0.02 },
          noise { duration = 0.25, color = "white", filter = "bandpass", from = 3000, to = 1200, amp = 0.2 } },
  sound { out = "assets/audio/106.ogg", seconds = 1.6, peak = 0.4,
          noise { duration = 1.5, color = "pink", filter = "bandpass", from = 300, to = 2400, q = 2.5, attack = 0.3,
                  release = 0.6, amp = 0.35 } },
}

------------------------------------------------------------- description
local function tile(kind, connections, image)
  return { tiletype = kind, connections = connections, splinelength = 32, symbolalpha = 0.9,
           image = "images/journal/magic/tiles.xml", scaleappearmax = 1.25, timetorotate = 180,
           timeappearscaleup = 160, timeappearscaledown = 200, timeappearrotate = 320 }
end
local colours = { colormax = 5, hittestdistance = 30, alphalocked = 0.85,
  imagebutton = { "images/journal/magic/colour%d.png", "images/journal/magic/colour%d_hover.png",
                  "images/journal/magic/colour%d_selected.png", "images/journal/magic/colour_locked.png" },
  imagelock = "images/journal/magic/padlock.xml", lockx = 0, locky = -4, lockparticlex = 0, lockparticley = -8,
  lockcrossfadetime = 300, lockwiggletime = 90, lockwigglecount = 3, lockwiggleamount = 0.02,
  lockswingtime = 250, lockswingamount = -0.12, lockfalltime = 600, lockfallhorizontal = -30, lockfallvertical = 220,
  buttoncrossfadetime = 400, lockparticles = "fx/magic/unlock.lua", selectedparticles = "fx/magic/selected.lua",
  tooltiplockedcolor = "magictab_locked_%d", tooltipunlockedcolor = "magictab_unlocked_%d",
  tooltipmanapool = "magictab_manapool_%d" }
for i = 0, 4 do colours["x_" .. i] = 0; colours["y_" .. i] = i * 80 end
local topgem = { image = "images/journal/magic/topgems.xml", homepositionx = 0, homepositiony = 42,
                 timepulse = 600, timeactivate = 500, particles = "fx/magic/topgem.lua" }
for i = 0, 4 do topgem["x_" .. i] = (i - 2) * 56; topgem["y_" .. i] = 0 end
-- The tab sends each arrow to what its tutorial asks to click (the board is
-- new at every opening); "arrowrotation" is the side it comes from: from
-- below to the start tile, from the right to a colour.
local function tutorial(name, index, dialogy, rotation)
  return { name = name, index = index, fadetime = 300, arrowtime = 450, arrowdist = 14, fadeon = true, fadeoff = true,
           bounds = { x = 0, y = 0, w = 300, h = 90 }, font = { "fonts/default.mvec", 20, { 0.25, 0.16, 0.08, 1 } },
           dialogx = 512, dialogy = dialogy, originaly = -60, ymove = 118, rolltime = 500, rollx = 0, rolly = -60,
           dialogroll = "images/journal/magic/tutorial_roll.png", particles = "fx/magic/tutorialburst.lua",
           arrowimage = "images/journal/magic/tutorial_arrow.png", arrowx = 470, arrowy = 520, arrowrotation = rotation,
           arrowcenterx = 60, arrowcentery = 20 }
end
local magictab = {
  fadetime = 300,
  colmin = 3, colmax = 6, rowmin = 3, rowmax = 5, tilemin = 6, tilemax = 22, increamentvalue = 2, forfunincreament = 1,
  balltimemax = 1400, tilewidth = 64, tileheight = 64,
  begintimetohidespline = 420, endtimetohidespline = 120, timetileappeardelaymax = 500,
  defaultsplinelength = 32, endsplinelength = 32, gemsplinelengthmodifier = 1.4, leakingsplinelength = 26,
  leakingsplinestartoffsetx = 0, leakingsplinestartoffsety = 0, leakingsplineendoffsetx = 0, leakingsplineendoffsety = 0,
  tooltipbackgroundcolor = { 0.08, 0.06, 0.13, 0.86 },
  gridx = 540, gridy = 340, colorx = 250, colory = 180,
  imagehilight = "images/journal/magic/hilight.png",
  pentagramstartscale = 0.35, pentagramendscale = 0.6,
  pentagrammovetimenoncelebration = 900, pentagrammovetime = 1600, pentagramfadetime = 400, pentagramflydelay = 500,
  arcamount = 90, journalclosedelay = 600,
  particlesplinescript = "fx/magic/flow.lua", particleexplode = "fx/magic/explode.lua",
  particletileconnectcelebration = "fx/magic/celebration.lua",
  explosionvelocity1 = 140, explosionminlife1 = 300, explosionmaxlife1 = 700,
  explosionvelocity2 = 220, explosionminlife2 = 500, explosionmaxlife2 = 1100,
  backgroundimage = "images/journal/magic/page.jpg", backgroundx = 240, backgroundy = 40,
  brackettopimage = "images/journal/magic/bracket_top.png", brackettopcenterx = 210, brackettopcentery = 28,
  bracketbottomimage = "images/journal/magic/bracket_bottom.png", bracketbottomcenterx = 210, bracketbottomcentery = 20,
  gemholderimage = "images/journal/magic/gemholder.xml", gemholderx = 0, gemholdery = 42,
  pentagram = "images/journal/magic/pentagram.png", pentagramcenterx = 90, pentagramcentery = 90,
  pentagramxstart = 80, pentagramystart = 700, pentagramxoffset = 0, pentagramyoffset = -60,
  -- A text object shows its text as written (no string-table lookup).
  headertext = { text = "Book of Magic", font = { "fonts/default.mvec", 22, { 1, 0.9, 0.7, 1 } }, w = 360, h = 30,
                 x = -180, y = -64, flags = 1 },
  -- The footer beside the gem holder, right of its frame: the tutorials'
  -- scroll unrolls over the page's foot, below the holder, on every board.
  footertext = { text = "Join every rune to free the magic", font = { "fonts/default.mvec", 16, { 0.8, 0.75, 0.95, 1 } }, w = 140,
                 h = 60, x = 225, y = 42, flags = 5 },
  tilebox = tile(0, 8 * 273), tilebar = tile(1, 10 * 273), tileelbow = tile(2, 12 * 273), tilet = tile(3, 13 * 273),
  color = colours,
  ball = { splinemovetime = 260, particle = "fx/magic/ball.lua",
           color = { color_0 = { 0.45, 1, 0.5, 1 }, color_1 = { 0.8, 0.92, 1, 1 }, color_2 = { 0.3, 0.6, 1, 1 },
                     color_3 = { 1, 0.5, 0.2, 1 }, color_4 = { 0.75, 0.45, 1, 1 }, color_5 = { 1, 1, 1, 1 } } },
  bottomgem = { image = "images/journal/magic/pentagramgems.xml", x = 0, y = 0, timepulse = 900, timeactivate = 400,
                alphamin = 0.6 },
  topgem = topgem,
  tutorials = {
    -- The skip button (180 x 36) hangs centred from the unrolled scroll's foot.
    info = { dialog = "images/journal/magic/tutorial_dialog.png", dialogsoundin = "puzzle_chime1",
             dialogsoundout = "puzzle_chime2", offsetx = -90, offsety = -71 },
    nocolor = tutorial("tutorial_magicnocolor", 20, 600, 0.75),
    color = tutorial("tutorial_magiccolor", 21, 600, 0.5),
  },
  finaleparticles = "fx/magic/finale%d.lua", manapotparticles = "fx/magic/manapot%d.lua",
  -- Its text is laid out w wide (each line grows the box), left of and
  -- above the pointer (position 0: the pointers are drawn right of and
  -- below their point, and their tips meet only the border), kept inside
  -- the screen.
  tooltip = { font = { "fonts/default.mvec", 16, { 1, 1, 1, 1 } }, backgroundcolor = { 0.08, 0.06, 0.13, 0.86 },
              position = 0, w = 300, h = 24, borderwidth = 8, borderheight = 4, timeinitialwait = 150, timefade = 150,
              minx = 8, miny = 8, maxx = 1016, maxy = 760 },
  soundunlockmagic = "magic_unlock", soundmagicselect = "magic_select", soundmagicbookgamewin = "magic_win",
  soundchargedmagic = "magic_charged",
  soundrotatetile = { name = "magic_rotate", sounds = { "magic_rotate" }, initialdelay = 0, delay = 0 },
  soundsplinedrain = { name = "magic_drain", sounds = { "magic_drain" }, initialdelay = 150, delay = 0 },
}

local out = {
  picture(page), bracket(dir .. "bracket_top.png", false), bracket(dir .. "bracket_bottom.png", true),
  picture(pent), sheet(holder), picture(hilight), picture(parchment), picture(rod), picture(arrow),
  luatable { out = "assets/scripts/journal/magictab.lua", name = "magictab", value = magictab,
             comment = "The journal's magic tab: the page, the board's limits and times, its pieces (made by journal_magic.lua and journal_magictab.lua). Keys: docs/content-journal.md." },
}
for _, s in ipairs(sounds) do out[#out + 1] = s end
return out
