-- Window description vocabulary; the "_" natives are wrapped here (see WindowLibrary.h).
-- Layout, button and time constants
kHAlignLeft = 0
kHAlignCenter = 1
kHAlignRight = 2
kVAlignTop = 0
kVAlignCenter = 4
kVAlignBottom = 8
kNoWrap = 16
kDefault = 128
kPushButtonAlignment = 5
kRadioButtonAlignment = 4
kToggleButtonAlignment = 5
kAllLayers = -1
kPush = 0
kToggle = 1
kRadio = 2
kCenter = 80000
kMax = 160000
kTimePause = -1
kTimeDefault = -2

-- Message types
kGeneric = 0
kCloseWindow = 1
kDefaultAction = 2
kButtonPress = 3
kPressAnyKey = 4
kQuitNow = 5
kModalClosed = 6
kTextEditChanged = 7
kCommandOnly = 8
kSliderValChanged = 9
kSliderMouseUp = 10
kSliderPageUp = 11
kSliderPageDown = 12
kLowMemoryWarning = 13
kUserMessageBase = 1000

-- Game-state keys
kCmdLine = "cmdline"
kLevel = "level"
kSubLevel = "sublevel"
kPause = "pause"
kMute = "mute"
kBreakNow = "breaknow"
kScore = "score"
kGameMode = "gamemode"
kGameOver = "gameover"
kRestartButton = "restartbutton"
kSystemMode = "systemmode"
kCheatMode = "cheatmode"
kComputerId = "computerid"
kInstallKey = "installkey"
kGameName = "gamename"
kGameVersion = "version"
kEncryptionKey = "encryptionkey"
kHiscoreLocalOnly = "hiscorelocal"
kHiscoreAnonymous = "hiscoreanon"

-- State
gCurrentDefaultStyle = {}
gParent = {}
idtable = {}
gCurID = 100
gBeginGroup = 0
gDeferredCommand = nil
gReturnValue = nil
gClosedWindows = {}
gCommandQueue = {}
gMessageQueue = {}
gDialogTable = {}
gAnimData = {}

local pendingUnloads = {}

-- Colours and layout

function Color(r, g, b, a)
  if not a then a = 255 end
  return { r / 255, g / 255, b / 255, a / 255 }
end

function FColor(r, g, b, a)
  if not a then a = 1 end
  return { r, g, b, a }
end

function DistributeX(n)
  local result = {}
  divisor = n + 1
  for i = 1, n do
    d = i / divisor
    result[i] = d * (gDialogWidth or 0)
  end
  return result
end

function DistributeY(n)
  local result = {}
  for i = 1, n do
    result[i] = i / (n + 1) * (gDialogHeight or 0)
  end
  return result
end

function Push(w)
  table.insert(gParent, 1, w)
end

function Pop()
  table.remove(gParent, 1)
end

-- Building windows

function DoWindow(t)
  t.beginGroup = gBeginGroup
  gBeginGroup = 0
  GenericCreate(t)
  MakeDialog(t)
  PopWindow()
end

-- The entries' style changes hold for the later siblings and their
-- children and end with the list.
function MakeDialog(t)
  local style = gCurrentDefaultStyle
  if t.name and t.name ~= "" then SetWindowName(t.name) end
  for _, entry in ipairs(t) do
    entry()
  end
  typename = t.typename
  gCurrentDefaultStyle = style
  if typename then PostCreate(t, typename) end
end

function Creating(typename, t) end
function CustomCreator(x) end

function SetBeginGroup()
  gBeginGroup = 1
end

function BeginGroup()
  return function() SetBeginGroup() end
end

function Group(t)
  return function() MakeDialog(t) end
end

function FitToChildren()
  return function() DoFitToChildren() end
end

function SelectLayer(n)
  return function() DoSelectLayer(n) end
end

function SetDefault(x)
  return function() end
end

-- Styles

function SetDefaultStyle(s)
  gCurrentDefaultStyle = s
end

function SetStyle(s)
  return function() SetDefaultStyle(s) end
end

function AppendStyle(s)
  return function()
    s.parent = gCurrentDefaultStyle
    SetDefaultStyle(s)
  end
end

function ModifyStyle(s)
  return function()
    for k, v in pairs(s) do gCurrentDefaultStyle[k] = v end
  end
end

function PopStyle()
  return function()
    if gCurrentDefaultStyle.parent then SetDefaultStyle(gCurrentDefaultStyle.parent) end
  end
end

