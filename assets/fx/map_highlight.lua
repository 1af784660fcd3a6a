-- A place or an item lighting up on the map: a ring of golden motes bursts
-- from dLocus once gActive is 1 and fades as it spreads.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(120)
SetTexture("images/spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus)
pVelocity:Init(f2dRadius(fRange(40, 110)))
pScale:Init(fRange(0.4, 1.0))
pColor:Init(Color(1, 0.85, 0.45, 1))
pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pVelocity:Anim(pVelocity * 0.97)
pColor:Anim(fAlpha(Color(1, 0.85, 0.45, 1), fFade(pAge, 1, 1200, 0)))
Anim(fExpire(fLess(1200, pAge)))

local burst = NewTimeout(0.6)
local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 and not burst(seconds) then CreateParticles(rate(140, seconds * 1000)) end
end
