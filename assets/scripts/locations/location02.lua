-- The whispering wood, the second location. Brannoc has led the player from
-- Velmora to the clearing of the old keeper's tower, whose door is locked
-- with a moon key broken in three. Ysolde's voice follows on the wind: the
-- wood's spirits sleep, and each puzzle wakes one of them. The horn stones
-- on the ridge give the air stone (the air magic); the air fills the sky
-- altar, and the gathered clouds rain the tarn full, which gives the water
-- stone (the water magic); the water washes the grotto clear, where the
-- crystals' song wakes the fire altar in the tower (the fire stone, the fire
-- magic); the fire lights the brazier under the orrery, the orrery unseals
-- the vault, the grimoire there teaches the healing rite, and the healed
-- glade gives the aether stone (the aether magic). The four stones and the
-- earth magic, set on the star of the way of magic, end the location.
-- The pictures and sounds come from tools/contentkit/recipes/location02.lua,
-- which places every area in the box its picture was painted for (x, y
-- below are those boxes' corners); the puzzles' own pictures are theirs.
local img = "images/location02/"

-- An item's place, the same for every difficulty.
local function item(name, inventory, part, x, y)
  local at = { image = img .. name .. ".xml", x = x, y = y, depth = 30 }
  return {
    name = name, inventory = inventory, inventoryparts = { part },
    image = at.image, x = x, y = y, depth = 30,
    [1] = at, [2] = at,
  }
end

local function background(name, image)
  return { name = name, image = image, x = 0, y = 0, xcenter = 0, ycenter = 0, depth = 0, startactive = true }
end

-- A picture placed by its top-left corner, hidden until an event shows it
-- unless shown.
local function layer(name, image, x, y, depth, shown)
  return { name = name, image = image, x = x, y = y, xcenter = 0, ycenter = 0, depth = depth, startactive = shown }
end

-- An area at the corner of its box, its picture from this location's areas
-- unless t.image names another. The pointer over it is the pointing hand
-- ("pointer", scripts/cursors.lua): a click there does something.
local function area(name, x, y, t)
  t.name = name
  t.cursor = t.cursor or "pointer"
  t.image = t.image or (img .. "areas/" .. name)
  t.x, t.y, t.xcenter, t.ycenter = x, y, 0, 0
  t.depth = t.depth or 10
  t.actualname = t.actualname or ("loc02_" .. name)
  if t.startactive == nil then t.startactive = true end
  return t
end

-- The plaque at the top left of every puzzle that leads back out, and its
-- picture, which the puzzles' own backgrounds do not paint.
local function puzzleexit(name, event)
  return area(name, 16, 16, { isportal = true, image = img .. "areas/puzzleexit", actualname = "loc02_puzzleexit",
                              depth = 5, events = { default = event } })
end
local function plaque(name)
  return { name = name .. "_plaque", image = img .. "areas/puzzleexit.png", x = 16, y = 16, xcenter = 0, ycenter = 0,
           depth = 6, startactive = true }
end

local function ambience(name, sound)
  return { name = name, sounds = { sound }, loop = true }
end

local function effect(name, sound)
  return { name = name, sounds = { sound } }
end

-- --- the puzzles' scenes: where their pieces go (the puzzles' recipes) -------

local events = {}

-- The crystal grotto: the five daises, the crystals set on them, the star's lines.
local crystalLayers = { background("crystal_bg", "images/puzzles/crystal/background.jpg"), plaque("crystalexit") }
local crystalAreas = { puzzleexit("crystalexit", "leave_crystal") }
for _, d in ipairs({ { "green", 452, 62, 362, 113 }, { "white", 248, 211, 284, 262 }, { "blue", 326, 451, 362, 262 },
                     { "red", 578, 451, 488, 113 }, { "yellow", 656, 211, 284, 262 } }) do
  local colour, x, y, bx, by = d[1], d[2], d[3], d[4], d[5]
  crystalLayers[#crystalLayers + 1] = layer("crystal_" .. colour .. "beam",
                                            "images/puzzles/crystal/beam_" .. colour .. ".png", bx, by, 5, true)
  crystalLayers[#crystalLayers + 1] = layer("placed_" .. colour,
                                            "images/puzzles/crystal/crystalstand_" .. colour .. ".png", x, y, 8, false)
  -- The dais's area: the crystal's box widened by 15 on each side and down
  -- over the dais the background paints.
  crystalAreas[#crystalAreas + 1] = area("crystaldais" .. colour, x - 15, y, {
    image = "images/puzzles/crystal/dais_" .. colour, actualname = "loc02_dais",
    events = { default = "place_" .. colour } })
  -- With the last crystal set the song begins: the box says how it is
  -- played, and the song waits until it is closed.
  events["place_" .. colour] = "CompleteArea('crystaldais" .. colour .. "'); ActivateLayerNow('placed_" .. colour .. "'); "
    .. "if IsAreaComplete('crystaldaisgreen') and IsAreaComplete('crystaldaiswhite') "
    .. "and IsAreaComplete('crystaldaisblue') and IsAreaComplete('crystaldaisred') "
    .. "and IsAreaComplete('crystaldaisyellow') then NextEvent('crystals_howto') end"
  events["puzzle" .. colour] = "ActivateLayerNow('crystal_" .. colour .. "beam')"
