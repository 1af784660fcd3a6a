-- The particle script library: run once in every new particle script state,
-- after the engine has registered its functions and before the renderer
-- allocates its members. It turns Lua expressions over members and values
-- into command trees {cmd = name, params = {...}} and compiles them into
-- the init and animation streams.

kBlendNormal = 0
kBlendOpaque = 1
kBlendAdditiveAlpha = 2
kBlendSubtractive = 3
kBlendMultiplicative = 4
kBlendMode = "blendmode"

ValueMT = {}

function CreateValue(name, args)
  return setmetatable({ cmd = name, params = args }, ValueMT)
end

local function Binary(name)
  return function(a, b) return CreateValue(name, { a, b }) end
end

-- The same operators for computed values and for members.
for _, mt in ipairs({ ValueMT, ParticleMemberMT }) do
  mt.__add = Binary("add")
  mt.__sub = Binary("sub")
  mt.__mul = Binary("mul")
  mt.__div = Binary("div")
  mt.__lt = Binary("lt")
  mt.__le = Binary("le")
  mt.__unm = function(a) return CreateValue("unm", { a }) end
end

-- value[k]: one component (1-based) of a computed value.
ValueMT.__index = function(value, key)
  if type(key) == "number" then return CreateValue("vindex", { value, key }) end
  return ValueMT[key]
end

-- member[k]: one float (1-based) of a record member or a data member.
ParticleMemberMT.__index = function(member, key)
  if type(key) == "number" then
    local base = GetParticleMemberParts(member)
    return CreateValue("index", { base, key })
  end
  return ParticleMemberMT[key]
end

function CompileParameters(list)
  local sizes = {}
  table.foreachi(list, function(i, value) sizes[i] = CompileParam(value) end)
  return sizes
end

local function Assignment(member, p)
  local base, size = GetParticleMemberParts(member)
  CompileParameters({ CreateValue("assign", { p, base, size }) })
end

-- member:Init(p): every new particle gets member = p.
function ParticleMemberMT.Init(member, p)
  Assignment(member, p)
  AccumulateInitStream()
end

-- member:Anim(p): every update sets member = p on every live particle.
function ParticleMemberMT.Anim(member, p)
  Assignment(member, p)
  AccumulateAnimStream()
end

-- Both join the animation stream; only member:Init fills the init stream.
function Init(statement)
  CompileParameters({ statement })
  AccumulateAnimStream()
end

function Anim(statement)
  CompileParameters({ statement })
  AccumulateAnimStream()
end

-- Comparisons: Lua turns the result of < and <= into a boolean.
function fGreater(a, b) return fLess(b, a) end
function fGreaterEqual(a, b) return fLessEqual(b, a) end

function Spawn(num)
  CreateParticles(num)
  Create()
end

function Value(x) return setmetatable({ x }, ValueMT) end
function Vec2(x, y) return setmetatable({ x, y }, ValueMT) end
function Vec3(x, y, z) return setmetatable({ x, y, z }, ValueMT) end
function Color(r, g, b, a) return setmetatable({ r, g, b, a }, ValueMT) end

function SetBlendMode(mode)
  SetRendererOption1(kBlendMode, mode)
end

-- A spawn rate: particles due after ms more milliseconds at PPS particles a
-- second; the fraction left over carries into the next call.
function NewParticleGenerator()
  local timeAccumulator = 0
  ParticlesPerSecond = function(PPS, ms)
    timeAccumulator = timeAccumulator + ms
    local newParticles = math.floor(timeAccumulator / 1000 * PPS)
    timeAccumulator = timeAccumulator - math.floor(newParticles * 1000 / PPS)
    return newParticles
  end
  return ParticlesPerSecond
end

-- False until the call after the one that used up the duration.
function NewTimeout(seconds)
  local remaining = seconds
  return function(elapsed)
    if remaining < 0 then return true end
    remaining = remaining - elapsed
    return false
  end
end

function SetTexture(texture)
  _SetTexture(texture)
end

function RequireVelocity()
  if not pVelocity then pVelocity = Allocate(2) end
end

-- The velocity gains accel units a second along +y.
function SetUpGravity(accel)
  RequireVelocity()
  pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, accel)))
end

function Update() end

-- Editor hooks: outside the editor each gives back what it is given.
function GUI_Slider(default) return default end
function GUI_Texture(default) return default end
function GUI_Select(default) return default end
function GUI_PickTexture(default) return default end
function GUI_ColorPick(r, g, b, a) return r, g, b, a end
function GUI_Graph(t) return t end
