-- The adventure core's test location, written by tools/make_test_location.py.
-- Played by clicks: find the key in the hall, open the door to the cellar,
-- use the key on the chest; the chest completes group "g1", whose event
-- completes the location. A click on the chest without the key shows an
-- info box about it, closed with its button.

gameplayinstructions = {
  active_scene = "hall",
  initial_event = "start",
  scenes = {
    hall = {
      layers = {
        { name = "hall_bg", image = "images/hall.png", xcenter = 0, ycenter = 0, depth = 0, startactive = true },
        { name = "lamp", image = "images/lamp.png", x = 800, y = 100, xcenter = 0, ycenter = 0, depth = 5,
          startactive = true },
      },
      areas = {
        { name = "door", image = "images/door", x = 120, y = 250, xcenter = 0, ycenter = 0, depth = 10,
          startactive = true, actualname = "door_name", events = { default = "open_door" } },
      },
      items = {
        { name = "key_item", image = "images/key_item.xml", inventory = "key", inventoryparts = { 1 },
          x = 600, y = 500, depth = 20 },
      },
      areatooltips = {
        { name = "tip_window", image = "images/window_tip.png", x = 420, y = 120, startactive = true },
      },
      sounds = {
        { name = "hall_wind", sounds = { "hall_wind" }, loop = true, delay = 3000 },
      },
    },
    cellar = {
      initialevent = "arrive_cellar",
      layers = {
        { name = "cellar_bg", image = "images/cellar.png", xcenter = 0, ycenter = 0, depth = 0, startactive = true },
      },
      areas = {
        { name = "chest", image = "images/chest", x = 400, y = 420, xcenter = 0, ycenter = 0, depth = 10,
          startactive = true, actualname = "chest_name", groupid = "g1",
          events = { key = "open_chest", default = "chest_locked" } },
      },
      particles = {
        { name = "dust", script = "fx/dust.lua", depth = 30, startactive = true },
      },
    },
  },
  inventory = {
    { name = "key", actualname = "key_name", image = "images/key.xml", imagemask = "_m.png", partcount = 1,
      timeequip = 100, scaleequip = 1.25, timeunequip = 100, timetouse = 200, timevisible = 100, timetomove = 100,
      timefadepart = 100 },
  },
  conversations = {
    intro = { text = "line_intro", sound = "voice_intro", charactertospeak = "hero", nextconversation = "intro2" },
    intro2 = { text = "line_intro2", charactertospeak = "hero" },
    chest_info = { text = "line_locked", charactertospeak = "hero", nextconversation = "chest_info2" },
    chest_info2 = { text = "line_locked2", charactertospeak = "hero" },
  },
  animations = {
    { name = "lamp_glow", layer = "lamp",
      fade = { beginopacity = 1, endopacity = 0.4, duration = 600, oscillate = true, loop = true } },
  },
  events = {
    start = "ActivateInventory('key'); ActivateSound('hall_wind'); ActivateAnimation('lamp', 'lamp_glow')",
    open_door = "ShowSceneZoom('cellar')",
    arrive_cellar = "ShowConversation('intro')",
    open_chest = "CompleteArea('chest')",
    chest_locked = "ShowInfoConversation('chest_info', 'chest')",
    chest_done = "CompleteLocation()",
  },
  groupevents = { g1 = "chest_done" },
}

kLocationFont = "fonts/default.mvec"

local function Cursor(name, image)
  return { main = { name = name, image = image, xcenter = 0, ycenter = 0 } }
end

local function HudButton(name, image, x, y)
  return Button { name = name, x = x, y = y, w = 48, h = 48, buttongraphics = { image } }
end