end

-- The orrery: the nine worlds' plaques in a row across the top of the sky,
-- lit once placed (the foot of the screen is the HUD's, which takes the
-- presses there).
local planetaryLayers = { background("orrery_bg", "images/puzzles/planetary/background.jpg"), plaque("orreryexit") }
local planetaryAreas = { puzzleexit("orreryexit", "leave_orrery") }
-- x: the corner of a plaque's 72 x 72 box; its area's box leaves 16 pixels
-- round it for the highlight's glow.
for i, w in ipairs({ "cinder", "mist", "verdant", "rust", "amber", "pearl", "tide", "frost", "shade" }) do
  local x = 132 + (i - 1) * 86
  planetaryLayers[#planetaryLayers + 1] = layer(w .. "_lit", "images/puzzles/planetary/plaque_" .. w .. "_lit.png",
                                                x - 12, 102, 5)
  planetaryAreas[#planetaryAreas + 1] = area(w, x - 16, 98, { image = "images/puzzles/planetary/plaque_" .. w,
                                                          actualname = "loc02_plaque", depth = 15,
                                                          events = { default = "place_" .. w } })
  events["place_" .. w] = "CompleteArea('" .. w .. "'); ActivateLayerNow('" .. w .. "_lit')"
end

-- The fire altar: the gems' sockets and the wands on their feet.
local fa = "images/puzzles/firealtar/"
local fireLayers = { background("shrine_bg", fa .. "background.jpg"), plaque("fireexit") }
local fireAreas = { puzzleexit("fireexit", "leave_fire") }
for i, g in ipairs({ "obsidian", "topaz", "fireopal" }) do
  local x = 400 + (i - 1) * 80
  fireLayers[#fireLayers + 1] = layer("gem_" .. g, fa .. "gem_" .. g .. ".png", x, 386, 3)
  fireAreas[#fireAreas + 1] = area(g .. "hole", x, 386, { image = fa .. g .. "hole", actualname = "loc02_gemhole",
                                                           depth = 15, events = { default = "set_" .. g } })
  events["set_" .. g] = "CompleteArea('" .. g .. "hole'); ActivateLayerNow('gem_" .. g .. "')"
end
for i, x in ipairs({ 332, 512, 692 }) do
  fireLayers[#fireLayers + 1] = { name = "wandshadow" .. i, image = fa .. "wandshadow", x = x, y = 640, depth = 4,
                                  startactive = true }
  fireLayers[#fireLayers + 1] = { name = "wand" .. i, image = fa .. "wand" .. i, x = x, y = 640, depth = 6,
                                  startactive = true }
end

-- The healing glade: the four things the magics are cast on, their glows,
-- beams and sparks.
local he = "images/puzzles/healing/"
local healingLayers = { background("glade_bg", he .. "background.jpg"), plaque("healingexit") }
local healingAreas = { puzzleexit("healingexit", "leave_healing") }
local healingParticles = {}
events.ritual_touch = ""
for _, t in ipairs({ { "ashwoodstick", "glow_ashwood", 190, 300, 120, 170, "fire" },
                     { "geode", "glow_geode", 452, 110, 120, 120, "water" },
                     { "oldblade", "glow_blade", 714, 280, 120, 190, "air" },
                     { "roundstone", "glow_stone", 452, 520, 120, 110, "earth" } }) do
  local name, glow, x, y, w, h, magic = t[1], t[2], t[3], t[4], t[5], t[6], t[7]
  local cx, cy = x + w / 2, y + h / 2
  healingLayers[#healingLayers + 1] = layer(glow, he .. glow .. ".png", x - 40, y - 40, 20)
  healingAreas[#healingAreas + 1] = area(name, x, y, {
    image = he .. name, actualname = "loc02_ritualthing", depth = 15,
    events = { default = "ritual_touch", ["magic_" .. magic] = "ritual_" .. magic } })
  -- The magic settles in its thing: the area is complete, which gives the
  -- HUD back for the next magic.
  -- With the fourth magic the rite begins once the box about it is closed.
  events["ritual_" .. magic] = "CompleteArea('" .. name .. "'); if IsAreaComplete('ashwoodstick') "
    .. "and IsAreaComplete('geode') and IsAreaComplete('oldblade') and IsAreaComplete('roundstone') "
    .. "then NextEvent('ritual_howto') end"
  healingParticles[#healingParticles + 1] = { name = "beam_" .. magic, script = "fx/puzzles/ritualbeam.lua", depth = 30,
                                              data = { dLocus = { cx, cy },
                                                       dAim = { (512 - cx) * 0.8, (360 - cy) * 0.8 } } }
  healingParticles[#healingParticles + 1] = { name = "spark_" .. magic, script = "fx/puzzles/ritualspark.lua",
                                              depth = 31, data = { dLocus = { cx, cy } } }
