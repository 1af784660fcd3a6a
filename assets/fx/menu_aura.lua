-- A keeper's aura on the menu's ring: motes of the keeper's colour (dColor)
-- that rise from its medallion (dLocus) as the ring turns, swirl a little
-- and fade. It runs for as long as the menu shows.
pVelocity = Allocate(2)
pAge = Allocate(1)
pLife = Allocate(1)
SetNumParticles(160)
SetTexture("images/spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRadius(30))
pVelocity:Init(fRange(Vec2(-14, -42), Vec2(14, -14)))
pLife:Init(fRange(900, 1700))
pScale:Init(fRange(0.35, 0.85))
pColor:Init(dColor)
pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity + fTimeScale(f2dRotation(pAge[1] / 400) * 10))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(dColor, fFade(pAge, 0, 250, 0.8, 900, 0)))
Anim(fExpire(fLess(pLife, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  CreateParticles(rate(26, seconds * 1000))
end
