-- The play screen's test location: the hall of the adventure core's test
-- location (tests/data/location) played with the game's HUD, magics and
-- scene entities (assets/scripts/play/hud.lua, run before this file). The
-- hall holds the fire stone to find and an altar that answers the fire
-- magic, its outline a triangle over the door's picture.

gameplayinstructions = {
  active_scene = "hall",
  scenes = {
    hall = {
      layers = {
        { name = "hall_bg", image = "images/hall.png", xcenter = 0, ycenter = 0, depth = 0, startactive = true },
      },
      areas = {
        { name = "altar", image = "images/door", x = 120, y = 250, xcenter = 0, ycenter = 0, depth = 10,
          startactive = true, events = { magic_fire = "burn", default = "look" },
          outlinepath = "{120,250,280,250,200,550,}" },
      },
      items = {
        { name = "firestone_1", inventory = "key", inventoryparts = { 1 }, depth = 20,
          [1] = { image = "images/key_item.xml", x = 600, y = 500, depth = 20 } },
      },
    },
  },
  inventory = {
    { name = "key", image = "images/key.xml", imagemask = "_m.png", partcount = 1, timetomove = 100 },
  },
  conversations = {},
  events = { burn = "gBurnt = true", look = "gLooked = true" },
}

-- The HUD of the game's description: one window per button, of its kind.
function PlayHud()
  local t = {}
  for k, v in pairs(kPlayHud) do t[k] = v end
  for i, b in ipairs(kPlayHudButtons) do
    local d = {}
    for k, v in pairs(b) do
      if k ~= "kind" then d[k] = v end
    end
    t[i] = (b.kind == "HintButton" and HintButton or Button)(d)
  end
  return GameplayHud(t)
end

-- The play window of this location; kind is the window constructor the
-- test registers for it.
function PlayWindow(kind)
  return kind {
    name = "gp", x = 0, y = 0, w = 1024, h = 768,
    locationnumber = 1,
    timescenetransition = 300,
    cursordefault = "default",
    cursors = { { main = { name = "default", image = "images/cursor_default.png", xcenter = 0, ycenter = 0 } } },
    fadeintime = 100, fadeinalpha = 1, delayout = 200, fadeouttime = 200, fadeoutalpha = 0,
    characterinfo = {},
    inventoryinfo = {},
    sceneinfo = {},
    playlist = { location01 = { hall = {} } },
    entityinfo = kPlayEntityInfo,
    animatedcursorinfo = {},
    PlayHud(),
  }
end
