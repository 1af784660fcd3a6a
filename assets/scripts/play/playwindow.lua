-- The play screen of a location: LocationPlayWindow(location) gives the
-- description of the "Gameplay" window for the location numbered location,
-- built from the HUD, magics and scene entities of scripts/play/hud.lua and
-- the journal of scripts/journal/journal.lua. The location's own script
-- (its gameplayinstructions and its tutorials) is run before the window is
-- made. Every text is a label of strings.xml.
dofile("scripts/play/hud.lua")
dofile("scripts/journal/journal.lua")
dofile("scripts/play/magicdialog.lua")
dofile("scripts/cursors.lua")

-- The scripts of the locations that can be played, by number.
kLocationScripts = {
  [1] = "scripts/locations/location01.lua",
  [2] = "scripts/locations/location02.lua",
}

-- The tutorial tables of a location, when it has any.
local function TutorialsOf(location)
  if location == 1 then return kLocation01Tutorials end
  return nil
end

local kPlayFont = "fonts/default.mvec"
local kCreamInk = { 1, 0.94, 0.84, 1 }

-- A small push button of the play window's faces with a label of the
-- string table; wide: the 180-pixel face, for a longer label.
function PlayButton(name, x, y, label, command, wide)
  local face = wide and "images/play/buttonwide" or "images/play/button"
  return Button {
    name = name, x = x, y = y, w = wide and 180 or 120, h = 36,
    buttongraphics = { face .. "0.png", face .. "1.png", face .. "2.png" },
    text = "#" .. label, font = { kPlayFont, 18, kCreamInk },
    soundclick = "click",
    command = command,
  }
end

