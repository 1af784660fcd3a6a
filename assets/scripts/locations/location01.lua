-- Velmora village, the first location. Below the village lies the green
-- grotto; behind its cave mouth the crystal cavern holds the two halves of
-- the amber spire. Set whole on the plinth of the inner chamber, the spire
-- wakes Ysolde, the grotto's spirit, who gives the earth magic; with it the
-- player mends the broken path on the rocky outcropping, and the location
-- ends. The pictures and sounds come from
-- tools/contentkit/recipes/location01.lua, which places every area in the box
-- its picture was painted for (x, y below are those boxes' corners).
local img = "images/location01/"

-- An item's place, the same for every difficulty.
local function item(name, x, y)
  local at = { image = img .. name .. ".xml", x = x, y = y, depth = 30 }
  return {
    name = name, inventory = "amberspire", inventoryparts = { name == "amberspire_1" and 1 or 2 },
    image = at.image, x = x, y = y, depth = 30,
    [1] = at, [2] = at,
  }
end

-- A background layer, shown from the start.
local function background(scene)
  return { name = scene .. "_bg", image = img .. scene .. ".jpg", x = 0, y = 0, xcenter = 0, ycenter = 0, depth = 0,
           startactive = true }
end

-- An area at the corner of its box. The pointer over it is the pointing
-- hand ("pointer", scripts/cursors.lua): a click there does something.
-- Portals show the same hand: the game has no animated portal cursor.
local function area(name, x, y, t)
  t.name = name
  t.cursor = t.cursor or "pointer"
  t.image = img .. "areas/" .. name
  t.x, t.y, t.xcenter, t.ycenter = x, y, 0, 0
  t.depth = t.depth or 10
  t.actualname = t.actualname or ("loc01_" .. name)
  if t.startactive == nil then t.startactive = true end
  return t
end

-- A looped ambience of a scene.
local function ambience(name, sound)
  return { name = name, sounds = { sound }, loop = true }
end

gameplayinstructions = {
  active_scene = "greengrotto",
  initial_event = "start",
  -- The journal keeps no goals of its own: a place restored from its saved
  -- state announces again those still open.
  restore_event = "restored",
  scenes = {
    greengrotto = {
      layers = { background("greengrotto") },
      areas = {
        area("cavernenter", 560, 210, { isportal = true, events = { default = "enter_cavern" } }),
        -- The way up to the outcropping opens with the earth magic.
        area("outcroppingpath", 20, 470, { isportal = true, startactive = false,
                                            events = { default = "go_outcropping" } }),
      },
      sounds = { ambience("grotto_ambience", "loc01_grotto") },
      initialevent = "grotto_shown",
    },
    crystalcavern = {
      layers = { background("crystalcavern") },
      areas = {
        area("cavernexit", 380, 520, { isportal = true, events = { default = "back_to_grotto" } }),
        area("innerchamber", 700, 150, { isportal = true, events = { default = "enter_chamber" } }),
      },
      items = { item("amberspire_1", 260, 560), item("amberspire_2", 620, 600) },
      sounds = { ambience("cavern_ambience", "loc01_cavern") },
      initialevent = "cavern_first",
    },
    crystalpuzzle = {
      layers = {
        background("crystalpuzzle"),
        { name = "spireplaced", image = img .. "spireplaced.png", x = 452, y = 290, xcenter = 0, ycenter = 0,
          depth = 20 },
      },
      areas = {
        area("plinth", 407, 370, { groupid = "spire", numberofeventsneededtosolve = 1,
                                   events = { amberspire = "place_spire", default = "plinth_empty" } }),
        area("chamberexit", 40, 450, { isportal = true, events = { default = "back_to_cavern" } }),
      },
      sounds = {
        ambience("chamber_ambience", "loc01_cavern"),
        { name = "spireplace", sounds = { "loc01_spireplace" } },
      },
      initialevent = "chamber_first",
    },
    rockyoutcropping = {
      layers = {
        background("rockyoutcropping"),
        { name = "pathmended", image = img .. "pathmended.png", x = 390, y = 470, xcenter = 0, ycenter = 0,
          depth = 20 },
      },
      areas = {
        area("brokenpath", 292, 478, { groupid = "path", numberofeventsneededtosolve = 1,
                                       events = { magic_earth = "mend_path", default = "path_broken" } }),
        area("outcroppingexit", 800, 396, { isportal = true, events = { default = "back_to_grotto" } }),
      },
      sounds = {
        ambience("outcrop_ambience", "loc01_grotto"),
        { name = "pathmend", sounds = { "loc01_pathmend" } },
      },
      initialevent = "outcrop_first",
    },
  },
  inventory = {
    { name = "amberspire", actualname = "loc01_amberspire", image = img .. "amberspire.xml", imagemask = "_m.png",
      partcount = 2, event = "spire_whole", progressbaritemtooltip = "loc01_amberspire_progress",
      homescene = "crystalpuzzle", scenelayer = "spireplaced",
      timeequip = 150, scaleequip = 1.1, timeunequip = 150, timetouse = 300, timevisible = 200, timefadepart = 300,
      timetomove = 300, scaletoscene = 1, silhouettealpha = 0.35, hilightalpha = 0.8, hilightcount = 2,
      hilighttime = 300 },
  },
  -- Each chain is one conversation, named after its first line.
  conversations = {
    brannoc_welcome_1 = { text = "loc01_brannoc_welcome_1", charactertospeak = "brannoc",
                          nextconversation = "brannoc_welcome_2" },
    brannoc_welcome_2 = { text = "loc01_brannoc_welcome_2", charactertospeak = "brannoc",
                          nextconversation = "brannoc_welcome_3" },
    brannoc_welcome_3 = { text = "loc01_brannoc_welcome_3", charactertospeak = "brannoc" },
    ysolde_call_1 = { text = "loc01_ysolde_call_1", charactertospeak = "ysolde", nextconversation = "ysolde_call_2" },
    ysolde_call_2 = { text = "loc01_ysolde_call_2", charactertospeak = "ysolde" },
    ysolde_whole_1 = { text = "loc01_ysolde_whole_1", charactertospeak = "ysolde" },
    -- The magic dialog shows one line: the spirit's first two are said in
    -- the info box, which waits for the player, and the dialog that hands
    -- over the magic follows it with the third.
    ysolde_gift_1 = { text = "loc01_ysolde_gift_1", charactertospeak = "ysolde", nextconversation = "ysolde_gift_2" },
    ysolde_gift_2 = { text = "loc01_ysolde_gift_2", charactertospeak = "ysolde" },
    ysolde_gift_3 = { text = "loc01_ysolde_gift_3", charactertospeak = "ysolde" },
    brannoc_farewell_1 = { text = "loc01_brannoc_farewell_1", charactertospeak = "brannoc",
                           nextconversation = "brannoc_farewell_2" },
    brannoc_farewell_2 = { text = "loc01_brannoc_farewell_2", charactertospeak = "brannoc" },
    -- The info box's lines: the places' own, and the play screen's about
    -- magic (named by its "chargeyourmagic" and "usemagicon" texts).
    loc01_plinth_empty = { text = "loc01_plinth_empty" },
    loc01_path_broken = { text = "loc01_path_broken" },
    play_chargeyourmagic = { text = "play_chargeyourmagictext" },
    play_usemagicon = { text = "play_usemagicon" },
  },
  events = {
    start = "ActivateScene('greengrotto'); ShowConversation('brannoc_welcome_1')",
    grotto_shown = "ActivateSound('grotto_ambience')",
    enter_cavern = "ShowSceneZoom('crystalcavern')",
    cavern_first = "ActivateScene('crystalcavern'); ActivateInventory('amberspire'); "
      .. "ActivateSound('cavern_ambience'); ActivateJournalEntry('loc01_journal_spire'); ShowConversation('ysolde_call_1')",
    back_to_grotto = "ShowScene('greengrotto')",
    enter_chamber = "ShowSceneZoom('crystalpuzzle')",
    chamber_first = "ActivateScene('crystalpuzzle'); ActivateSound('chamber_ambience')",
    back_to_cavern = "ShowScene('crystalcavern')",
    -- Whole, the spire is to be set on the plinth: the goal says so.
    spire_whole = "DeactivateJournalEntry('loc01_journal_spire'); ActivateJournalEntry('loc01_journal_setspire'); "
      .. "ShowConversation('ysolde_whole_1')",
    plinth_empty = "ShowInfoConversation('plinth', 'loc01_plinth_empty')",
    place_spire = "CompleteArea('plinth'); ActivateLayer('spireplaced'); ActivateSound('spireplace')",
    -- The spire is whole and placed: the first tutorials are done, and the
    -- spirit gives the earth magic; the way to the outcropping opens.
    spire_done = "AmberSpireComplete(); DeactivateJournalEntry('loc01_journal_setspire'); "
      .. "ActivateJournalEntry('loc01_journal_path'); ActivateArea('outcroppingpath'); "
      .. "ActivateScene('rockyoutcropping'); FirstFireDialog('ysolde_gift_1', true); NextEvent('gift_magic')",
    gift_magic = "ShowMagicConversation('ysolde_gift_3', 'magic_earth')",
    go_outcropping = "ShowScene('rockyoutcropping')",
    outcrop_first = "ActivateSound('outcrop_ambience')",
    path_broken = "ShowInfoConversation('brokenpath', 'loc01_path_broken')",
    mend_path = "CompleteArea('brokenpath'); ActivateLayer('pathmended'); ActivateSound('pathmend')",
    path_done = "DeactivateJournalEntry('loc01_journal_path'); ShowConversation('brannoc_farewell_1'); "
      .. "NextEvent('location_done')",
    location_done = "CompleteLocation()",
    -- Read from what the saved place keeps: the spire's goal is open from
    -- the cavern's first showing (which activates the cavern) until the
    -- spire opens the way up, asking for the halves until the spire is
    -- whole, then for the plinth; the path's until the path is mended; the
    -- play screen's goal to charge the magic, which comes with the gift
    -- after the path's, until the magic is charged.
    restored = "if IsSceneActive('crystalcavern') and not IsAreaActive('outcroppingpath') then "
      .. "if IsInInventory('amberspire') then ActivateJournalEntry('loc01_journal_setspire') "
      .. "else ActivateJournalEntry('loc01_journal_spire') end end; "
      .. "if IsAreaActive('outcroppingpath') and not IsAreaComplete('brokenpath') then "
      .. "ActivateJournalEntry('loc01_journal_path') end; "
      .. "if IsAreaActive('outcroppingpath') and not IsMagicCharged() then "
      .. "ActivateJournalEntry('play_chargeyourmagic') end",
  },
  groupevents = { spire = "spire_done", path = "path_done" },
  -- The sentences the journal shows for the objects used on the areas.
  journalentries = {
    { area = "plinth", item = "amberspire", string = "loc01_journal_plinth" },
    { area = "brokenpath", item = "magic_earth", string = "loc01_journal_brokenpath" },
  },
}

-- The tutorial pop-ups of the first location, in the order the play screen
-- considers them; the play window takes this list as its `tutorials`. Each
-- text is the string-table label of the tutorial's name; the scroll unrolls
-- under its roll, and an arrow points at what the player is asked to click.
-- The scroll is 340 x 130 round its centre; its button, "Skip tutorials"
-- (180 x 36), hangs centred from the unrolled scroll's foot.
kLocation01Tutorials = {
  info = { dialog = "images/journal/magic/tutorial_dialog.png", dialogsoundin = "dialog_in",
           dialogsoundout = "dialog_out", offsetx = -90, offsety = -71 },
}
local tutorials = {
  -- name, dialog centre x, y, arrow tip x, y, arrow turn (0 points right,
  -- 0.25 down, 0.5 left, 0.75 up); the arrow bounces 16 pixels on from its
  -- tip into what the scroll asks to click, and neither the scroll nor its
  -- button lies over that (the amber spire's place in the strip is
  -- (492, 670-745), the earth's gem is round (949, 720)).
  { "tutorial_portal", 300, 200, 580, 360, 0 },
  { "tutorial_openjournal", 300, 520, 146, 676, 0.25 },
  { "tutorial_item", 560, 420, 300, 560, 0.5 },
  { "tutorial_hint", 300, 520, 100, 698, 0.375 },
  { "tutorial_hintselect", 512, 330, 492, 674, 0.25 },
  { "tutorial_itemtwo", 300, 420, 600, 610, 0 },
  { "tutorial_inventory", 512, 330, 492, 674, 0.25 },
  { "tutorial_solve", 512, 200, 512, 440, 0.25 },
  { "tutorial_chargemagic", 560, 470, 860, 600, 0 },
  { "tutorial_pickupmagic", 600, 330, 926, 718, 0 },
  { "tutorial_usemagic", 512, 200, 544, 554, 0.25 },
}
for index, t in ipairs(tutorials) do
  kLocation01Tutorials[index] = {
    name = t[1], index = index - 1, dialogx = t[2], dialogy = t[3],
    bounds = { x = 0, y = 0, w = 300, h = 90 }, font = { "fonts/default.mvec", 20, { 0.25, 0.16, 0.08, 1 } },
    fadeon = true, fadeoff = true, fadetime = 300,
    originaly = -60, ymove = 118, rolltime = 500, rollx = 0, rolly = -60,
    dialogroll = "images/journal/magic/tutorial_roll.png", particles = "fx/magic/tutorialburst.lua",
    arrowimage = img .. "tutorialarrow.png", arrowcenterx = 84, arrowcentery = 40,
    arrowx = t[4], arrowy = t[5], arrowrotation = t[6], arrowdist = 16, arrowtime = 450,
  }
end
