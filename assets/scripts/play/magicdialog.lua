-- The magic dialog's description, made by tools/contentkit/recipes/magic_dialog.lua:
-- kMagicDialogInfo goes into a location's "characterinfo" (the dialog reads it from
-- there), kMagicDialogButton is the play window's child "pentagramdialogok".
kMagicDialogButton = {
  buttongraphics = {
    "images/dialog/magicok.png",
    "images/dialog/magicok_down.png",
    "images/dialog/magicok_over.png",
    "images/dialog/magicok_off.png",
  },
  h = 96,
  name = "pentagramdialogok",
  soundclick = "magic_dialog_ok",
  w = 96,
  x = 620,
  y = 400,
}
kMagicDialogInfo = {
  borderoffsetx = 20,
  borderoffsety = 20,
  boxbackgroundbuffer = 4,
  boxbackgroundcolor = { 0.05, 0.07, 0.16, 0.92 },
  boximage = "images/dialog/magicbox.xml",
  boxtimeboxfade = 500,
  imagepath = "images/avatars/",
  magicavatarx = 406,
  magicavatary = 350,
  magicbuttonx = 620,
  magicbuttony = 400,
  magicheight = 380,
  magicscrimcolor = { 0, 0, 0, 0.6 },
  magicstartmagicdelay = 900,
  magictext = {
    allowlinebreaks = true,
    dropshadowcolor = { 0, 0, 0, 0.8 },
    dropshadowoffset = 2,
    flags = 0,
    font = { "fonts/default.mvec", 22, { 0.98, 0.93, 0.8, 1 } },
    h = 190,
    w = 200,
    x = 572,
    y = 212,
  },
  magicwidth = 600,
  magicx = 512,
  magicy = 350,
  timeconversationadjust = 400,
}
