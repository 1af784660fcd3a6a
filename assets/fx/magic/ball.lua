-- A ball of light running along the board: a trail of motes while gActive
-- is 1, and a burst in dColor (red, green, blue) when gExplode turns 1.
gActive = 0
gExplode = 0
pVelocity = Allocate(2)
pAge = Allocate(1)
pLife = Allocate(1)
SetNumParticles(300)
SetTexture("images/journal/magic/mote.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus)
pVelocity:Init(f2dRotation(fRange(0, 6.2832)) * fRange(8, 45))
pColor:Init(fAlpha(dColor, 1))
pLife:Init(fRange(350, 750))
pScale:Init(fRange(0.35, 0.8))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(pColor, (1 - pAge / pLife) * dAlpha))
Anim(fExpire(fLess(pLife, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(70, seconds * 1000)) end
  if gExplode == 1 then
    gExplode = 0
    CreateParticles(60)
  end
end
