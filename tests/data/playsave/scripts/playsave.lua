-- A location of the game's own shape for saving and restoring, over the
-- play screen's test location (tests/data/play, run before this file with
-- the HUD's and the journal's descriptions): the hall with its fire stone
-- and altar, a lamp to find, the cloud puzzle as a scene of its own, the
-- fire magic, the journal and the ten play-screen tutorials.

local hall = gameplayinstructions.scenes.hall
table.insert(hall.items, { name = "lamp_item", inventory = "lamp", inventoryparts = { 1 }, depth = 20,
                           [1] = { image = "images/key_item.xml", x = 300, y = 520, depth = 20 } })
table.insert(gameplayinstructions.inventory,
             { name = "lamp", image = "images/key.xml", imagemask = "_m.png", partcount = 1, timetomove = 100 })
gameplayinstructions.scenes.summit = {
  layers = { { name = "summit_bg", image = "images/puzzles/cloud/background.jpg", xcenter = 0, ycenter = 0,
               depth = 0, startactive = true } },
}
gameplayinstructions.minigames = { summit = "cloudgatheringscene" }
gameplayinstructions.events.cloudgathered1 = ""
gameplayinstructions.events.cloudgathered2 = ""
gameplayinstructions.events.cloudgathered3 = ""
gameplayinstructions.events.puzzlecomplete = ""

magicinventory = { magicinfo = { particles = "", magic_0 = { name = "magic_fire", x = 100, y = 700 } } }

local tutorialNames = { "tutorial_usemagic", "tutorial_pickupmagic", "tutorial_openjournal", "tutorial_solve",
                        "tutorial_inventory", "tutorial_portal", "tutorial_itemtwo", "tutorial_hintselect",
                        "tutorial_hint", "tutorial_item" }

-- The play screen of the game ("Gameplay") on this location.
function SaveWindow()
  return PlayWindow(function(t)
    t.tooltiphint = {}
    for i = 0, 4 do t["flytopositions" .. i] = { x = 100 + 60 * i, y = 700 } end
    t.tutorials = { info = { dialog = "images/hud/book.png" } }
    for i, name in ipairs(tutorialNames) do t.tutorials[i] = { name = name, index = i - 1 } end
    table.insert(t, JournalWindow(1))
    table.insert(t, Button { name = "minigameskip", x = 900, y = 620, w = 48, h = 48,
                             buttongraphics = { "images/btn_right.png" } })
    return Gameplay(t)
  end)
end

-- The key and the lamp can be found from the start.
gameplayinstructions.initial_event = "start"
gameplayinstructions.events.start = "ActivateInventory('key'); ActivateInventory('lamp')"