-- A false value counts as absent. A loop of parents ends the search.
function GetTag(t, key, inner)
  local steps = 0
  if not inner then
    local v = t[key]
    if v then return v end
    t = gCurrentDefaultStyle
  end
  while type(t) == "table" and steps < 64 do
    local v = t[key]
    if v then return v end
    t = t.parent
    steps = steps + 1
  end
  return nil
end

-- Focus, names and strings

function SetFocus(name)
  RealSetFocus(name)
end

function GetString(label, a1, a2, a3, a4, a5)
  local function text(a)
    if a == nil or a == false then return "" end
    return tostring(a)
  end
  return _GetString(label, text(a1), text(a2), text(a3), text(a4), text(a5))
end

function SetBitmap(name, image, scale)
  if scale == nil then scale = 1 end
  _SetBitmap(name, image, scale)
end

function RegisterHotkey(key, name)
  if key and name then _RegisterHotkey(key, name) end
end

function SetState(key, value)
  if value == true then value = 1 elseif value == false then value = 0 end
  _SetState(tostring(key), tostring(value))
end

function Load(file, list)
  _Load(file, list or "")
end

function Unload(file, list)
  _Unload(file, list or "")
end

function DelayedUnload(file, list)
  table.insert(pendingUnloads, { file, list })
end

function Flush()
  local pending = pendingUnloads
  pendingUnloads = {}
  for _, p in ipairs(pending) do Unload(p[1], p[2]) end
end

-- Messages and waiting

function Yield(...)
  return coroutine.yield(...)
end

