-- The air trail: what a flying air stone or air magic leaves behind it
-- (its head at dLocus), glints of its colour that scatter and fade from
-- bright to deep. Emits while gActive is 1.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(300)
SetTexture("images/puzzles/fx/wisp.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRadius(5))
pVelocity:Init(f2dRadius(40))
pScale:Init(fRange(0.4, 1.1))
pColor:Init(Color(0.95, 1, 1, 1))
pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(fFade(pAge, Color(0.95, 1, 1, 1), 500, Color(0.6, 0.8, 0.95, 1)), fFade(pAge, 1, 500, 0)))
Anim(fExpire(fLess(500, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(200, seconds * 1000)) end
end
