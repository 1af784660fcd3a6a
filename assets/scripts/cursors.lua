-- The game's pointers, made by tools/contentkit/recipes/cursors.lua: one
-- CursorOverlay description each (AddOverlay), by the names the play window
-- ("cursordefault" and the others), the puzzle scenes (their "gs_cursor" globals)
-- and the menus ask for. The first is the pointer shown before any is chosen.
kCursors = {
  {
    main = { image = "images/cursors/default.png", name = "default", xcenter = 3, ycenter = 3 },
  },
  {
    main = { image = "images/cursors/pointer.png", name = "pointer", xcenter = 12, ycenter = 2 },
  },
  {
    main = {
      image = "images/cursors/handclosed.png",
      name = "pickup",
      xcenter = 16,
      ycenter = 16,
    },
  },
  {
    main = { image = "images/cursors/hint.png", name = "hint", xcenter = 12, ycenter = 12 },
  },
  {
    main = { image = "images/cursors/loading.png", name = "loading", xcenter = 16, ycenter = 16 },
  },
  { main = { image = "images/cursors/busy.png", name = "busy", xcenter = 3, ycenter = 3 } },
  {
    main = {
      image = "images/cursors/pointer.png",
      name = "cursor_pointer",
      xcenter = 12,
      ycenter = 2,
    },
  },
  {
    main = {
      image = "images/cursors/handclosed.png",
      name = "cursor_handclosed",
      xcenter = 16,
      ycenter = 16,
    },
  },
  {
    main = { image = "images/cursors/busy.png", name = "cursor_busy", xcenter = 3, ycenter = 3 },
  },
}