-- The play window of this location; kind is the window constructor the
-- program registers for its play window.
function LocationWindow(kind)
  return kind {
    name = "gp", x = 0, y = 0, w = 1024, h = 768,
    locationnumber = 1,
    timescenetransition = 300,
    loadingcursortimetoshow = 500,
    portalscaletime = 300, portalstartscale = 1, portalendscale = 2,
    mininventorytoareafadetime = 200,
    -- The scenes ask for the cursor "default" when nothing is under the pointer.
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
    tooltiphintnovalidtarget = "hint_none",
    tooltipprogressbar = "progress",
    tooltipcolor = { 1, 1, 1, 1 },
    tooltipbasic = { font = { kLocationFont, 16, { 0, 0, 0, 1 } }, borderimage = "images/tooltip_border.png",
                     backgroundcolor = { 1, 1, 0.9, 1 }, w = 240, h = 24, borderwidth = 6, borderheight = 4,
                     timefade = 100, maxx = 1024, maxy = 688 },
    missedclickimage = "images/missed.png",
    fadeintime = 100, fadeinalpha = 1, delayout = 200, fadeouttime = 200, fadeoutalpha = 0,
    audio = { itemmiss = { sounds = { "click" } }, inventoryunequip = "click", inventoryhover = "click" },
    characterinfo = {
      dialogtext = { font = { kLocationFont, 18, { 1, 1, 1, 1 } }, w = 400, h = 24 },
      imagepath = "images/avatars/",
      timeperword = 300, mindisplaytime = 1500, maxtextwidth = 400, heightbuffer = 4,
      timeconversationadjust = 200, collisionwidth = 420, collisionxoffset = 10, backgroundwidth = 440,
      defaultcolor = { 1, 1, 1, 1 }, activecolor = { 1, 0.9, 0.6, 1 },
      -- The log: a panel over the scene, under a half-dark scrim. Its button
      -- rides up with it, by the log's height (two lines of 64) and 8 more.
      logbuttonoffset = 8,
      framex = 262, framewidth = 500, bottomframey = 688, bottominternaly = 680, bottomrendery = 680,
      maxinternalheight = 200, cliprectwidth = 480, conversationbreakheight = 6, scrimcolor = { 0, 0, 0, 0.5 },
      textx = 512, texty = 600, textwidth = 400, texttimefade = 200, texttimemove = 200, textdistancemove = -20,
      backgroundcolors = { { 0.2, 0.2, 0.3, 0.8 } }, conversationhilightcolor = { 0.3, 0.3, 0.4, 0.8 },
      buttontextok = "ok", buttontextnext = "next",
      -- The info box: it grows out of the area asked about to its place,
      -- its button at the bottom-right corner.
      boxtimeboxfade = 100, boxtimedialogfade = 100, boxtimeboxmove = 100, mintextgap = 8, bordergap = 8,
      boxbackgroundcolor = { 0.1, 0.1, 0.15, 0.9 },
    },
    boxdialogpositionx = 512, boxdialogpositiony = 300,
    inventoryinfo = {},
    sceneinfo = { showareadelay = 200, showareapredelay = 300 },
    playlist = { location01 = { hall = {}, cellar = {} } },
    entityinfo = {
      iteminfo = { timefound = 200, timetoinventory = 300, timefadeaway = 100, foundscale = 0.5, foundalpha = 0.5,
                   distancearc = 80, rotatefound = 0.25 },
      areainfo = { imagemask = "_m.png", imagehilight = "_h.png", timehilightfade = 200, timehilightfadefast = 100,
                   alphahilightmin = 0.4, fadetime = 200 },
      layerinfo = { fadetime = 200 },
      textinfo = {},
    },
    animatedcursorinfo = {},
    GameplayHud {
      name = "hud", x = 0, y = 0, w = 1024, h = 768,
      background = { image = "images/hud_bg.png", x = 0, y = 688 },
      foreground = { image = "images/hud_fg.png", x = 0, y = 688 },
      progressbar = { image = "images/hud_bar.png", x = 800, y = 740 },
      inventorybounds = { x = 100, y = 698, w = 680, h = 60 },
      inventoryminhorzgap = 10, inventoryminwidth = 60, inventoryvertplacement = 716,
      HudButton("pause", "images/btn_pause.png", 960, 704),
      HudButton("conversationlog", "images/btn_log.png", 16, 704),
      HudButton("inventoryleft", "images/btn_left.png", 70, 704),
      HudButton("inventoryright", "images/btn_right.png", 790, 704),
    },
    -- The info box's button, as the game gives it to the conversation
    -- controller: the box places it, so it stands at the origin.
    Button { name = "dialogok", x = 0, y = 0, w = 64, h = 32, buttongraphics = { "images/btn_ok.png" },
             text = "#ok", font = { kLocationFont, 16, { 1, 1, 1, 1 } } },
  }
end
