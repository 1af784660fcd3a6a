-- The way of magic's cursors, for a scene named "wayofmagic" (kind "wayofmagicscene"),
-- made by tools/contentkit/recipes/puzzle_horns.lua.
gs_cursorDefaultBusy = "cursor_busy"
gs_cursorHandClosed = "cursor_handclosed"
gs_cursorPointer = "cursor_pointer"