end

-- The vault: the keyholes with their keys, the six signs, the diamond and
-- the open book.
local gr = "images/puzzles/grimoire/"
local grimoireLayers = { background("vault_bg", gr .. "background.jpg"), plaque("grimoireexit"),
                         layer("diamond_lit", gr .. "diamond_lit.png", 452, 340, 12),
                         layer("grimoire_openbook", gr .. "openbook.jpg", 0, 0, 40) }
local grimoireAreas = { puzzleexit("grimoireexit", "leave_grimoire") }
for _, k in ipairs({ { "skull", 274, 212 }, { "talon", 686, 212 }, { "gargoyle", 274, 524 }, { "spider", 686, 524 } }) do
  local kind, x, y = k[1], k[2], k[3]
  grimoireLayers[#grimoireLayers + 1] = layer("key_" .. kind, gr .. "key_" .. kind .. ".png", x, y, 12)
  grimoireAreas[#grimoireAreas + 1] = area(kind .. "keyhole", x, y, {
    image = gr .. kind .. "keyhole", actualname = "loc02_keyhole", depth = 15, events = { default = "key_" .. kind } })
  -- With the last key in, the verse round the signs tells their order.
  events["key_" .. kind] = "CompleteArea('" .. kind .. "keyhole'); ActivateLayerNow('key_" .. kind .. "'); "
    .. "if IsAreaComplete('skullkeyhole') and IsAreaComplete('talonkeyhole') and IsAreaComplete('gargoylekeyhole') "
    .. "and IsAreaComplete('spiderkeyhole') then NextEvent('signs_howto') end"
end
events.signs_howto = "ShowInfoConversation('sym_sun', 'loc02_signs_howto')"
events.touch_sign = ""
for _, s in ipairs({ { "sun", 480, 256 }, { "moon", 586, 312 }, { "star", 586, 424 }, { "eye", 480, 480 },
                     { "flame", 374, 424 }, { "wave", 374, 312 } }) do
  local sign, x, y = s[1], s[2], s[3]
  local lit = "sym_" .. sign .. "_lit"
  grimoireLayers[#grimoireLayers + 1] = layer(lit, gr .. lit .. ".png", x - 8, y - 8, 12)
  grimoireAreas[#grimoireAreas + 1] = area("sym_" .. sign, x, y, {
    image = gr .. "sym_" .. sign, actualname = "loc02_sign", depth = 15, events = { default = "touch_sign" } })
  -- A sign turns over, and back again.
  events["sym_" .. sign .. "_turn"] = "if IsLayerActive('" .. lit .. "') then DeactivateLayerNow('" .. lit ..
                                      "') else ActivateLayerNow('" .. lit .. "') end"
end

-- The way of magic: five sockets at the points of the star, the stones in
-- them, the star alight. Earth is cast, the other four are set.
local wayLayers = { background("way_bg", img .. "wayofmagic.jpg"), layer("waylit", img .. "waylit.png", 232, 90, 2) }
local wayAreas = { puzzleexit("wayexit", "leave_way") }
local kSockets = { earth = { 457, 95 }, air = { 666, 233 }, water = { 586, 457 }, fire = { 328, 457 },
                   aether = { 248, 233 } }
for _, el in ipairs({ "earth", "air", "water", "fire", "aether" }) do
  local x, y = kSockets[el][1], kSockets[el][2]
  wayLayers[#wayLayers + 1] = layer("wayplaced_" .. el, img .. "wayplaced_" .. el .. ".png", x, y, 4)
  local key = el == "earth" and "magic_earth" or (el .. "stone")
  wayAreas[#wayAreas + 1] = area("waysocket_" .. el, x, y, {
    actualname = "loc02_waysocket", groupid = "way", numberofeventsneededtosolve = 1,
    events = { [key] = "set_" .. el, default = "socket_empty_" .. el } })
  events["socket_empty_" .. el] = "ShowInfoConversation('waysocket_" .. el .. "', 'loc02_socket_empty')"
  events["set_" .. el] = "CompleteArea('waysocket_" .. el .. "'); ActivateLayer('wayplaced_" .. el ..
                         "'); ActivateSound('socketset')"
end

-- A magic stone: found once its puzzle is solved, its magic given through
-- the magic dialog; set on the way of magic at the end.
local function stone(el, scene)
  return {
    name = el .. "stone", actualname = "loc02_" .. el .. "stone", image = img .. el .. "stone.xml",
    imagemask = "_m.png", partcount = 1, event = el .. "_found", homescene = "wayofmagic",
    scenelayer = "wayplaced_" .. el,
    timeequip = 150, scaleequip = 1.1, timeunequip = 150, timetouse = 300, timevisible = 200, timefadepart = 300,
    timetomove = 300, scaletoscene = 1, silhouettealpha = 0.35, hilightalpha = 0.8, hilightcount = 2,
    hilighttime = 300,
  }
end

