-- A walk through the eight puzzles: a hub in the green grotto with one
-- portal for each puzzle scene, each puzzle placed through "minigames" with
-- the game's own scripts (scripts/minigames/) and pictures (assets/). A
-- solved puzzle's completion event marks its portal complete, records the
-- puzzle in gSolved and takes the player back to the hub; a little gem in
-- every puzzle scene's top-left corner leads back to the hub unsolved.
-- The pieces the puzzles need from their scene (daises, plaques, sockets,
-- keyholes, the things of the ritual) lie where the content kit's recipes
-- paint them (tools/contentkit/recipes/puzzle_*.lua).

local function Background(name, image)
  return { name = name, image = image, x = 0, y = 0, xcenter = 0, ycenter = 0, depth = 0, startactive = true }
end

-- A picture of a scene placed by its top-left corner; hidden until an
-- event shows it unless shown.
local function Layer(name, image, x, y, depth, shown)
  return { name = name, image = image, x = x, y = y, xcenter = 0, ycenter = 0, depth = depth, startactive = shown }
end

local function Area(name, image, x, y, events, more)
  local t = { name = name, image = image, x = x, y = y, xcenter = 0, ycenter = 0, depth = 15, startactive = true,
              actualname = "loc01_cavernenter", events = events }
  for k, v in pairs(more or {}) do t[k] = v end
  return t
end

-- The way back to the hub from a puzzle scene.
local function Exit(scene)
  return Area(scene .. "_exit", "images/puzzles/grimoire/sym_eye", 0, 0, { default = "back_to_hub" }, { isportal = true })
end

-- The puzzle scenes in the hub's order, with their kinds.
kWalkPuzzles = {
  { "summit", "cloudgatheringscene" }, { "crystalpuzzle", "crystalpuzzlescene" }, { "horns", "fivehornsscene" },
  { "wayofmagic", "wayofmagicscene" }, { "planetary", "planetaryscene" }, { "firealtar", "firealtar" },
  { "healingritual", "healingritualscene" }, { "grimoire", "grimoirescene" },
}

local minigames, scenes, events = {}, {}, {}
local hubAreas = {}
for i, p in ipairs(kWalkPuzzles) do
  local scene, kind = p[1], p[2]
  minigames[scene] = kind
  -- The portals: a row of gems across the grotto, 64 x 64 each.
  hubAreas[#hubAreas + 1] = Area("to_" .. scene, "images/puzzles/grimoire/sym_sun", 60 + (i - 1) * 116, 300,
                                 { default = "go_" .. scene }, { isportal = true })
  events["go_" .. scene] = "gIn = '" .. scene .. "' ActivateScene('" .. scene .. "') ShowScene('" .. scene .. "')"
