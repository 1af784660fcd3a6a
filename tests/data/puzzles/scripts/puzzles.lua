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

-- Where a crystal goes on its dais, and the crystal once it is placed.
local function Dais(colour, x, y)
  return { name = "crystaldais" .. colour, image = "images/puzzles/crystal/dais_" .. colour, x = x, y = y,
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

gameplayinstructions = {
  active_scene = "summit",
  initial_event = "start",
  minigames = { summit = "cloudgatheringscene", crystalpuzzle = "crystalpuzzlescene",
                horns = "fivehornsscene", wayofmagic = "wayofmagicscene" },
  scenes = {
    summit = { layers = { Background("summit_bg", "images/puzzles/cloud/background.jpg") } },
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
    wayofmagic = { layers = { Background("way_bg", "images/puzzles/cloud/background.jpg") } },
  },
  inventory = {},
  conversations = {},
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
  },
}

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