-- A command is protected: its error is logged and the wait goes on, so a
-- broken command (a pointer notice, a button's command) never ends the loop
-- of the screen that waits here; a command that the script watch stops
-- ends there too. A failed command's result is nil.
local function RunCommand(command)
  local ok, result = _RunCommand(command)
  if ok then return result end
  _ALERT(tostring(result) .. "\n\twhen running a command in WaitForMessage")
  return nil
end

-- The newest queued message comes first. Commands run here, inside the
-- coroutine; their result goes back to the host as "gYieldResult".
function WaitForMessage(delay, skipQueue)
  while true do
    if not skipQueue and #gMessageQueue > 0 then
      message = table.remove(gMessageQueue)
      return message
    end
    local msg, command = HandleGetMessage(delay)
    if command then
      gYieldResult = RunCommand(command)
    elseif #gCommandQueue > 0 then
      local queued = table.remove(gCommandQueue)
      gYieldResult = RunCommand(queued)
      if msg ~= nil then table.insert(gMessageQueue, msg) end
    else
      return msg
    end
  end
end

function FlushMessages()
  while HandleGetMessage(1) ~= nil do end
  gCommandQueue = {}
  gMessageQueue = {}
end

function Pause(ms, breakOnKey)
  local deadline = GetTimer() + (ms or 0)
  while GetTimer() < deadline do
    local msg = WaitForMessage(deadline - GetTimer(), true)
    if msg ~= nil then
      if breakOnKey and msg.type == kPressAnyKey then return end
      table.insert(gMessageQueue, msg)
    end
  end
end

function WaitForCloseMessage(id)
  while true do
    local msg = WaitForMessage()
    if msg ~= nil then
      gLastMessage = msg
      if msg.type == kModalClosed then
        if msg.name == id then return end
        gClosedWindows[msg.name] = true
      end
    end
    if gClosedWindows[id] then
      gClosedWindows[id] = nil
      return
    end
  end
end

function ReadFile(file)
  return dofile(file)
end

-- Modal dialogs

function DoModal(file)
  local id = PushModal(file)
  ReadFile(file)
  DoFitToChildren()
  WaitForCloseMessage(id)
  local result = gReturnValue
  gReturnValue = nil
  return result
end

function DisplayDialog(t)
  local file = t[1]
  if file == nil or file == false or file == "" then
    DebugOut("DisplayDialog called with empty script; aborting")
    return
  end
  local id = PushModal(file)
  gDialogTable = t
  ReadFile(file)
  WaitForCloseMessage(id)
  local result = gReturnValue
  gReturnValue = nil
  return result
end

function DoMainWindow(file)
  PushModal(file)
  local depth = GetWindowDepth()
  ReadFile(file)
  DoFitToChildren()
  while GetWindowDepth() >= depth do
    gLastMessage = WaitForMessage()
  end
end

function ModalReturn(v)
  gReturnValue = v
end

function CloseWindow(v)
  PostMessage(CreateCloseMessage())
  if v ~= nil then ModalReturn(v) end
end

function PopModal(name)
  DoPopModal(name)
end

function SwapToModal(file)
  ClearModalChildren()
  ReadFile(file)
  DoFitToChildren()
end

-- Movies: the host runs outside the coroutine.

function StartMovie(file, translate, allowInput)
  DebugOut("StartMovie: Movie:" .. tostring(file) .. " Translate:" .. tostring(translate) ..
           "  AllowInput:" .. tostring(allowInput))
  gDeferredCommand = function() return _StartMovie(file, translate, allowInput) end
  local result = Yield()
  DebugOut("StartMovie xResult = " .. tostring(result))
  return result
end

function IsMoviePlaying()
  gDeferredCommand = function() return _IsMoviePlaying() end
  return Yield()
end

function SetMovieVariable(name, value)
  gDeferredCommand = function() return _SetMovieVariable(name, value) end
  return Yield()
end

function GetMovieVariable(name, default)
  gDeferredCommand = function() return _GetMovieVariable(name, default) end
  return Yield()
end

function DisplaySplash(movie, image, duration)
  local id = PushModal("DisplaySplash")
  local translate = GetTag({}, "translate") or false
  local allowInput = GetTag({}, "allowInput") or false
  inMovie = StartMovie(movie, translate, allowInput)
  local deadline = GetTimer() + (duration or 0)
  local disableAbort = GetTag({}, "disableAbort") or false
  local shown = true
  if not inMovie then
    local overlay = GetTag({}, "splashoverlay") or Group({})
    if not image then
      PopModal(id)
      return
    end
    MakeDialog({ Bitmap({ name = "splashimage", image = image, autoscale = true, overlay }) })
    UpdateWindow()
    Pause(50)
    UpdateWindow()
    Pause(50)
    shown = ImageLoaded("splashimage") == true
  end
  while shown do
    local msg = WaitForMessage(1)
    if not inMovie and GetTimer() > deadline then
      DebugOut("timeout!")
      break
    end
    if msg ~= nil then
      if msg.type == kCloseWindow then
        DebugOut("message == kCloseWindow")
        break
      elseif msg.type == kModalClosed then
        if msg.name == id then
          DebugOut("message == kModalClosed")
          break
        end
        gClosedWindows[msg.name] = true
      elseif not disableAbort and msg.type == kPressAnyKey then
        break
      end
    end
    if inMovie and not IsMoviePlaying() then break end
  end
  if inMovie then StopMovie() end
  PopModal(id)
end

-- Animation scripts: fields of the calling script's thisAnim

function Gosub(timeline, frame)
  table.insert(thisAnim.stack, thisAnim.current)
  thisAnim.switchtotimeline = timeline
  if frame then thisAnim.jumpto = frame end
end

function Returnsub()
  local n = #thisAnim.stack
  if n == 0 then
    _ALERT("Error! Animation stack empty, but Returnsub() was called!")
    return
  end
  local entry = table.remove(thisAnim.stack)
  thisAnim.switchtotimeline = entry.a
  thisAnim.jumpto = entry.kf + 1
end

function GotoFrame(frame)
  thisAnim.jumpto = frame
end

function GotoTimeline(timeline, frame)
  thisAnim.timeline = timeline
  if frame then thisAnim.jumpto = frame end
end

-- Scripts written for a social network and its preferences keep running;
-- nothing here talks to one.
local function nothing() end
FB_SetState = nothing
Facebook_PostNewsStream = nothing
Facebook_PostPhoto = nothing
Facebook_FriendList = nothing
FBPauseAudio = nothing
Facebook_TriggerMedalPopup = nothing
Facebook_StartLogin = nothing
Facebook_UpdateLogin = nothing
Facebook_StopLogin = nothing
Facebook_StartLogout = nothing
Facebook_UpdateLogout = nothing
Facebook_StopLogout = nothing
Facebook_IsLoggedIn = nothing
Facebook_SaveCurrentUser = nothing
Facebook_LogoutCurrentUser = nothing
Facebook_RemoveRequest = nothing
SetGlobalIntPreference = nothing
CommitQueuedSaves = nothing
function FB_GetScreenWidth() return 0 end
function FB_GetScreenHeight() return 0 end
function GetModalWindowTime() return 0 end
function GetGlobalIntPreference() return 0 end
function FB_GetTopModalWindow() return "" end
function IsModalWindowOpen() return false end
function Facebook_IsVersionTwo() return false end

function GetClosure(f, ...)
  local n = select("#", ...)
  local args = { ... }
  return function() return f(unpack(args, 1, n)) end
end
