-- The world map between two places: the description the content kit made
-- (scripts/mapinfo.lua), the place reached from the player's record, and
-- the button that pauses the journey. Read into the map's modal window by
-- the front end, and read again when the developer keys move the journey.
dofile("scripts/mapinfo.lua")
local map = gMapInfo
map.name = "worldmap"
map.x, map.y, map.w, map.h = 0, 0, 1024, 768
map.fade, map.fadetime = true, 400
map.currentlocation = GetCurrentLocation(false)
map[1] = RowButton("menu", "mapmenu", 838, 700)
MakeDialog { Map(map) }