gameplayinstructions = {
  active_scene = "whisperingwood",
  initial_event = "start",
  -- The journal keeps no goals of its own: a place restored from its saved
  -- state announces again those still open.
  restore_event = "restored",
  -- The puzzle scenes, by the kind the play screen's loader builds.
  minigames = {
    horns = "fivehornsscene", cloudgathering = "cloudgatheringscene", crystalpuzzle = "crystalpuzzlescene",
    firealtar = "firealtar", planetary = "planetaryscene", grimoire = "grimoirescene",
    healingritual = "healingritualscene", wayofmagic = "wayofmagicscene",
  },
  scenes = {
    whisperingwood = {
      layers = {
        background("wood_bg", img .. "whisperingwood.jpg"),
        layer("moonkeyplaced", img .. "moonkeyplaced.png", 485, 380, 8),
        -- The door standing open over the turned key, shown with its way in:
        -- an area draws nothing.
        layer("towerdooropen", img .. "areas/towerenter.png", 450, 300, 9),
      },
      areas = {
        area("ridgepath", 30, 200, { isportal = true, events = { default = "go_ridge" } }),
        area("shorepath", 780, 330, { isportal = true, events = { default = "go_tarn" } }),
        area("standingstones", 250, 400, { events = { default = "stones_info" } }),
        area("towerdoor", 450, 300, { groupid = "towerdoor", numberofeventsneededtosolve = 1,
                                      events = { moonkey = "place_key", default = "door_locked" } }),
        -- The open door, once the key has turned.
        area("towerenter", 450, 300, { isportal = true, startactive = false, depth = 9,
                                       events = { default = "enter_tower" } }),
      },
      items = { item("moonkey_1", "moonkey", 1, 660, 540) },
      sounds = { ambience("wood_ambience", "loc02_wood"), effect("keyturn", "loc02_keyturn") },
      initialevent = "wood_shown",
    },
    windridge = {
      layers = {
        background("ridge_bg", img .. "windridge.jpg"),
        layer("hornsawake", img .. "hornsawake.png", 590, 360, 8),
        layer("altarclouds", img .. "altarclouds.png", 140, 230, 8),
        -- The stair of cloud, shown with its way up: an area draws nothing.
        layer("skystair", img .. "areas/skyenter.png", 150, 60, 9),
      },
      areas = {
        area("hornaltar", 600, 330, { isportal = true, events = { default = "enter_horns" } }),
        area("cloudaltar", 150, 260, { groupid = "cloudaltar", numberofeventsneededtosolve = 1,
                                       events = { magic_air = "fill_altar", default = "altar_empty" } }),
        -- The stair of cloud that rises from the filled altar.
        area("skyenter", 150, 60, { isportal = true, startactive = false, events = { default = "enter_sky" } }),
        area("ridgeexit", 400, 500, { isportal = true, events = { default = "back_to_wood" } }),
      },
      items = { item("moonkey_2", "moonkey", 2, 940, 470), item("airstone_1", "airstone", 1, 720, 590) },
      sounds = { ambience("ridge_ambience", "loc02_ridge"), effect("altarwind", "loc02_altarwind") },
      initialevent = "ridge_first",
    },
    mirrortarn = {
      layers = {
        background("tarn_bg", img .. "mirrortarn.jpg"),
        layer("tarnfilled", img .. "tarnfilled.png", 170, 425, 8),
        layer("gladehealed", img .. "gladehealed.png", 50, 240, 8),
        -- The grotto washed clear, shown with its way in.
        layer("grottoclear", img .. "areas/grottoenter.png", 640, 220, 9),
      },
      areas = {
        area("grottomouth", 640, 220, { groupid = "grotto", numberofeventsneededtosolve = 1,
                                        events = { magic_water = "wash_grotto", default = "grotto_silted" } }),
        area("grottoenter", 640, 220, { isportal = true, startactive = false, depth = 9,
                                        events = { default = "enter_crystal" } }),
        area("gladeenter", 60, 200, { isportal = true, startactive = false, events = { default = "enter_glade" } }),
        area("tarnexit", 400, 520, { isportal = true, events = { default = "back_to_wood" } }),
      },
      items = { item("moonkey_3", "moonkey", 3, 360, 570), item("waterstone_1", "waterstone", 1, 540, 500),
                item("aetherstone_1", "aetherstone", 1, 180, 570) },
      sounds = { ambience("tarn_ambience", "loc02_tarn"), effect("grottowash", "loc02_grottowash") },
      initialevent = "tarn_first",
    },
    keepertower = {
      layers = {
        background("tower_bg", img .. "keepertower.jpg"),
        layer("brazierlit", img .. "brazierlit.png", 430, 356, 8),
      },
      areas = {
        area("firealtarenter", 90, 300, { isportal = true, startactive = false,
                                          events = { default = "enter_firealtar" } }),
        area("brazier", 430, 400, { groupid = "brazier", numberofeventsneededtosolve = 1,
                                    events = { magic_fire = "light_brazier", default = "brazier_cold" } }),
        area("orreryenter", 640, 60, { isportal = true, startactive = false, events = { default = "enter_orrery" } }),
        area("vaultdoor", 430, 110, { isportal = true, startactive = false, events = { default = "enter_vault" } }),
        area("wayenter", 180, 520, { isportal = true, startactive = false, events = { default = "enter_way" } }),
        area("towerexit", 850, 330, { isportal = true, events = { default = "back_to_wood" } }),
      },
      items = { item("firestone_1", "firestone", 1, 640, 560) },
      sounds = { ambience("tower_ambience", "loc02_tower"), effect("brazierfire", "loc02_brazier") },
      initialevent = "tower_first",
    },
    horns = {
      layers = { background("shore_bg", "images/puzzles/horns/background.jpg"), plaque("hornsexit") },
      areas = {
        area("fivehorns", 422, 520, { image = "images/puzzles/horns/altar", actualname = "loc02_hornstones",
                                      events = { default = "wake_horns" } }),
        puzzleexit("hornsexit", "leave_horns"),
      },
    },
    cloudgathering = {
      layers = { background("summit_bg", "images/puzzles/cloud/background.jpg"), plaque("cloudexit") },
      areas = { puzzleexit("cloudexit", "leave_sky") },
    },
    crystalpuzzle = { layers = crystalLayers, areas = crystalAreas },
    -- The altar, the orrery and the star say how they are played the first
    -- time they are shown.
    firealtar = { layers = fireLayers, areas = fireAreas, initialevent = "firealtar_howto" },
    planetary = { layers = planetaryLayers, areas = planetaryAreas, initialevent = "orrery_howto" },
    grimoire = { layers = grimoireLayers, areas = grimoireAreas },
    healingritual = { layers = healingLayers, areas = healingAreas, particles = healingParticles },
    wayofmagic = {
      layers = wayLayers, areas = wayAreas, initialevent = "way_howto",
      sounds = { effect("socketset", "loc02_socket"), effect("waylitsound", "loc02_waylit") },
    },
  },
  inventory = {
    { name = "moonkey", actualname = "loc02_moonkey", image = img .. "moonkey.xml", imagemask = "_m.png",
      partcount = 3, event = "key_whole", progressbaritemtooltip = "loc02_moonkey_progress",
      homescene = "whisperingwood", scenelayer = "moonkeyplaced",
      timeequip = 150, scaleequip = 1.1, timeunequip = 150, timetouse = 300, timevisible = 200, timefadepart = 300,
      timetomove = 300, scaletoscene = 1, silhouettealpha = 0.35, hilightalpha = 0.8, hilightcount = 2,
      hilighttime = 300 },
    stone("air"), stone("water"), stone("fire"), stone("aether"),
  },
  -- Each chain is one conversation, named after its first line.
  conversations = {},
  events = events,
  groupevents = { towerdoor = "door_open", cloudaltar = "altar_done", grotto = "grotto_open",
                  brazier = "brazier_done", way = "way_lit" },
  -- The sentences the journal shows for the objects used on the areas.
  journalentries = {
    { area = "towerdoor", item = "moonkey", string = "loc02_journal_towerdoor" },
    { area = "cloudaltar", item = "magic_air", string = "loc02_journal_cloudaltar" },
    { area = "grottomouth", item = "magic_water", string = "loc02_journal_grottomouth" },
    { area = "brazier", item = "magic_fire", string = "loc02_journal_brazierlit" },
    { area = "waysocket_earth", item = "magic_earth", string = "loc02_journal_waysocket" },
  },
}