-- What a press on a HUD button does: the journal, the strip's arrows, the
-- pause (the front end's scroll, as Escape brings it), and each gem picks
-- up its magic (the play screen's functions, looked up when pressed: the
-- play window that is open answers).
local kHudCommands = {
  book = function() HudJournalPressed() end,
  pause = function() ShowPauseDialog() end,
  inventoryleft = function() HudLeftClick() end,
  inventoryright = function() HudRightClick() end,
}
for _, magic in ipairs({ "magic_earth", "magic_air", "magic_water", "magic_fire", "magic_aether" }) do
  kHudCommands[magic] = function() CreateMagic(magic) end
end

-- The HUD: kPlayHud with one window per entry of kPlayHudButtons, of its
-- kind and with its command; the conversation log's button sits above the
-- hint meter.
function LocationPlayHud()
  local t = {}
  for k, v in pairs(kPlayHud) do t[k] = v end
  for i, b in ipairs(kPlayHudButtons) do
    local d = {}
    for k, v in pairs(b) do
      if k ~= "kind" then d[k] = v end
    end
    d.command = d.command or kHudCommands[b.name]
    t[i] = (b.kind == "HintButton" and HintButton or Button)(d)
  end
  t[#t + 1] = PlayButton("conversationlog", 10, 606, "play_log")
  return GameplayHud(t)
end

-- Where a gained magic's emblem flies to: the centre of its gem on the HUD
-- (the gems are 64 x 64), in the order of the magic types.
local function FlyTo(name)
  for _, b in ipairs(kPlayHudButtons) do
    if b.name == name then return { x = b.x + b.w / 2, y = b.y + b.h / 2 } end
  end
  return { x = 906, y = 660 }
end

function LocationPlayWindow(location)
  local w = {
    name = "gp", x = 0, y = 0, w = 1024, h = 768,
    locationnumber = location,
    timescenetransition = 400,
    portalscaletime = 450, portalstartscale = 1, portalendscale = 1.15,
    mininventorytoareafadetime = 300,
    cursordefault = "default", cursorpointer = "pointer", cursorpickup = "pickup",
    cursorhint = "hint", cursorloading = "loading", cursordefaultbusy = "busy",
    loadingcursortimetoshow = 500,
    -- The library's tooltips and texts. A tooltip stands left of and above
    -- the pointer (position 0): the pointers are drawn right of and below
    -- their point, and their tips meet only the box's border. What a player
    -- holds is drawn round the pointer, with the closed hand, and reaches
    -- less than 24 pixels to its left: the border keeps the text that far
    -- from the point.
    tooltipbasic = {
      font = { kPlayFont, 18, kCreamInk }, w = 320, h = 28, backgroundcolor = { 0.1, 0.07, 0.04, 0.85 },
      position = 0, borderwidth = 24, borderheight = 3,
      timeinitialwait = 250, timevisible = 4000, timefade = 200, minx = 8, miny = 8, maxx = 1016, maxy = 760,
    },
    -- The box of every tooltip of the play screen; its text takes its font's
    -- cream ink.
    tooltipcolor = { 0.1, 0.07, 0.04, 1 },
    tooltipprogressbar = "play_progress",
    tooltipitemprogressbar = "play_itemprogress",
    tooltipareaprogressbar = "play_areaprogress",
    tooltiphintvalidtarget = "hint_validtarget",
    tooltiphintnovalidtarget = "hint_novalidtarget",
    tooltiphintselect = "hint_select",
    hinttooltippositionx = 512, hinttooltippositiony = 620,
    boxdialogpositionx = 512, boxdialogpositiony = 300,
    characterinfo = {
      dialogtext = { font = { kPlayFont, 20, kCreamInk }, w = 520, h = 26 },
      imagepath = "images/avatars/",
      -- Each speaker's number: the journal's portrait frame and its
      -- "character<n>" name for the conversation log's lines.
      imageframe_brannoc = 0, imageframe_ysolde = 1,
      timeperword = 260, mindisplaytime = 1800, maxtextwidth = 520, heightbuffer = 4,
      timeconversationadjust = 200, collisionwidth = 540, collisionxoffset = 10, backgroundwidth = 560,
      -- A portrait's inset and the least room between it and its text; a
      -- portrait stands level with its text, with no nudge down.
      imagex = 8,
      defaultcolor = { 1, 0.94, 0.84, 1 }, activecolor = { 1, 0.84, 0.5, 1 },
      timecolorchange = 200,
      logbuttonoffset = 8,
      -- The log button's caption while the log is closed and while it is open.
      dialogbuttonshow = GetString("play_log"), dialogbuttonhide = GetString("play_log_hide"),
      -- The log opens upward from behind the HUD's band; its last row ends
      -- 20 pixels above the band's gilded edge (y 646), so that the band
      -- that closes the log under it is seen whole.
      framex = 232, framewidth = 560, bottomframey = 652, bottominternaly = 626, bottomrendery = 626,
      maxinternalheight = 260, cliprectwidth = 540, conversationbreakheight = 6,
      -- Its frame over the edges of what it shows (the rows pass under its
      -- top as they scroll) and its slider, shown while the rows are more
      -- than it shows at once: the arrows' centres 12 pixels below its top
      -- and 12 above its foot, the rail between them and the knob's travel
      -- within it, all right of the rows' text (which ends 520 from the
      -- frame's left then).
      imageupstatic = "images/play/logup.png", imageupover = "images/play/logup_over.png",
      imagedownstatic = "images/play/logdown.png", imagedownover = "images/play/logdown_over.png",
      arrowxoffset = -2, arrowyoffset = 12, arrowxscale = 1, arrowyscale = 1, sliderraildownoffset = -24,
      imagesliderrail = "images/play/lograil.png", sliderrailx = 532, sliderraily = 12,
      imagesliderknob = "images/play/logknob.xml", sliderknobx = 536, sliderrailknobybuffer = 26,
      imageframe = "images/play/logframe.xml", framexoffset = 0, frameyoffset = 0,
      scrimcolor = { 0, 0, 0, 0.5 },
      textx = 512, texty = 520, textwidth = 520, texttimefade = 250, texttimemove = 250, textdistancemove = -24,
      -- The band under the floating lines (1 x 112), stretched across the
      -- screen: its middle where the speaker's portrait and the line stand,
      -- 28 above the text's place.
      textimage = "images/play/textband.png", textimagecenterx = 0, textimagecentery = 84,
      textimagescalex = 1, textimagescaley = 1,
      backgroundcolors = { { 0.14, 0.1, 0.06, 0.85 }, { 0.18, 0.13, 0.08, 0.85 } },
      conversationhilightcolor = { 0.32, 0.24, 0.12, 0.85 },
      buttontextok = "play_ok", buttontextnext = "play_next",
      boxtimeboxfade = 200, boxtimedialogfade = 200, boxtimeboxmove = 250, mintextgap = 10, bordergap = 10,
      -- The box's button in its bottom right corner, bordergap above the
      -- frame: beside a speaker's portrait the box is the portrait's height
      -- with the words in its middle, and a button raised higher would meet
      -- the last of the lines (three at most) that run the box's width.
      boxbackgroundcolor = { 0.14, 0.1, 0.06, 0.92 }, buttonoffsetx = -8, buttonoffsety = 0,
      soundbuttonclick = "click",
    },
    inventoryinfo = {},
    sceneinfo = { showareadelay = 200, showareapredelay = 300, skipbuttonmaxtime = 20000 },
    playlist = { [string.format("location%02d", location)] = {} },
    entityinfo = kPlayEntityInfo,
    animatedcursorinfo = {},
    -- The game's pointers (scripts/cursors.lua), the puzzle scenes' own
    -- names (their scripts' "gs_cursor*" globals) among them; over a portal
    -- the pointing hand (there is no animated portal cursor).
    cursors = kCursors,
    audio = {
      itemclickhit = { name = "itemclickhit", sounds = { "click" } },
      hintshowitem = { name = "hintshowitem", sounds = { "hint_show" } },
      soundhint = "hint_trail",
    },
    tutorials = TutorialsOf(location),

    -- The game's own keys. The HUD's tooltip: the same box as the names'.
    tooltiphint = {
      font = { kPlayFont, 18, kCreamInk }, w = 300, h = 28, backgroundcolor = { 0.1, 0.07, 0.04, 0.85 },
      position = 0, borderwidth = 24, borderheight = 3,
      timeinitialwait = 150, timevisible = 3000, timefade = 200, minx = 8, miny = 8, maxx = 1016, maxy = 760,
    },
    tooltipoffsetx = 18, tooltipoffsety = -36,
    hudbackgroundoffset = 40,
    particlemagictodestinationearth = "scripts/particles/magicflyearth.lua",
    particlemagictodestinationair = "scripts/particles/magicflyair.lua",
    particlemagictodestinationwater = "scripts/particles/magicflywater.lua",
    particlemagictodestinationfire = "scripts/particles/magicflyfire.lua",
    particlemagictodestinationaether = "scripts/particles/magicflyaether.lua",
    particlehintshowdestination = "scripts/particles/itemsplash.lua",
    particlehinttodestination = "scripts/particles/magictrail.lua",
    particlemagictodestinationgeneric = "scripts/particles/magictrail.lua",
    particletimemove = 1200,
    particlehintmovetime = 900,
    particlesarcamount = 140,
    hinttooltipnoitem = "play_hint_noitem",
    hinttooltipnotcharged = "play_hint_notcharged",
    hinttooltipcharged = "play_hint_charged",
    journaltooltip = "play_journal_tooltip",
    pentagram_tooltip_charge_magic = "play_pentagram_charge",
    pentagram_tooltip_not_usable_in_area = "play_pentagram_notusablehere",
    pentagram_tooltip_use_magic = "play_pentagram_use",
    pentagram_tooltip_not_usable = "play_pentagram_notusable",
    dialog_tooltip = "play_dialog_tooltip",
    chargeyourmagic = "play_chargeyourmagic",
    chargeyourmagictext = "play_chargeyourmagictext",
    usemagicon = "play_usemagicon",
    magicactivationpointx = 512, magicactivationpointy = 330,
    magicactivationbob = 8, magicactivationbobtime = 900,
    flytopositions0 = FlyTo("magic_earth"),
    flytopositions1 = FlyTo("magic_air"),
    flytopositions2 = FlyTo("magic_water"),
    flytopositions3 = FlyTo("magic_fire"),
    flytopositions4 = FlyTo("magic_aether"),
    soundhinttrail = "hint_trail",
    soundhinthover = "hint_hover",
    soundmagicget = "magic_get",

    -- The children: the HUD and the buttons the tutorials and the magic
    -- dialog show; the puzzle scenes' skip button and the journal, over
    -- everything, follow.
    LocationPlayHud(),
    -- The tutorial scrolls' button: it skips every tutorial at once.
    PlayButton("tutorialskip", 422, 470, "play_tutorialskip", nil, true),
    PlayButton("pentagramdialogok", 452, 560, "play_ok"),
  }
  -- The magic dialog's keys and the gilded frame it shares with the info box.
  for _, part in ipairs({ kMagicDialogFrame, kMagicDialogInfo }) do
    for k, v in pairs(part) do w.characterinfo[k] = v end
  end
  -- The puzzle scenes' skip button, where the location has puzzle scenes;
  -- under the journal, whose open book covers it, close button and all.
  if gameplayinstructions and gameplayinstructions.minigames and next(gameplayinstructions.minigames) then
    w[#w + 1] = PlayButton("minigameskip", 894, 12, "play_skip", function() MinigameSkipButtonPressed() end)
  end
  w[#w + 1] = JournalWindow(location)
  return Gameplay(w)
end
