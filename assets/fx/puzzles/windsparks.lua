-- Sparks that spin off the flying wind: small stars thrown wide that glint
-- and fall away. Emits while gActive is 1, at dLocus.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(120)
SetTexture("images/puzzles/fx/sparkle.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus)
pVelocity:Init(f2dRadius(70))
pScale:Init(fRange(0.3, 0.8))
pColor:Init(Color(1, 1, 1, 1))
pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, 60)))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Color(0.9, 0.97, 1, 1), fFade(pAge, 1, 600, 0)))
Anim(fExpire(fLess(600, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(50, seconds * 1000)) end
end