-- The conversations: name, speaker, and the numbers of its first and last
-- lines, chained in order; each is named after its first line. The magic
-- dialog shows one line: what the spirit says after a gift is a
-- conversation of its own, which floats once the dialog has closed.
local chains = {
  { "brannoc_arrive", "brannoc", 1, 3 }, { "brannoc_key", "brannoc", 1, 1 },
  { "ysolde_air", "ysolde", 1, 1 }, { "ysolde_air", "ysolde", 2, 3 },
  { "brannoc_rain", "brannoc", 1, 2 },
  { "ysolde_water", "ysolde", 1, 1 }, { "ysolde_water", "ysolde", 2, 2 },
  { "ysolde_crystal", "ysolde", 1, 2 },
  { "ysolde_fire", "ysolde", 1, 1 }, { "ysolde_fire", "ysolde", 2, 2 },
  { "brannoc_orrery", "brannoc", 1, 1 }, { "ysolde_rite", "ysolde", 1, 2 },
  { "ysolde_aether", "ysolde", 1, 1 }, { "ysolde_aether", "ysolde", 2, 3 },
  { "brannoc_farewell", "brannoc", 1, 2 },
}
for _, c in ipairs(chains) do
  for i = c[3], c[4] do
    local name = c[1] .. "_" .. i
    gameplayinstructions.conversations[name] = {
      text = "loc02_" .. name, charactertospeak = c[2],
      nextconversation = i < c[4] and (c[1] .. "_" .. (i + 1)) or nil,
    }
  end
