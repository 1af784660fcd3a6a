-- The grimoire: a great book chained to a lectern in a candle-lit vault.
-- Four keyholes at the corners of its cover take a skull, a talon, a
-- gargoyle and a spider key; then the six signs round the diamond in the
-- middle of the cover must be turned in the right order. A wrong sign turns
-- back every sign turned so far. The whole sequence makes the diamond pulse
-- and the book opens on two pages of writing. Writes the vault with the
-- closed book, the keyholes' areas (mask and highlight) with the keys set
-- in them, the signs' areas with each sign turned, the lit diamond, the
-- open book (the whole view, its pages blank for the page texts), and
-- "scripts/minigames/grimoire.lua" for a scene named "grimoire". The page
-- texts are "grimoire_page1" .. "grimoire_page5" of the string table.
local dir = "assets/images/puzzles/grimoire/"

local book = { x = 512, y = 400, w = 520, h = 420 }
local holes = {
  { name = "skullkeyhole", key = "key_skull", x = book.x - 206, y = book.y - 156 },
  { name = "talonkeyhole", key = "key_talon", x = book.x + 206, y = book.y - 156 },
  { name = "gargoylekeyhole", key = "key_gargoyle", x = book.x - 206, y = book.y + 156 },
  { name = "spiderkeyhole", key = "key_spider", x = book.x + 206, y = book.y + 156 },
}
local signs = { "sun", "moon", "star", "eye", "flame", "wave" }
local sign_r = 122
local function sign_at(i)
  local a = math.rad(-90 + (i - 1) * 60)
  return math.floor(book.x + math.cos(a) * sign_r + 0.5), math.floor(book.y + math.sin(a) * sign_r * 0.92 + 0.5)
end

