-- The aether trail: what a flying aether stone or aether magic leaves behind it
-- (its head at dLocus), glints of its colour that scatter and fade from
-- bright to deep. Emits while gActive is 1.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(300)
SetTexture("images/puzzles/fx/sparkle.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRadius(5))
pVelocity:Init(f2dRadius(32))
pScale:Init(fRange(0.4, 1.1))
pColor:Init(Color(0.95, 0.85, 1, 1))
pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(fFade(pAge, Color(0.95, 0.85, 1, 1), 800, Color(0.55, 0.3, 0.95, 1)), fFade(pAge, 1, 800, 0)))
Anim(fExpire(fLess(800, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(200, seconds * 1000)) end
end
