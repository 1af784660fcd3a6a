#!/usr/bin/env python3
"""Writes the small test location of the adventure core into tests/data/location.

Two scenes ("hall", "cellar") of flat-colour pictures with their masks and
hilites, a key to find and use, a door, a chest, an area tooltip, a scene
sound, a particle effect, a two-line conversation with a voice, a two-line
info box about the locked chest with the game's box button, a layer
animation with a fade track, the HUD with its buttons and progress bar, the
cursors, the sound list with its Ogg files and the string table.

    tools/make_test_location.py --clicksound build-tools/clicksound [out-folder]

The Ogg files are made by the click synthesizer (tools/clicksound) at three
pitches; everything else is written here. The colours and places below are
the ones the tests read back (tests/lib/adventure/GameplayLocationTest.cpp).
"""
import argparse
import os
import struct
import subprocess
import sys
import zlib

# Pictures: name -> (width, height, RGBA). Masks are opaque white, hilites a
# pale yellow at two thirds alpha.
WHITE = (255, 255, 255, 255)
HILITE = (255, 240, 150, 170)
PICTURES = {
    "images/hall.png": (1024, 768, (52, 96, 160, 255)),
    "images/cellar.png": (1024, 768, (110, 72, 40, 255)),
    "images/lamp.png": (64, 64, (250, 220, 120, 255)),
    # The door's picture: a layer under the door's area shows it.
    "images/door.png": (160, 300, (120, 72, 36, 255)),
    "images/door_m.png": (160, 300, WHITE),
    "images/door_h.png": (160, 300, HILITE),
    "images/chest_m.png": (200, 140, WHITE),
    "images/chest_h.png": (200, 140, HILITE),
    "images/window_tip.png": (120, 120, WHITE),
    "images/dust.png": (4, 4, WHITE),
    "images/missed.png": (16, 16, (255, 80, 80, 255)),
    "images/hud_bg.png": (1024, 80, (30, 30, 30, 255)),
    "images/hud_fg.png": (1024, 6, (200, 170, 90, 255)),
    "images/hud_bar.png": (200, 12, (80, 200, 80, 255)),
    "images/btn_pause.png": (48, 48, (90, 90, 140, 255)),
    "images/btn_log.png": (48, 48, (90, 140, 90, 255)),
    "images/btn_left.png": (24, 48, (140, 90, 90, 255)),
    "images/btn_right.png": (24, 48, (140, 90, 90, 255)),
    "images/btn_ok.png": (64, 32, (200, 60, 160, 255)),
    "images/cursor_default.png": (16, 16, (255, 255, 255, 255)),
    "images/cursor_pointer.png": (16, 16, (255, 255, 0, 255)),
    "images/cursor_busy.png": (16, 16, (128, 128, 128, 255)),
    "images/cursor_loading.png": (16, 16, (0, 255, 255, 255)),
    "images/cursor_pickup.png": (16, 16, (255, 0, 255, 255)),
    "images/cursor_hint.png": (16, 16, (0, 255, 0, 255)),
    "images/avatars/hero_60x60.png": (60, 60, (200, 120, 120, 255)),
    "images/avatars/hero_125x125.png": (125, 125, (200, 120, 120, 255)),
    "images/tooltip_border.png": (12, 12, (240, 230, 200, 255)),
}

# Frame strips of the animated pictures: name -> (frame w, h, frame colours).
GOLD = (230, 190, 40, 255)
STRIPS = {
    # The item: frame 0 in the scene, 1 while it flies, 2 its hit shape.
    "images/key_item": (48, 24, [GOLD, GOLD, WHITE]),
    # The inventory: 0 the base, 1 the complete picture, 2 its one part.
    "images/key": (48, 24, [(70, 70, 70, 255), GOLD, GOLD]),
}

# Sound list: name -> (id, pitch of the click).
SOUNDS = {"click": (1, 1.0), "hall_wind": (2, 0.5), "voice_intro": (3, 1.6)}

STRINGS = [
    ("door_name", "Cellar door"),
    ("chest_name", "Old chest"),
    ("key_name", "Iron key"),
    ("tip_window", "A window onto the garden"),
    ("line_intro", "It is cold down here."),
    ("line_intro2", "The chest must open with that key."),
    ("line_locked", "It is locked."),
    ("line_locked2", "There must be a key somewhere."),
    ("hint_none", "Nothing to hint at"),
    ("progress", "Location progress"),
    ("ok", "OK"),
    ("next", "Next"),
]

PARTICLES = """-- Dust that drifts down through the cellar's light.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(40)
SetTexture("images/dust.png")

pPosition:Init(fRange(Vec2(380, 0), Vec2(620, 40)))
pVelocity:Init(fRange(Vec2(-6, 20), Vec2(6, 40)))
pColor:Init(Color(1, 1, 1, 0.6))
pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
Anim(fExpire(fLess(4000, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  CreateParticles(rate(8, seconds * 1000))
end
"""

LOCATION = """-- The adventure core's test location, written by tools/make_test_location.py.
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
"""


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def flat(width, height, rgba):
    row = bytes(rgba) * width
    return png(width, height, [row] * height)


def strip(frame_w, frame_h, colours):
    row = b"".join(bytes(c) * frame_w for c in colours)
    return png(frame_w * len(colours), frame_h, [row] * frame_h)


def strip_xml(name, frame_w, frame_h, count):
    # The picture is named from the description's own folder.
    frames = "".join('<frame x="%d" y="0" w="%d" h="%d" regx="0" regy="0"/>' % (i * frame_w, frame_w, frame_h)
                     for i in range(count))
    return '<sequence><img name="%s.png"/><framelist>%s</framelist></sequence>\n' % (os.path.basename(name),
                                                                                       frames)


def strings_xml():
    rows = "".join("    <Row><Cell><Data>%s</Data></Cell><Cell><Data>%s</Data></Cell></Row>\n" % kv for kv in STRINGS)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<!-- The test location\'s texts, by label. -->\n'
            "<Workbook>\n  <Table>\n%s  </Table>\n</Workbook>\n" % rows)


def write(out, name, data):
    path = os.path.join(out, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--clicksound", required=True, help="the click synthesizer (tools/clicksound)")
    parser.add_argument("out", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "tests", "data",
                                                                   "location"))
    args = parser.parse_args()
    out = os.path.normpath(args.out)
    for name, (w, h, rgba) in PICTURES.items():
        write(out, name, flat(w, h, rgba))
    for name, (w, h, colours) in STRIPS.items():
        write(out, name + ".png", strip(w, h, colours))
        write(out, name + ".xml", strip_xml(name, w, h, len(colours)))
    # The inventory's mask: one frame, opaque.
    write(out, "images/key.xml_m.png", flat(48, 24, WHITE))
    listing = [str(len(SOUNDS))]
    for name, (number, pitch) in SOUNDS.items():
        listing += [name, str(number)]
        path = os.path.join(out, "audio", "%d.ogg" % number)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run([args.clicksound, path, repr(pitch)], check=True)
    write(out, "audio/snd.txt", ",".join(listing) + "\n")
    write(out, "strings.xml", strings_xml())
    write(out, "fx/dust.lua", PARTICLES)
    write(out, "scripts/location.lua", LOCATION)
    return 0


if __name__ == "__main__":
    sys.exit(main())
