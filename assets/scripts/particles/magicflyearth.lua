-- The earth trail: what a flying earth stone or earth magic leaves behind it
-- (its head at dLocus), glints of its colour that scatter and fade from
-- bright to deep. Emits while gActive is 1.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(300)
SetTexture("images/puzzles/fx/mote.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRadius(5))
pVelocity:Init(f2dRadius(26))
pScale:Init(fRange(0.4, 1.1))
pColor:Init(Color(0.7, 1, 0.55, 1))
pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(fFade(pAge, Color(0.7, 1, 0.55, 1), 700, Color(0.25, 0.55, 0.2, 1)), fFade(pAge, 1, 700, 0)))
Anim(fExpire(fLess(700, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(200, seconds * 1000)) end
end
