-- The mana pot of aether under the board: motes rise from its place in the gem
-- holder (dLocus, the holder's centre, moved 48 px) and fade with the tab
-- (dAlpha). When the board is solved the tab stops them (gActive 0) and
-- turns the last ones toward the holder (AssignVelocity). The more pots
-- burn (gNumberOfSystems), the thinner each one.
gActive = 0
gNumberOfSystems = 1
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(120)
SetTexture("images/journal/magic/mote.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + Vec2(48, 6) + fRange(Vec2(-6, -3), Vec2(6, 3)))
pVelocity:Init(fRange(Vec2(-7, -34), Vec2(7, -16)))
pColor:Init(Color(0.75, 0.45, 1, 1))
pScale:Init(fRange(0.2, 0.45))

pAge:Anim(pAge + fAge())
pVelocity:Anim(AssignVelocity(pPosition, pVelocity))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(pColor, fFade(pAge, 0, 250, 0.8, 1400, 0) * dAlpha))
Anim(fExpire(fLess(1400, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  local pots = gNumberOfSystems
  if pots < 1 then pots = 1 end
  if gActive == 1 then CreateParticles(rate(30 / pots, seconds * 1000)) end
end
