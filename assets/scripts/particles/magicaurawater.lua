-- The water magic's aura: blue droplets that bob and fall. They rise from
-- dLocus (a charged gem on the HUD, or points along a hot spot's outline
-- that the magic can be used on) and fade; dAlpha scales their light.
-- Emits while gActive is 1.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(160)
SetTexture("images/puzzles/fx/mote.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRadius(6))
pVelocity:Init(fRange(Vec2(-8, -30), Vec2(8, -16)))
pScale:Init(fRange(0.4, 1.0))
pColor:Init(Color(0.45, 0.72, 1, 1))
pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, 10) + f2dRotation(pAge[1] / 300) * 14))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Color(0.45, 0.72, 1, 1), fFade(pAge, 0, 150, 0.9, 1300, 0) * dAlpha))
Anim(fExpire(fLess(1300, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(45, seconds * 1000)) end
end