end
-- The info box's lines: the places' own, and the play screen's about magic
-- (named by its "chargeyourmagic" and "usemagicon" texts).
for _, name in ipairs { "loc02_stones_info", "loc02_door_locked", "loc02_altar_empty", "loc02_grotto_silted",
                        "loc02_brazier_cold", "loc02_socket_empty", "loc02_horns_howto",
                        "loc02_signs_howto", "loc02_crystals_howto", "loc02_firealtar_howto",
                        "loc02_orrery_howto", "loc02_ritual_howto", "loc02_way_howto" } do
  gameplayinstructions.conversations[name] = { text = name }
end
gameplayinstructions.conversations.play_chargeyourmagic = { text = "play_chargeyourmagictext" }
gameplayinstructions.conversations.play_usemagicon = { text = "play_usemagicon" }

local story = {
  start = "ActivateScene('whisperingwood'); ActivateInventory('moonkey'); "
    .. "ActivateJournalEntry('loc02_journal_key'); ActivateJournalEntry('loc02_journal_horns'); "
    .. "ShowConversation('brannoc_arrive_1')",
  wood_shown = "ActivateSound('wood_ambience')",
  back_to_wood = "ShowScene('whisperingwood')",
  go_ridge = "ShowScene('windridge')",
  ridge_first = "ActivateScene('windridge'); ActivateSound('ridge_ambience')",
  go_tarn = "ShowScene('mirrortarn')",
  tarn_first = "ActivateScene('mirrortarn'); ActivateSound('tarn_ambience')",
  tower_first = "ActivateSound('tower_ambience')",
  stones_info = "ShowInfoConversation('standingstones', 'loc02_stones_info')",

  -- The moon key opens the tower.
  door_locked = "ShowInfoConversation('towerdoor', 'loc02_door_locked')",
  key_whole = "ShowConversation('brannoc_key_1')",
  place_key = "CompleteArea('towerdoor'); ActivateLayer('moonkeyplaced'); ActivateSound('keyturn')",
  door_open = "DeactivateJournalEntry('loc02_journal_key'); DeactivateArea('towerdoor'); "
    .. "ActivateLayer('towerdooropen'); ActivateArea('towerenter'); "
    .. "ActivateScene('keepertower')",
  enter_tower = "ShowSceneZoom('keepertower')",

  -- The five horns wake the wind: the air stone.
  enter_horns = "ActivateScene('horns'); ShowSceneZoom('horns')",
  leave_horns = "ShowScene('windridge')",
  -- The old horn wakes the stones and says how they are played (again at
  -- each sounding of the horn); they sing once the box is closed.
  wake_horns = "CompleteArea('fivehorns'); "
    .. "if IsAreaActive('hornaltar') then ShowInfoConversation('fivehorns', 'loc02_horns_howto') end",
  fivehornspuzzlecomplete = "if IsAreaActive('hornaltar') then NextEvent('horns_solved') end",
  -- Done, played or skipped: back on the ridge, where the horns stand awake
  -- and the wind has left its stone.
  horns_solved = "DeactivateArea('hornaltar'); ActivateLayerNow('hornsawake'); ActivateInventory('airstone'); "
    .. "DeactivateJournalEntry('loc02_journal_horns'); ActivateJournalEntry('loc02_journal_airstone'); "
    .. "ShowScene('windridge')",
  air_found = "DeactivateJournalEntry('loc02_journal_airstone'); ActivateJournalEntry('loc02_journal_cloud'); "
    .. "ActivateScene('cloudgathering'); ShowMagicConversation('ysolde_air_1', 'magic_air'); "
    .. "AddEventToScene('air_words', 'windridge')",
  -- The spirit's words after a gift float once its dialog has closed; queued
  -- on the scene, they keep no step from being saved as the gift ends.
  air_words = "ShowConversation('ysolde_air_2')",

  -- The air fills the sky altar; the gathered clouds rain the tarn full.
  altar_empty = "ShowInfoConversation('cloudaltar', 'loc02_altar_empty')",
  fill_altar = "CompleteArea('cloudaltar'); ActivateLayer('altarclouds'); ActivateSound('altarwind')",
  altar_done = "ActivateLayer('skystair'); ActivateArea('skyenter'); ActivateScene('cloudgathering')",
  enter_sky = "ShowSceneZoom('cloudgathering')",
  leave_sky = "ShowScene('windridge')",
  cloudgathered1 = "", cloudgathered2 = "", cloudgathered3 = "",
  -- The clouds and the orrery both say "puzzlecomplete": the one still open
  -- is the one solved. The orrery, its last orbit watched, leads back to
  -- the hall, where its vault stair has opened.
  puzzlecomplete = "if IsAreaActive('skyenter') then NextEvent('cloud_solved') "
    .. "elseif IsAreaActive('orreryenter') then ShowScene('keepertower'); NextEvent('orrery_solved') end",
  cloud_solved = "DeactivateArea('skyenter'); DeactivateLayer('skystair'); ActivateLayerNow('tarnfilled'); ActivateInventory('waterstone'); "
    .. "DeactivateJournalEntry('loc02_journal_cloud'); ActivateJournalEntry('loc02_journal_waterstone'); "
    .. "ShowConversation('brannoc_rain_1')",
  water_found = "DeactivateJournalEntry('loc02_journal_waterstone'); ActivateJournalEntry('loc02_journal_grotto'); "
    .. "ActivateScene('crystalpuzzle'); ShowMagicConversation('ysolde_water_1', 'magic_water'); "
    .. "AddEventToScene('water_words', 'mirrortarn')",
  water_words = "ShowConversation('ysolde_water_2')",

  -- The water washes the grotto clear; the crystals wake the fire altar.
  grotto_silted = "ShowInfoConversation('grottomouth', 'loc02_grotto_silted')",
  wash_grotto = "CompleteArea('grottomouth'); ActivateSound('grottowash')",
  grotto_open = "DeactivateArea('grottomouth'); ActivateLayer('grottoclear'); ActivateArea('grottoenter'); "
    .. "ActivateScene('crystalpuzzle'); "
    .. "DeactivateJournalEntry('loc02_journal_grotto'); ActivateJournalEntry('loc02_journal_crystals')",
  enter_crystal = "ShowSceneZoom('crystalpuzzle')",
  crystals_howto = "ShowInfoConversation('crystaldaisgreen', 'loc02_crystals_howto')",
  leave_crystal = "ShowScene('mirrortarn')",
  -- The crystals' finale says its event on every frame while the grotto is
  -- shown, and each saying takes the place of the event queued before it:
  -- the finale itself leaves the grotto, so the wakening and the plaque's
  -- way out are not drowned.
  puzzlefinale = "ShowScene('mirrortarn'); if IsAreaActive('grottoenter') then NextEvent('crystal_solved') end",
  crystal_solved = "DeactivateArea('grottoenter'); ActivateArea('firealtarenter'); ActivateScene('firealtar'); "
    .. "DeactivateJournalEntry('loc02_journal_crystals'); ActivateJournalEntry('loc02_journal_firealtar'); "
    .. "ShowConversation('ysolde_crystal_1')",

  -- The fire altar: the fire stone.
  enter_firealtar = "ShowSceneZoom('firealtar')",
  firealtar_howto = "ShowInfoConversation('topazhole', 'loc02_firealtar_howto')",
  leave_fire = "ShowScene('keepertower')",
  firealtar_complete = "if IsAreaActive('firealtarenter') then NextEvent('fire_solved') end",
  fire_solved = "DeactivateArea('firealtarenter'); ActivateInventory('firestone'); "
    .. "DeactivateJournalEntry('loc02_journal_firealtar'); ActivateJournalEntry('loc02_journal_firestone')",
  fire_found = "DeactivateJournalEntry('loc02_journal_firestone'); ActivateJournalEntry('loc02_journal_brazier'); "
    .. "ActivateScene('planetary'); ShowMagicConversation('ysolde_fire_1', 'magic_fire'); "
    .. "AddEventToScene('fire_words', 'keepertower')",
  fire_words = "ShowConversation('ysolde_fire_2')",

  -- The fire lights the brazier; the orrery turns; the vault opens.
  brazier_cold = "ShowInfoConversation('brazier', 'loc02_brazier_cold')",
  light_brazier = "CompleteArea('brazier'); ActivateLayer('brazierlit'); ActivateSound('brazierfire')",
  brazier_done = "ActivateArea('orreryenter'); ActivateScene('planetary'); "
    .. "DeactivateJournalEntry('loc02_journal_brazier'); ActivateJournalEntry('loc02_journal_orrery')",
  enter_orrery = "ShowSceneZoom('planetary')",
  orrery_howto = "ShowInfoConversation('amber', 'loc02_orrery_howto')",
  leave_orrery = "ShowScene('keepertower')",
  orrery_solved = "DeactivateArea('orreryenter'); ActivateArea('vaultdoor'); ActivateScene('grimoire'); "
    .. "DeactivateJournalEntry('loc02_journal_orrery'); ActivateJournalEntry('loc02_journal_vault'); "
    .. "ShowConversation('brannoc_orrery_1')",
  enter_vault = "ShowSceneZoom('grimoire')",
  leave_grimoire = "ShowScene('keepertower')",
  diamondpulse = "ActivateLayerNow('diamond_lit')",
  -- The open book covers the signs: they take no more clicks.
  grimoirepuzzle_complete = "ActivateLayerNow('grimoire_openbook'); "
    .. "DeactivateArea('sym_sun'); DeactivateArea('sym_moon'); DeactivateArea('sym_star'); "
    .. "DeactivateArea('sym_eye'); DeactivateArea('sym_flame'); DeactivateArea('sym_wave'); "
    .. "if IsAreaActive('vaultdoor') then NextEvent('grimoire_solved') end",
  grimoire_solved = "DeactivateArea('vaultdoor'); ActivateArea('gladeenter'); ActivateScene('healingritual'); "
    .. "DeactivateJournalEntry('loc02_journal_vault'); ActivateJournalEntry('loc02_journal_glade'); "
    .. "ShowConversation('ysolde_rite_1')",

  -- The healing rite in the glade: the aether stone.
  enter_glade = "ShowSceneZoom('healingritual')",
  ritual_howto = "ShowInfoConversation('geode', 'loc02_ritual_howto')",
  leave_healing = "ShowScene('mirrortarn')",
  healingritual_resetpuzzle = "", healingritualpattern1 = "", healingritualpattern2 = "",
  healingritualpatterncomplete1 = "",
  -- Said again on every frame, as the crystals' finale is: it leaves the
  -- glade itself.
  healingritual_complete = "ShowScene('mirrortarn'); if IsAreaActive('gladeenter') then NextEvent('healing_solved') end",
  healing_solved = "DeactivateArea('gladeenter'); ActivateLayerNow('gladehealed'); ActivateInventory('aetherstone'); "
    .. "DeactivateJournalEntry('loc02_journal_glade'); ActivateJournalEntry('loc02_journal_aetherstone')",
  aether_found = "DeactivateJournalEntry('loc02_journal_aetherstone'); ActivateJournalEntry('loc02_journal_way'); "
    .. "ActivateArea('wayenter'); ActivateScene('wayofmagic'); ShowMagicConversation('ysolde_aether_1', 'magic_aether'); "
    .. "AddEventToScene('aether_words', 'mirrortarn')",
  aether_words = "ShowConversation('ysolde_aether_2')",

  -- The way of magic: the four stones set and the earth cast.
  enter_way = "ShowSceneZoom('wayofmagic')",
  way_howto = "ShowInfoConversation('waysocket_earth', 'loc02_way_howto')",
  leave_way = "ShowScene('keepertower')",
  way_lit = "if IsAreaActive('wayenter') then DeactivateArea('wayenter'); ActivateLayer('waylit'); "
    .. "ActivateSound('waylitsound'); DeactivateJournalEntry('loc02_journal_way'); "
    .. "ShowConversation('brannoc_farewell_1'); NextEvent('location_done') end",
  -- The skip button and the cheat key solve the way at once; said again,
  -- it must not take the place of the event that ends the location. The
  -- skip says it on every frame while the way is shown, so it leads out to
  -- the hall itself.
  wayofmagic_complete = "ShowScene('keepertower'); if IsAreaActive('wayenter') then "
    .. "for _, el in ipairs({ 'earth', 'air', 'water', 'fire', 'aether' }) do ActivateLayerNow('wayplaced_' .. el) end; "
    .. "NextEvent('way_lit') end",
  location_done = "CompleteLocation()",
}
-- The goals a restored place announces again, in the order the story
-- gives them, each with what the saved place keeps while it is open: the
-- areas, layers and scenes that the events opening and closing it change.
-- A stone's event opens the scene of the next goal (ActivateScene), so
-- that a place saved before that event ran shows the stone's goal, and the
-- event, run again after the restore, closes it.
local openGoals = {
  { "loc02_journal_key", "not IsAreaActive('towerenter')" },
  { "loc02_journal_horns", "IsAreaActive('hornaltar')" },
  { "loc02_journal_airstone", "not IsAreaActive('hornaltar') and not IsSceneActive('cloudgathering')" },
  { "loc02_journal_cloud", "IsSceneActive('cloudgathering') and not IsLayerActive('tarnfilled')" },
  { "loc02_journal_waterstone", "IsLayerActive('tarnfilled') and not IsSceneActive('crystalpuzzle')" },
  { "loc02_journal_grotto", "IsAreaActive('grottomouth') and not IsAreaComplete('grottomouth') "
    .. "and IsSceneActive('crystalpuzzle')" },
  { "loc02_journal_crystals", "IsAreaActive('grottoenter')" },
  { "loc02_journal_firealtar", "IsAreaActive('firealtarenter')" },
  { "loc02_journal_firestone", "IsSceneActive('firealtar') and not IsAreaActive('firealtarenter') "
    .. "and not IsSceneActive('planetary')" },
  { "loc02_journal_brazier", "IsSceneActive('planetary') and not IsAreaComplete('brazier')" },
  { "loc02_journal_orrery", "IsAreaActive('orreryenter')" },
  { "loc02_journal_vault", "IsAreaActive('vaultdoor')" },
  { "loc02_journal_glade", "IsAreaActive('gladeenter')" },
  { "loc02_journal_aetherstone", "IsLayerActive('gladehealed') and not IsSceneActive('wayofmagic')" },
  { "loc02_journal_way", "IsAreaActive('wayenter')" },
  -- The play screen's goal to charge the magics comes with each gift of
  -- this place (the air's first, which opens the clouds' scene), after the
  -- gift's own goal, and goes once they are charged; each goal given after
  -- it needs them charged, so it is the last one open.
  { "play_chargeyourmagic", "IsSceneActive('cloudgathering') and not IsMagicCharged()" },
}
local restored = {}
for _, goal in ipairs(openGoals) do
  restored[#restored + 1] = "if " .. goal[2] .. " then ActivateJournalEntry('" .. goal[1] .. "') end"
end
story.restored = table.concat(restored, "; ")
for name, code in pairs(story) do events[name] = code end
