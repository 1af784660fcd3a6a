-- A place whose HUD strip holds more objects than it shows, played over the
-- pictures of the adventure core's test location (tests/data/location).
-- The strip shows three objects at a time; the event "fill" brings five
-- (key, cup, lamp, coin, bell), "ring" a sixth. The bell is whole once its
-- item in the hall is found; every other object is whole from the start,
-- so a press in the strip takes it up; a hint offers the bell. The coin
-- used on the chest leaves the strip. The arrows scroll the strip by the
-- play screen's functions, as the game's HUD buttons do.

local function Object(name)
  return { name = name, image = "images/key.xml", imagemask = "_m.png", timeequip = 100, scaleequip = 1.25,
           timeunequip = 100, timevisible = 100, timetomove = 300 }
end

local bell = Object("bell")
bell.partcount = 1
bell.timefadepart = 100

gameplayinstructions = {
  active_scene = "hall",
  scenes = {
    hall = {
      layers = {
        { name = "hall_bg", image = "images/hall.png", xcenter = 0, ycenter = 0, depth = 0, startactive = true },
      },
      areas = {
        { name = "chest", image = "images/chest", x = 700, y = 60, xcenter = 0, ycenter = 0, depth = 10,
          startactive = true, events = { coin = "coin_used" } },
      },
      items = {
        { name = "bell_item", image = "images/key_item.xml", inventory = "bell", inventoryparts = { 1 },
          x = 600, y = 400, depth = 20 },
      },
    },
  },
  inventory = { Object("key"), Object("cup"), Object("lamp"), Object("coin"), bell, Object("ring") },
  conversations = {},
  events = {
    fill = "ActivateScene('hall'); ActivateInventory('key'); ActivateInventory('cup'); "
      .. "ActivateInventory('lamp'); ActivateInventory('coin'); ActivateInventory('bell')",
    ring = "ActivateInventory('ring')",
    coin_used = "gCoinUsed = true",
  },
}

local function Cursor(name, image)
  return { main = { name = name, image = image, xcenter = 0, ycenter = 0 } }
end

local function Arrow(name, image, x, command)
  return Button { name = name, x = x, y = 704, w = 24, h = 48, buttongraphics = { image }, command = command }
end

-- The play window of this place; kind is the window constructor the
-- program registers for its play window.
function LocationWindow(kind)
  return kind {
    name = "gp", x = 0, y = 0, w = 1024, h = 768,
    locationnumber = 1,
    timescenetransition = 100,
    cursordefault = "default", cursorpickup = "cursor_pickup", cursorhint = "cursor_hint",
    cursorloading = "cursor_loading", cursorpointer = "cursor_pointer", cursordefaultbusy = "cursor_busy",
    cursors = {
      Cursor("default", "images/cursor_default.png"),
      Cursor("cursor_pointer", "images/cursor_pointer.png"),
      Cursor("cursor_pickup", "images/cursor_pickup.png"),
      Cursor("cursor_hint", "images/cursor_hint.png"),
      Cursor("cursor_loading", "images/cursor_loading.png"),
      Cursor("cursor_busy", "images/cursor_busy.png"),
    },
    audio = {},
    characterinfo = {},
    inventoryinfo = {},
    sceneinfo = {},
    playlist = { location01 = { hall = {} } },
    entityinfo = {
      iteminfo = { timefound = 200, timetoinventory = 300, timefadeaway = 100 },
      areainfo = { imagemask = "_m.png", imagehilight = "_h.png" }, layerinfo = {}, textinfo = {},
    },
    animatedcursorinfo = {},
    GameplayHud {
      name = "hud", x = 0, y = 0, w = 1024, h = 768,
      background = { image = "images/hud_bg.png", x = 0, y = 688 },
      foreground = { image = "images/hud_fg.png", x = 0, y = 688 },
      progressbar = { image = "images/hud_bar.png", x = 800, y = 740 },
      -- Three slots of 60 and their gaps of 10 fill the 220 pixels.
      inventorybounds = { x = 100, y = 698, w = 220, h = 60 },
      inventoryminhorzgap = 10, inventoryminwidth = 60, inventoryvertplacement = 716, inventoryhidedelay = 100,
      Arrow("inventoryleft", "images/btn_left.png", 60, function() HudLeftClick() end),
      Arrow("inventoryright", "images/btn_right.png", 336, function() HudRightClick() end),
    },
  }
end
