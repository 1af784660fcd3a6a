-- The fire magic's aura: embers that leap upward. They rise from
-- dLocus (a charged gem on the HUD, or points along a hot spot's outline
-- that the magic can be used on) and fade; dAlpha scales their light.
-- Emits while gActive is 1.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(160)
SetTexture("images/spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRadius(6))
pVelocity:Init(fRange(Vec2(-10, -60), Vec2(10, -30)))
pScale:Init(fRange(0.5, 1.2))
pColor:Init(Color(1, 0.6, 0.22, 1))
pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, -30) + f2dRotation(pAge[1] / 300) * 14))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Color(1, 0.6, 0.22, 1), fFade(pAge, 0, 150, 0.9, 900, 0) * dAlpha))
Anim(fExpire(fLess(900, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(60, seconds * 1000)) end
end