-- A sign painted into t, centred on (cx, cy); turned, it burns gold.
local function sign_layers(t, cx, cy, name, turned)
  local ink = turned and "#ffe8a0" or "#c8a878"
  if turned then t[#t + 1] = glow { x = cx, y = cy, halo = 13, color = "#ffc860", strength = 0.9 } end
  t[#t + 1] = shape { kind = "circle", x = cx, y = cy, r = 27, color = turned and "#6a3a14" or "#3a2014",
                      color2 = turned and "#3a1e0a" or "#1e100a", gradient = "radial" }
  t[#t + 1] = shape { kind = "ring", x = cx, y = cy, r = 26, thickness = 2.5, color = ink, alpha = 0.9 }
  if name == "sun" then
    t[#t + 1] = shape { kind = "circle", x = cx, y = cy, r = 8, color = ink }
    for k = 0, 7 do
      t[#t + 1] = shape { kind = "rect", x = cx + math.cos(k * math.pi / 4) * 15, y = cy + math.sin(k * math.pi / 4) * 15,
                          w = 3, h = 8, rotate = k / 8 + 0.25, color = ink }
    end
  elseif name == "moon" then
    t[#t + 1] = shape { kind = "circle", x = cx, y = cy, r = 14, color = ink }
    t[#t + 1] = shape { kind = "circle", x = cx + 7, y = cy - 4, r = 12, color = turned and "#6a3a14" or "#3a2014" }
  elseif name == "star" then
    local pts = {}
    for k = 0, 9 do
      local a, r = math.rad(-90 + k * 36), (k % 2 == 0) and 16 or 7
      pts[#pts + 1] = { cx + math.cos(a) * r, cy + math.sin(a) * r }
    end
    t[#t + 1] = shape { kind = "polygon", color = ink, points = pts }
  elseif name == "eye" then
    t[#t + 1] = shape { kind = "ellipse", x = cx, y = cy, rx = 17, ry = 9, color = ink }
    t[#t + 1] = shape { kind = "circle", x = cx, y = cy, r = 5, color = "#1e100a" }
  elseif name == "flame" then
    t[#t + 1] = shape { kind = "polygon", color = ink,
                        points = { { cx, cy - 17 }, { cx + 9, cy - 2 }, { cx + 8, cy + 10 }, { cx, cy + 15 },
                                   { cx - 8, cy + 10 }, { cx - 9, cy - 2 } } }
  else  -- wave
    for k = -1, 1 do
      t[#t + 1] = shape { kind = "ring", x = cx + k * 10, y = cy + 8, r = 6, thickness = 2.5, color = ink }
    end
    t[#t + 1] = shape { kind = "rect", x = cx, y = cy + 14, w = 40, h = 12, color = turned and "#6a3a14" or "#3a2014" }
  end
end

-- A key's head as it sits in its hole.
local function key_layers(t, cx, cy, kind)
  local c, d = "#d8d0c0", "#6a6050"
  t[#t + 1] = glow { x = cx, y = cy, halo = 10, color = "#a0c0ff", strength = 0.5 }
  if kind == "key_skull" then
    t[#t + 1] = shape { kind = "circle", x = cx, y = cy - 3, r = 15, color = c, color2 = d, gradient = "radial" }
    t[#t + 1] = shape { kind = "rect", x = cx, y = cy + 12, w = 16, h = 8, corner = 2, color = c }
    t[#t + 1] = shape { kind = "circle", x = cx - 6, y = cy - 3, r = 4, color = "#1a1410" }
    t[#t + 1] = shape { kind = "circle", x = cx + 6, y = cy - 3, r = 4, color = "#1a1410" }
  elseif kind == "key_talon" then
    for k = -1, 1 do
      t[#t + 1] = shape { kind = "polygon", color = "#e8d8a0", color2 = "#6a5020", gradient = "horizontal",
                          points = { { cx + k * 9 - 4, cy + 12 }, { cx + k * 12 - 2, cy - 6 }, { cx + k * 12 + 6, cy - 16 },
                                     { cx + k * 9 + 4, cy + 12 } } }
    end
  elseif kind == "key_gargoyle" then
    t[#t + 1] = shape { kind = "circle", x = cx, y = cy, r = 13, color = "#a8a8b0", color2 = "#4a4a54", gradient = "radial" }
    t[#t + 1] = shape { kind = "polygon", color = "#8a8a94", points = { { cx - 12, cy - 4 }, { cx - 18, cy - 20 }, { cx - 5, cy - 10 } } }
    t[#t + 1] = shape { kind = "polygon", color = "#8a8a94", points = { { cx + 12, cy - 4 }, { cx + 18, cy - 20 }, { cx + 5, cy - 10 } } }
    t[#t + 1] = shape { kind = "circle", x = cx - 5, y = cy - 2, r = 2.5, color = "#ff5030" }
    t[#t + 1] = shape { kind = "circle", x = cx + 5, y = cy - 2, r = 2.5, color = "#ff5030" }
  else  -- spider
    for k = 0, 3 do
      local a = math.rad(-60 + k * 40)
      t[#t + 1] = shape { kind = "rect", x = cx + math.cos(a) * 13, y = cy + math.sin(a) * 6, w = 18, h = 2.5,
                          rotate = a / (2 * math.pi), color = "#3a3040" }
      t[#t + 1] = shape { kind = "rect", x = cx - math.cos(a) * 13, y = cy + math.sin(a) * 6, w = 18, h = 2.5,
                          rotate = -a / (2 * math.pi), color = "#3a3040" }
    end
    t[#t + 1] = shape { kind = "ellipse", x = cx, y = cy + 2, rx = 8, ry = 10, color = "#5a4868", color2 = "#1a1020",
                        gradient = "radial" }
    t[#t + 1] = shape { kind = "circle", x = cx, y = cy - 9, r = 5, color = "#4a3a58" }
  end
end

local assets = {}

-- The vault and the closed book on its lectern.
local vault = {
  out = dir .. "background.jpg", width = 1024, height = 768, seed = 53, quality = 84,
  sky { stops = { { y = 0, color = "#0e0a10" }, { y = 380, color = "#2a1c1a" }, { y = 768, color = "#120c0a" } } },
  glow { x = 120, y = 200, radius = 6, halo = 200, color = "#ffb050", strength = 0.5 },
  glow { x = 904, y = 200, radius = 6, halo = 200, color = "#ffb050", strength = 0.5 },
  shape { kind = "rect", x = 120, y = 250, w = 16, h = 90, color = "#e8dcc0", color2 = "#a89878" },
  shape { kind = "rect", x = 904, y = 250, w = 16, h = 90, color = "#e8dcc0", color2 = "#a89878" },
  shape { kind = "polygon", color = "#3a2418", color2 = "#120a06",
          points = { { 380, 768 }, { 420, 620 }, { 604, 620 }, { 644, 768 } } },
  shape { kind = "polygon", color = "#5a3a24", color2 = "#2a180c", gradient = "horizontal",
          points = { { 220, 640 }, { 240, 170 }, { 784, 170 }, { 804, 640 } } },
}
-- The cover: leather, a gilt border, the diamond in the middle.
vault[#vault + 1] = shape { kind = "rect", x = book.x + 6, y = book.y + 8, w = book.w, h = book.h, corner = 14,
                            color = "#000000", alpha = 0.55, soft = 10 }
vault[#vault + 1] = shape { kind = "rect", x = book.x, y = book.y, w = book.w, h = book.h, corner = 14, color = "#6a2a20",
                            color2 = "#2a0e0a", gradient = "radial" }
vault[#vault + 1] = shape { kind = "rect", x = book.x, y = book.y, w = book.w - 40, h = book.h - 40, corner = 8,
                            color = "#000000", alpha = 0 }
vault[#vault + 1] = shape { kind = "ring", x = book.x, y = book.y, r = sign_r + 40, thickness = 3, color = "#c8a060", alpha = 0.7 }
vault[#vault + 1] = shape { kind = "ring", x = book.x, y = book.y, r = sign_r - 40, thickness = 2, color = "#c8a060", alpha = 0.6 }
for _, edge in ipairs { { book.x, book.y - book.h / 2 + 18, book.w - 40, 3 }, { book.x, book.y + book.h / 2 - 18, book.w - 40, 3 },
                        { book.x - book.w / 2 + 18, book.y, 3, book.h - 40 }, { book.x + book.w / 2 - 18, book.y, 3, book.h - 40 } } do
  vault[#vault + 1] = shape { kind = "rect", x = edge[1], y = edge[2], w = edge[3], h = edge[4], color = "#c8a060", alpha = 0.8 }
end
vault[#vault + 1] = shape { kind = "polygon", color = "#6a8aa8", color2 = "#1a2a40", gradient = "horizontal",
                            points = { { book.x, book.y - 34 }, { book.x + 24, book.y }, { book.x, book.y + 34 },
                                       { book.x - 24, book.y } } }
for i, s in ipairs(signs) do
  local x, y = sign_at(i)
  sign_layers(vault, x, y, s, false)
end
for _, h in ipairs(holes) do
  vault[#vault + 1] = shape { kind = "circle", x = h.x, y = h.y, r = 24, color = "#c8a060", color2 = "#5a3a14", gradient = "radial" }
  vault[#vault + 1] = shape { kind = "circle", x = h.x, y = h.y - 5, r = 7, color = "#0a0604" }
  vault[#vault + 1] = shape { kind = "polygon", color = "#0a0604",
                              points = { { h.x - 4, h.y - 2 }, { h.x + 4, h.y - 2 }, { h.x + 6, h.y + 12 }, { h.x - 6, h.y + 12 } } }
end
vault[#vault + 1] = vignette { strength = 0.55 }
assets[#assets + 1] = picture(vault)

-- The keyholes and the keys set in them.
for _, h in ipairs(holes) do
  local hole = { out = dir .. h.name, width = 64, height = 64, highlight = "#a0c0ff", picture = false,
                 shape { kind = "circle", x = 32, y = 32, r = 24, color = "#ffffff" } }
  assets[#assets + 1] = area(hole)
  local key = { out = dir .. h.key .. ".png", width = 64, height = 64 }
  key_layers(key, 32, 32, h.key)
  assets[#assets + 1] = picture(key)
end
-- The signs and each sign turned.
for _, s in ipairs(signs) do
  local place = { out = dir .. "sym_" .. s, width = 64, height = 64, highlight = "#ffe0a0", picture = false,
                  shape { kind = "circle", x = 32, y = 32, r = 27, color = "#ffffff" } }
  assets[#assets + 1] = area(place)
  local turned = { out = dir .. "sym_" .. s .. "_lit.png", width = 80, height = 80 }
  sign_layers(turned, 40, 40, s, true)
  assets[#assets + 1] = picture(turned)
end
-- The diamond alight.
assets[#assets + 1] = picture {
  out = dir .. "diamond_lit.png", width = 120, height = 120,
  glow { x = 60, y = 60, halo = 20, color = "#a0d8ff", strength = 1 },
  shape { kind = "polygon", color = "#ffffff", color2 = "#80c0ff", gradient = "horizontal",
          points = { { 60, 26 }, { 84, 60 }, { 60, 94 }, { 36, 60 } } },
}

-- The open book: the whole view, two blank pages of old paper.
local open = {
  out = dir .. "openbook.jpg", width = 1024, height = 768, seed = 59, quality = 84,
  sky { stops = { { y = 0, color = "#0e0a10" }, { y = 380, color = "#2a1c1a" }, { y = 768, color = "#120c0a" } } },
  glow { x = 120, y = 200, radius = 6, halo = 200, color = "#ffb050", strength = 0.5 },
  glow { x = 904, y = 200, radius = 6, halo = 200, color = "#ffb050", strength = 0.5 },
  shape { kind = "rect", x = 120, y = 250, w = 16, h = 90, color = "#e8dcc0", color2 = "#a89878" },
  shape { kind = "rect", x = 904, y = 250, w = 16, h = 90, color = "#e8dcc0", color2 = "#a89878" },
  shape { kind = "polygon", color = "#5a3a24", color2 = "#2a180c", gradient = "horizontal",
          points = { { 120, 680 }, { 150, 150 }, { 874, 150 }, { 904, 680 } } },
  shape { kind = "rect", x = 516, y = 416, w = 760, h = 470, corner = 12, color = "#000000", alpha = 0.5, soft = 12 },
  shape { kind = "rect", x = 512, y = 410, w = 760, h = 470, corner = 12, color = "#5a2018" },
  shape { kind = "rect", x = 326, y = 408, w = 360, h = 440, corner = 6, color = "#f0e2c0", color2 = "#c8b08a",
          gradient = "horizontal" },
  shape { kind = "rect", x = 698, y = 408, w = 360, h = 440, corner = 6, color = "#c8b08a", color2 = "#f0e2c0",
          gradient = "horizontal" },
  shape { kind = "rect", x = 512, y = 408, w = 14, h = 440, color = "#8a6a48", alpha = 0.6, soft = 6 },
  grain { amount = 0.03 },
  vignette { strength = 0.5 },
  -- The second place's way-out plaque at the top left (its recipe's
  -- "puzzleexit", where the vault's plaque stands): the open book covers the
  -- vault, and the way out must still be seen where it takes the click.
  shape { kind = "rect", x = 71, y = 61, w = 96, h = 70, corner = 14, color = "#4a3420", color2 = "#1e140a",
          gradient = "vertical", soft = 1.5 },
  shape { kind = "rect", x = 71, y = 61, w = 86, h = 60, corner = 10, color = "#e8d0a0", color2 = "#a07840",
          gradient = "vertical", soft = 1.5 },
  shape { kind = "polygon", color = "#3a2410", soft = 1,
          points = { { 36, 61 }, { 64, 40 }, { 64, 53 }, { 104, 53 }, { 104, 69 }, { 64, 69 }, { 64, 82 } } },
}
assets[#assets + 1] = picture(open)

-- The description.
local areas, pattern = {}, {}
for i, s in ipairs(signs) do areas[i] = "sym_" .. s end
for i, s in ipairs { "moon", "star", "flame", "eye", "sun" } do pattern[i] = "sym_" .. s end
local font = { "fonts/default.mvec", 22, { 0.24, 0.14, 0.08, 1 } }
local where = {}
for i, s in ipairs(signs) do
  local x, y = sign_at(i)
  where[#where + 1] = "sym_" .. s .. " " .. (x - 32) .. "," .. (y - 32)
end
for _, h in ipairs(holes) do where[#where + 1] = h.name .. " " .. (h.x - 32) .. "," .. (h.y - 32) end
assets[#assets + 1] = luatable {
  out = "assets/scripts/minigames/grimoire.lua",
  comment = "The grimoire's description for a scene named \"grimoire\" (kind \"grimoirescene\"), made by\n" ..
            "tools/contentkit/recipes/puzzle_grimoire.lua. The areas (images/puzzles/grimoire/<name>, mask and\n" ..
            "highlight) go at: " .. table.concat(where, "; ") .. ";\nthe turned signs (sym_<sign>_lit.png) 8 " ..
            "pixels up and left of their areas, the keys (key_<kind>.png) on their holes, diamond_lit.png at " ..
            (book.x - 60) .. "," .. (book.y - 60) .. ", and the layer \"grimoire_openbook\" is openbook.jpg at 0,0.",
  globals = {
    gs_cursorHandClosed = "cursor_handclosed", gs_cursorPointer = "cursor_pointer", gs_cursorDefaultBusy = "cursor_busy",
    grimoirepuzzle = {
      pattern = pattern,
      areas = areas,
      grimoiretext = {
        -- The page columns: each text's box; later rows go down by the box
        -- and a line of the font.
        textleft = { x = 326, y = 230, w = 300, h = 56, flags = 1, font = font },
        textright = { x = 698, y = 230, w = 300, h = 56, flags = 1, font = font },
        textentries = { "grimoire_page1", "grimoire_page2", "grimoire_page3", "grimoire_page4", "grimoire_page5" },
      },
      diamondflashdelay = 1600,
      textdisplaydelay = 900,
    },
  },
}
return assets
