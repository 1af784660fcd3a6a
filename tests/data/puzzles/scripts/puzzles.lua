-- The puzzle scenes' test location, over the adventure core's test location
-- (tests/data/location: its window, HUD and cursors). Each puzzle is a scene
-- of its own, shown by setting "active_scene"; the puzzles' pictures and
-- descriptions are the game's (assets/). The events record what the scenes
-- fire in globals of the location script.

local function Record(name)
  return "gFired = (gFired or '') .. '" .. name .. ";'"
end

local function Background(name, image)
  return { name = name, image = image, xcenter = 0, ycenter = 0, depth = 0, startactive = true }
end

-- Where a crystal goes on its dais (its area 15 wider on each side than the
-- crystal's box at x, y, and reaching down over the dais), and the crystal
-- once it is placed.
local function Dais(colour, x, y)
  return { name = "crystaldais" .. colour, image = "images/puzzles/crystal/dais_" .. colour, x = x - 15, y = y,
           xcenter = 0, ycenter = 0, depth = 10, startactive = true, actualname = "door_name",
           events = { default = "place_" .. colour } }
end

local function Placed(colour, x, y)
  return { name = "placed_" .. colour, image = "images/puzzles/crystal/crystalstand_" .. colour .. ".png",
           x = x, y = y, xcenter = 0, ycenter = 0, depth = 8, startactive = false }
end

local function Place(colour)
  return "CompleteArea('crystaldais" .. colour .. "') ActivateLayerNow('placed_" .. colour .. "')"
end

-- A line of the star: shown by the event of the round that draws it.
local function Beam(colour, x, y)
  return { name = "crystal_" .. colour .. "beam", image = "images/puzzles/crystal/beam_" .. colour .. ".png",
           x = x, y = y, xcenter = 0, ycenter = 0, depth = 5, startactive = true }
end

-- A picture of a scene placed by its top-left corner; hidden until an
-- event shows it unless shown.
local function Layer(name, image, x, y, depth, shown)
  return { name = name, image = image, x = x, y = y, xcenter = 0, ycenter = 0, depth = depth, startactive = shown }
end

local function Area(name, image, x, y, events)
  return { name = name, image = image, x = x, y = y, xcenter = 0, ycenter = 0, depth = 15, startactive = true,
           actualname = "door_name", events = events }
end

-- The planetary puzzle's worlds in plaque order, and where their plaques
-- are (tools/contentkit/recipes/puzzle_planetary.lua).
local worlds = { "cinder", "mist", "verdant", "rust", "amber", "pearl", "tide", "frost", "shade" }
local planetaryLayers, planetaryAreas, planetaryEvents = { Background("orrery_bg", "images/puzzles/planetary/background.jpg") }, {}, {}
for i, w in ipairs(worlds) do
  local x = 132 + (i - 1) * 86
  planetaryLayers[#planetaryLayers + 1] = Layer(w .. "_lit", "images/puzzles/planetary/plaque_" .. w .. "_lit.png", x - 12, 102, 5)
  planetaryAreas[#planetaryAreas + 1] = Area(w, "images/puzzles/planetary/plaque_" .. w, x - 16, 98, { default = "place_" .. w })
  planetaryEvents["place_" .. w] = "CompleteArea('" .. w .. "') ActivateLayerNow('" .. w .. "_lit')"
end

-- The fire altar: the gems' sockets, the wands on their feet
-- (tools/contentkit/recipes/puzzle_firealtar.lua).
local fa = "images/puzzles/firealtar/"
local fireLayers = { Background("shrine_bg", fa .. "background.jpg") }
local fireAreas, fireEvents = {}, {}
for i, g in ipairs { "obsidian", "topaz", "fireopal" } do
  local x = 400 + (i - 1) * 80
  fireLayers[#fireLayers + 1] = Layer("gem_" .. g, fa .. "gem_" .. g .. ".png", x, 386, 3)
  fireAreas[#fireAreas + 1] = Area(g .. "hole", fa .. g .. "hole", x, 386, { default = "set_" .. g })
  fireEvents["set_" .. g] = "CompleteArea('" .. g .. "hole') ActivateLayerNow('gem_" .. g .. "')"
end
for i, x in ipairs { 332, 512, 692 } do
  fireLayers[#fireLayers + 1] = { name = "wandshadow" .. i, image = fa .. "wandshadow", x = x, y = 640, depth = 4,
                                  startactive = true }
  fireLayers[#fireLayers + 1] = { name = "wand" .. i, image = fa .. "wand" .. i, x = x, y = 640, depth = 6,
                                  startactive = true }
end

-- The healing ritual: the four things, their glows, beams and sparks
-- (tools/contentkit/recipes/puzzle_healing.lua). The magics are used on
-- the things from the hand.
local he = "images/puzzles/healing/"
local things = {
  { "ashwoodstick", "glow_ashwood", 190, 300, 120, 170, "fire" }, { "geode", "glow_geode", 452, 110, 120, 120, "water" },
  { "oldblade", "glow_blade", 714, 280, 120, 190, "air" }, { "roundstone", "glow_stone", 452, 520, 120, 110, "earth" },
}
local healingLayers, healingAreas, healingParticles = { Background("glade_bg", he .. "background.jpg") }, {}, {}
local healingEvents = { touch_thing = "gRitualClicks = (gRitualClicks or 0) + 1" }
for _, t in ipairs(things) do
  local name, glow, x, y, w, h, magic = unpack(t)
  local cx, cy = x + w / 2, y + h / 2
  healingLayers[#healingLayers + 1] = Layer(glow, he .. glow .. ".png", x - 40, y - 40, 20)
  healingAreas[#healingAreas + 1] = Area(name, he .. name, x, y,
                                         { default = "touch_thing", ["magic_" .. magic] = "used_" .. magic })
  healingEvents["used_" .. magic] = "gMagics = (gMagics or '') .. '" .. magic .. ";'"
  healingParticles[#healingParticles + 1] = { name = "beam_" .. magic, script = "fx/puzzles/ritualbeam.lua", depth = 30,
                                              data = { dLocus = { cx, cy }, dAim = { (512 - cx) * 0.8, (360 - cy) * 0.8 } } }
  healingParticles[#healingParticles + 1] = { name = "spark_" .. magic, script = "fx/puzzles/ritualspark.lua", depth = 31,
                                              data = { dLocus = { cx, cy } } }
end

-- The grimoire: the keyholes with their keys, the signs, the diamond and
-- the open book (tools/contentkit/recipes/puzzle_grimoire.lua).
local gr = "images/puzzles/grimoire/"
local grimoireLayers = { Background("vault_bg", gr .. "background.jpg"), Layer("diamond_lit", gr .. "diamond_lit.png", 452, 340, 12),
                         Layer("grimoire_openbook", gr .. "openbook.jpg", 0, 0, 40) }
local grimoireAreas, grimoireEvents = {}, {}
for _, k in ipairs { { "skull", 274, 212 }, { "talon", 686, 212 }, { "gargoyle", 274, 524 }, { "spider", 686, 524 } } do
  local kind, x, y = unpack(k)
  grimoireLayers[#grimoireLayers + 1] = Layer("key_" .. kind, gr .. "key_" .. kind .. ".png", x, y, 12)
  grimoireAreas[#grimoireAreas + 1] = Area(kind .. "keyhole", gr .. kind .. "keyhole", x, y, { default = "key_" .. kind })
  grimoireEvents["key_" .. kind] = "CompleteArea('" .. kind .. "keyhole') ActivateLayerNow('key_" .. kind .. "')"
end
for _, s in ipairs { { "sun", 480, 256 }, { "moon", 586, 312 }, { "star", 586, 424 }, { "eye", 480, 480 },
                     { "flame", 374, 424 }, { "wave", 374, 312 } } do
  local sign, x, y = unpack(s)
  local lit = "sym_" .. sign .. "_lit"
  grimoireLayers[#grimoireLayers + 1] = Layer(lit, gr .. lit .. ".png", x - 8, y - 8, 12)
  grimoireAreas[#grimoireAreas + 1] = Area("sym_" .. sign, gr .. "sym_" .. sign, x, y, { default = "touch_sign" })
  -- A sign turns over, and back again.
  grimoireEvents["sym_" .. sign .. "_turn"] = Record("sym_" .. sign .. "_turn") .. " if IsLayerActive('" .. lit ..
                                              "') then DeactivateLayerNow('" .. lit .. "') else ActivateLayerNow('" ..
                                              lit .. "') end"
end
grimoireEvents.touch_sign = "gSignClicks = (gSignClicks or 0) + 1"
grimoireEvents.diamondpulse = Record("diamondpulse") .. " ActivateLayerNow('diamond_lit')"
grimoireEvents.grimoirepuzzle_complete = Record("grimoirepuzzle_complete") .. " ActivateLayerNow('grimoire_openbook')"

-- A socket of the way of magic, in its group.
local function WaySocket(name, x, y)
  local socket = Area(name, "images/puzzles/grimoire/skullkeyhole", x, y, { default = "set_" .. name })
  socket.groupid = "way"
  return socket
end

local function Magic(name)
  return { name = name, actualname = "key_name", image = "images/key.xml", imagemask = "_m.png", partcount = 1,
           timeequip = 100, scaleequip = 1.25, timeunequip = 100, timetouse = 200, timevisible = 100, timetomove = 100,
           timefadepart = 100 }
end

gameplayinstructions = {
  active_scene = "summit",
  initial_event = "start",
  minigames = { summit = "cloudgatheringscene", crystalpuzzle = "crystalpuzzlescene",
                horns = "fivehornsscene", wayofmagic = "wayofmagicscene", planetary = "planetaryscene",
                firealtar = "firealtar", healingritual = "healingritualscene", grimoire = "grimoirescene" },
  scenes = {
    summit = { layers = { Background("summit_bg", "images/puzzles/cloud/background.jpg") } },
    -- A place of the location that is no puzzle.
    shore = { layers = { Background("strand_bg", "images/puzzles/horns/background.jpg") } },
    crystalpuzzle = {
      layers = { Background("cavern_bg", "images/puzzles/crystal/background.jpg"),
                 Beam("green", 362, 113), Beam("red", 488, 113), Beam("white", 284, 262),
                 Beam("yellow", 284, 262), Beam("blue", 362, 262),
                 Placed("green", 452, 62), Placed("white", 248, 211), Placed("blue", 326, 451),
                 Placed("red", 578, 451), Placed("yellow", 656, 211) },
      -- Where tools/contentkit/recipes/puzzle_crystal.lua puts them.
      areas = { Dais("green", 452, 62), Dais("white", 248, 211), Dais("blue", 326, 451), Dais("red", 578, 451),
                Dais("yellow", 656, 211) },
    },
    horns = {
      layers = { Background("shore_bg", "images/puzzles/horns/background.jpg") },
      areas = { { name = "fivehorns", image = "images/puzzles/horns/altar", x = 422, y = 520, xcenter = 0, ycenter = 0,
                  depth = 10, startactive = true, actualname = "door_name", events = { default = "wake_horns" } } },
    },
    -- Two sockets of one group, each set by its event, and a plaque out of
    -- no group, over the shore's picture.
    wayofmagic = {
      layers = { Background("way_bg", "images/puzzles/horns/background.jpg") },
      areas = { WaySocket("socket1", 274, 212), WaySocket("socket2", 686, 212),
                Area("wayexit", "images/puzzles/grimoire/sym_sun", 480, 256, { default = "leave_way" }) },
    },
    planetary = { layers = planetaryLayers, areas = planetaryAreas },
    firealtar = { layers = fireLayers, areas = fireAreas },
    healingritual = { layers = healingLayers, areas = healingAreas, particles = healingParticles },
    grimoire = { layers = grimoireLayers, areas = grimoireAreas },
  },
  inventory = { Magic("magic_fire"), Magic("magic_water"), Magic("magic_air"), Magic("magic_earth") },
  conversations = {},
  groupevents = { way = "way_lit" },
  events = {
    start = "",
    cloudgathered1 = Record("cloudgathered1"), cloudgathered2 = Record("cloudgathered2"),
    cloudgathered3 = Record("cloudgathered3"), puzzlecomplete = Record("puzzlecomplete"),
    place_green = Place("green"), place_white = Place("white"), place_blue = Place("blue"), place_red = Place("red"),
    place_yellow = Place("yellow"),
    puzzlered = Record("puzzlered") .. " ActivateLayerNow('crystal_redbeam')",
    puzzlewhite = Record("puzzlewhite") .. " ActivateLayerNow('crystal_whitebeam')",
    puzzleyellow = Record("puzzleyellow") .. " ActivateLayerNow('crystal_yellowbeam')",
    puzzleblue = Record("puzzleblue") .. " ActivateLayerNow('crystal_bluebeam')",
    puzzlegreen = Record("puzzlegreen") .. " ActivateLayerNow('crystal_greenbeam')",
    puzzlefinale = "gFinale = (gFinale or 0) + 1",
    wake_horns = "CompleteArea('fivehorns')",
    fivehornspuzzlecomplete = Record("fivehornspuzzlecomplete"),
    wayofmagic_complete = "gWayOfMagic = (gWayOfMagic or 0) + 1",
    set_socket1 = "CompleteArea('socket1')", set_socket2 = "CompleteArea('socket2')", leave_way = "",
    way_lit = Record("way_lit"),
    firealtar_complete = Record("firealtar_complete"),
    healingritual_resetpuzzle = Record("healingritual_resetpuzzle"),
    healingritualpattern1 = Record("healingritualpattern1"), healingritualpattern2 = Record("healingritualpattern2"),
    healingritualpatterncomplete1 = Record("healingritualpatterncomplete1"),
    healingritual_complete = "gHealed = (gHealed or 0) + 1",
  },
}
for _, more in ipairs { planetaryEvents, fireEvents, healingEvents, grimoireEvents } do
  for k, v in pairs(more) do gameplayinstructions.events[k] = v end
end

-- The test location's window with the puzzles' skip button and their
-- pressed cursor.
function PuzzleWindow(kind)
  return LocationWindow(function(t)
    table.insert(t, Button { name = "minigameskip", x = 900, y = 620, w = 48, h = 48,
                             buttongraphics = { "images/btn_right.png" } })
    table.insert(t.cursors, { main = { name = "cursor_handclosed", image = "images/cursor_pickup.png",
                                        xcenter = 0, ycenter = 0 } })
    return kind(t)
  end)
end