end
-- A standing stone that takes the air magic and only hums: its event
-- completes nothing.
hubAreas[#hubAreas + 1] = Area("humstone", "images/puzzles/grimoire/sym_moon", 480, 120, { magic_air = "hum" })
events.hum = "gHum = (gHum or 0) + 1"
scenes.hub = { layers = { Background("hub_bg", "images/location01/greengrotto.jpg") }, areas = hubAreas }
events.back_to_hub = "ShowScene('hub')"

-- A finished puzzle: its portal complete, the player back in the hub.
-- (The events run in the location's own script: they carry all they do.)
local function Solved(scene)
  local name = scene and ("'" .. scene .. "'") or "gIn"
  return "gSolved = (gSolved or '') .. " .. name .. " .. ';' CompleteArea('to_' .. " .. name .. ") ShowScene('hub')"
end

-- The cloud gathering: the summit alone; "puzzlecomplete" is the
-- planetary puzzle's event too, so it finishes the puzzle the player is in.
scenes.summit = { layers = { Background("summit_bg", "images/puzzles/cloud/background.jpg") }, areas = { Exit("summit") } }
events.puzzlecomplete = Solved()

-- The crystal puzzle: the daises, the crystals once placed, the star's lines.
local cr = "images/puzzles/crystal/"
local crystalLayers = { Background("cavern_bg", cr .. "background.jpg") }
local crystalAreas = {}
local daises = { { "green", 452, 62 }, { "white", 248, 211 }, { "blue", 326, 451 }, { "red", 578, 451 },
                 { "yellow", 656, 211 } }
for _, d in ipairs(daises) do
  local colour, x, y = d[1], d[2], d[3]
  crystalLayers[#crystalLayers + 1] = Layer("placed_" .. colour, cr .. "crystalstand_" .. colour .. ".png", x, y, 8)
  crystalAreas[#crystalAreas + 1] = Area("crystaldais" .. colour, cr .. "dais_" .. colour, x - 15, y,
                                         { default = "place_" .. colour }, { depth = 10 })
  events["place_" .. colour] = "CompleteArea('crystaldais" .. colour .. "') ActivateLayerNow('placed_" .. colour .. "')"
  events["puzzle" .. colour] = "ActivateLayerNow('crystal_" .. colour .. "beam')"
end
for _, b in ipairs { { "green", 362, 113 }, { "red", 488, 113 }, { "white", 284, 262 }, { "yellow", 284, 262 },
                     { "blue", 362, 262 } } do
  crystalLayers[#crystalLayers + 1] = Layer("crystal_" .. b[1] .. "beam", cr .. "beam_" .. b[1] .. ".png", b[2], b[3], 5)
end
crystalAreas[#crystalAreas + 1] = Exit("crystalpuzzle")
scenes.crystalpuzzle = { layers = crystalLayers, areas = crystalAreas }
events.puzzlefinale = Solved("crystalpuzzle")

-- The five horns: the old horn on its rock wakes the stones.
scenes.horns = {
  layers = { Background("shore_bg", "images/puzzles/horns/background.jpg") },
  areas = { Area("fivehorns", "images/puzzles/horns/altar", 422, 520, { default = "wake_horns" }, { depth = 10 }),
            Exit("horns") },
}
events.wake_horns = "CompleteArea('fivehorns')"
events.fivehornspuzzlecomplete = Solved("horns")

-- The way of magic: its stone at the end of the way finishes it.
scenes.wayofmagic = {
  layers = { Background("way_bg", "images/puzzles/cloud/background.jpg") },
  areas = { Area("waystone", "images/puzzles/grimoire/sym_star", 480, 300, { default = "wayofmagic_complete" }),
            Exit("wayofmagic") },
}
events.wayofmagic_complete = Solved("wayofmagic")

-- The planetary puzzle: a plaque for each world, lit once placed, where
-- the sky paints them.
local worlds = { "cinder", "mist", "verdant", "rust", "amber", "pearl", "tide", "frost", "shade" }
local pl = "images/puzzles/planetary/"
local planetaryLayers, planetaryAreas = { Background("orrery_bg", pl .. "background.jpg") }, {}
for i, w in ipairs(worlds) do
  local x = 132 + (i - 1) * 86
  planetaryLayers[#planetaryLayers + 1] = Layer(w .. "_lit", pl .. "plaque_" .. w .. "_lit.png", x - 12, 102, 5)
  planetaryAreas[#planetaryAreas + 1] = Area(w, pl .. "plaque_" .. w, x - 16, 98, { default = "place_" .. w })
  events["place_" .. w] = "CompleteArea('" .. w .. "') ActivateLayerNow('" .. w .. "_lit')"
end
planetaryAreas[#planetaryAreas + 1] = Exit("planetary")
scenes.planetary = { layers = planetaryLayers, areas = planetaryAreas }

-- The fire altar: the gems' sockets, the wands on their feet.
local fa = "images/puzzles/firealtar/"
local fireLayers, fireAreas = { Background("shrine_bg", fa .. "background.jpg") }, {}
for i, g in ipairs { "obsidian", "topaz", "fireopal" } do
  local x = 400 + (i - 1) * 80
  fireLayers[#fireLayers + 1] = Layer("gem_" .. g, fa .. "gem_" .. g .. ".png", x, 386, 3)
  fireAreas[#fireAreas + 1] = Area(g .. "hole", fa .. g .. "hole", x, 386, { default = "set_" .. g })
  events["set_" .. g] = "CompleteArea('" .. g .. "hole') ActivateLayerNow('gem_" .. g .. "')"
end
for i, x in ipairs { 332, 512, 692 } do
  fireLayers[#fireLayers + 1] = { name = "wandshadow" .. i, image = fa .. "wandshadow", x = x, y = 640, depth = 4,
                                  startactive = true }
  fireLayers[#fireLayers + 1] = { name = "wand" .. i, image = fa .. "wand" .. i, x = x, y = 640, depth = 6,
                                  startactive = true }
end
fireAreas[#fireAreas + 1] = Exit("firealtar")
scenes.firealtar = { layers = fireLayers, areas = fireAreas }
events.firealtar_complete = Solved("firealtar")

-- The healing ritual: the four things, their glows, beams and sparks; a
-- magic used on its thing.
local he = "images/puzzles/healing/"
local things = {
  { "ashwoodstick", "glow_ashwood", 190, 300, 120, 170, "fire" }, { "geode", "glow_geode", 452, 110, 120, 120, "water" },
  { "oldblade", "glow_blade", 714, 280, 120, 190, "air" }, { "roundstone", "glow_stone", 452, 520, 120, 110, "earth" },
}
local healingLayers, healingAreas, healingParticles = { Background("glade_bg", he .. "background.jpg") }, {}, {}
for _, t in ipairs(things) do
  local name, glow, x, y, w, h, magic = unpack(t)
  local cx, cy = x + w / 2, y + h / 2
  healingLayers[#healingLayers + 1] = Layer(glow, he .. glow .. ".png", x - 40, y - 40, 20)
  healingAreas[#healingAreas + 1] = Area(name, he .. name, x, y, { ["magic_" .. magic] = "used_" .. magic })
  -- The magic settles in its thing: the area is complete (which gives the
  -- HUD back for the next magic).
  events["used_" .. magic] = "gMagics = (gMagics or '') .. '" .. magic .. ";' CompleteArea('" .. name .. "')"
  healingParticles[#healingParticles + 1] = { name = "beam_" .. magic, script = "fx/puzzles/ritualbeam.lua", depth = 30,
                                              data = { dLocus = { cx, cy }, dAim = { (512 - cx) * 0.8, (360 - cy) * 0.8 } } }
  healingParticles[#healingParticles + 1] = { name = "spark_" .. magic, script = "fx/puzzles/ritualspark.lua", depth = 31,
                                              data = { dLocus = { cx, cy } } }
end
healingAreas[#healingAreas + 1] = Exit("healingritual")
scenes.healingritual = { layers = healingLayers, areas = healingAreas, particles = healingParticles }
events.healingritual_complete = Solved("healingritual")

-- The grimoire: the keyholes with their keys, the signs, the diamond and
-- the open book.
local gr = "images/puzzles/grimoire/"
local grimoireLayers = { Background("vault_bg", gr .. "background.jpg"), Layer("diamond_lit", gr .. "diamond_lit.png", 452, 340, 12),
                         Layer("grimoire_openbook", gr .. "openbook.jpg", 0, 0, 40) }
local grimoireAreas = {}
for _, k in ipairs { { "skull", 274, 212 }, { "talon", 686, 212 }, { "gargoyle", 274, 524 }, { "spider", 686, 524 } } do
  local kind, x, y = unpack(k)
  grimoireLayers[#grimoireLayers + 1] = Layer("key_" .. kind, gr .. "key_" .. kind .. ".png", x, y, 12)
  grimoireAreas[#grimoireAreas + 1] = Area(kind .. "keyhole", gr .. kind .. "keyhole", x, y, { default = "key_" .. kind })
  events["key_" .. kind] = "CompleteArea('" .. kind .. "keyhole') ActivateLayerNow('key_" .. kind .. "')"
end
for _, s in ipairs { { "sun", 480, 256 }, { "moon", 586, 312 }, { "star", 586, 424 }, { "eye", 480, 480 },
                     { "flame", 374, 424 }, { "wave", 374, 312 } } do
  local sign, x, y = unpack(s)
  local lit = "sym_" .. sign .. "_lit"
  grimoireLayers[#grimoireLayers + 1] = Layer(lit, gr .. lit .. ".png", x - 8, y - 8, 12)
  grimoireAreas[#grimoireAreas + 1] = Area("sym_" .. sign, gr .. "sym_" .. sign, x, y, { default = "touch_sign" })
  -- A sign turns over, and back again.
  events["sym_" .. sign .. "_turn"] = "if IsLayerActive('" .. lit .. "') then DeactivateLayerNow('" .. lit ..
                                      "') else ActivateLayerNow('" .. lit .. "') end"
end
events.touch_sign = ""
events.diamondpulse = "ActivateLayerNow('diamond_lit')"
-- The book stays open a moment before the player is taken back.
events.grimoirepuzzle_complete = "ActivateLayerNow('grimoire_openbook') ActivateArea('closebook')"
grimoireAreas[#grimoireAreas + 1] = Exit("grimoire")
grimoireAreas[#grimoireAreas + 1] = Area("closebook", gr .. "sym_wave", 940, 100, { default = "close_book" },
                                         { depth = 50, startactive = false })
events.close_book = Solved("grimoire")
scenes.grimoire = { layers = grimoireLayers, areas = grimoireAreas }

events.start = "ActivateScene('hub')"

gameplayinstructions = {
  active_scene = "hub",
  initial_event = "start",
  minigames = minigames,
  scenes = scenes,
  inventory = {},
  conversations = {},
  events = events,
}
